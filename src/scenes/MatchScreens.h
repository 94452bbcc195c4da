#pragma once

#include "scenes/MatchScreensSettings.h"

class GameUISystem;
class Scene;

// Builds the match interface from data/match_screens.json: the canvas
// "GameUICanvas" (off until the screen rules start) with its element tree,
// the touch controls on the on-foot layer with their input manager, and the
// "GameUISystem" object whose layer and page fields point into the tree and
// to which the buttons' clicks are bound. The desktop front-end draws
// this tree and tests read it back.
class MatchScreens {
public:
    static constexpr const char* CANVAS_NAME = "GameUICanvas";
    static constexpr const char* SYSTEM_NAME = "GameUISystem";

    // data/match_screens.json, read once.
    static const MatchScreensSettings& DefaultSettings();
    static GameUISystem* Build(Scene& scene, const MatchScreensSettings& settings);
};
