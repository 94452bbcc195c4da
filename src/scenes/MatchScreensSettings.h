#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/DataFile.h"
#include "platform/engine/Math.h"
#include "scenes/TouchControlsBuilder.h"

// One element of the match interface: where it sits in its parent, what it
// shows, and for a button the screen operation its click runs.
struct ScreenElementSetting {
    std::string Name;
    // The element it is laid out in; "" for the canvas.
    std::string Parent;
    std::string Kind = "panel";
    bool Active = true;
    std::vector<float> AnchorMin{0.5f, 0.5f};
    std::vector<float> AnchorMax{0.5f, 0.5f};
    std::vector<float> Position{0, 0};
    std::vector<float> Size{100, 100};
    std::vector<float> Pivot{0.5f, 0.5f};
    std::vector<float> Color{1, 1, 1, 1};
    std::string Sprite;
    std::string Text;
    std::string OnClick;

    static Vector2 Pair(const std::vector<float>& values) { return {values[0], values[1]}; }
    static void Describe(DataSchema<ScreenElementSetting>& s);
};

// data/match_screens.json: the match interface's canvas and its element tree.
// The layers and menu pages the screen rules switch are elements with their
// rule names ("UILayerMain", "UIMenuSettings").
struct MatchScreensSettings {
    float ScaleFactor = 1;
    int SortOrder = 0;
    std::vector<ScreenElementSetting> Elements;
    // The touch pads and buttons of the on-foot layer, and the input manager that reads them.
    TouchControlsSettings TouchControls;

    static void Describe(DataSchema<MatchScreensSettings>& s);
    // Loads and checks the file: names unique, every parent listed before its
    // children, every layer and page present, a click only on a button.
    static MatchScreensSettings Load(std::string_view name = "match_screens.json");
    static MatchScreensSettings LoadFromString(std::string_view name, std::string_view text);

private:
    void Check(const std::string& shownName) const;
};
