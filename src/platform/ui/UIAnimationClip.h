#pragma once

#include <string>
#include <vector>

#include "platform/engine/Curve.h"

// What a clip track drives on its element.
enum class UIAnimatedProperty { Alpha, ScaleX, ScaleY, PositionX, PositionY, Rotation };

// One keyed property of an element: the animation's own one, or a descendant found by a path of names ("Panel/Title").
struct UIAnimationTrack {
    std::string Path;
    UIAnimatedProperty Property = UIAnimatedProperty::Alpha;
    Curve Values;
};

// A named animation of a screen part: its length in seconds and its tracks.
struct UIAnimationClip {
    std::string Name;
    float Duration = 0;
    std::vector<UIAnimationTrack> Tracks;
};
