#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/ui/UIColor.h"
#include "platform/ui/UIRichText.h"

// A text in its element's rectangle. With rich text on, colour tags in the
// content colour their part of it (see UIRichText).
class UIText : public Component {
public:
    const std::string& Content() const { return content_; }
    void SetContent(std::string content);
    UIColor Color() const { return color_; }
    void SetColor(UIColor color);
    float Alpha() const { return color_.A; }
    void SetAlpha(float alpha);
    bool RichText() const { return richText_; }
    void SetRichText(bool on);

    // What is shown: the content in coloured runs.
    const std::vector<UITextRun>& Runs() const { return runs_; }
    // The shown characters without the tags.
    std::string ShownText() const;

private:
    void Parse();

    std::string content_;
    UIColor color_;
    bool richText_ = true;
    std::vector<UITextRun> runs_;
};
