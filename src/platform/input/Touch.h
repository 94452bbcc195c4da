#pragma once

#include "platform/engine/Math.h"

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

// One finger on the screen this frame, in screen pixels.
struct Touch {
    int FingerId = 0;
    TouchPhase Phase = TouchPhase::Began;
    Vector2 Position{0, 0};
    // Movement since the last frame.
    Vector2 DeltaPosition{0, 0};
};
