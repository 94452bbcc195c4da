#pragma once

#include "platform/engine/Math.h"

// An axis-aligned rectangle on the screen or in an element's own units.
struct UIBox {
    Vector2 Min{0, 0};
    Vector2 Max{0, 0};
    Vector2 Size() const { return Max - Min; }
    bool Contains(Vector2 point) const {
        return point.x >= Min.x && point.x <= Max.x && point.y >= Min.y && point.y <= Max.y;
    }
};
