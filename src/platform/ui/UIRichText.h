#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/UIColor.h"

// A piece of a text shown in one colour.
struct UITextRun {
    std::string Text;
    UIColor Color;

    friend bool operator==(const UITextRun&, const UITextRun&) = default;
};

// Colour tags in a text: "<color=#RRGGBB>" or "<color=#RRGGBBAA>" up to the
// matching "</color>"; tags nest. A tag that is malformed or has no partner
// is shown as it is written.
class UIRichText {
public:
    // The runs of `text` in order, neighbours of one colour joined; no empty runs.
    static std::vector<UITextRun> Parse(std::string_view text, UIColor baseColor);
};
