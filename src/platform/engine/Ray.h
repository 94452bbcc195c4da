#pragma once

#include "platform/engine/Math.h"

// A half line from Origin along Direction (kept at length 1 by whoever builds it).
struct Ray {
    Vector3 Origin{0};
    Vector3 Direction{0, 0, 1};

    Vector3 GetPoint(float distance) const { return Origin + Direction * distance; }
};
