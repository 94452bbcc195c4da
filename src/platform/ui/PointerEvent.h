#pragma once

#include "platform/engine/Math.h"

// What a pointer did, in screen pixels (origin at the bottom left).
struct PointerEvent {
    // A touch's finger id, or MousePointerId(button) for a mouse button.
    int PointerId = 0;
    Vector2 Position{0, 0};
    // Movement since the pointer's last event.
    Vector2 Delta{0, 0};
    Vector2 PressPosition{0, 0};
    // An up that ends the press without a release: the element was switched
    // off or destroyed, the finger vanished, or the pointer was pressed anew.
    bool Cancelled = false;

    // Mouse buttons 0, 1, 2... are pointers -1, -2, -3..., apart from every finger id.
    static constexpr int MousePointerId(int button) { return -1 - button; }
};
