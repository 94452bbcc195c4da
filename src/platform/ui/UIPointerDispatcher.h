#pragma once

#include <cstddef>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/input/Touch.h"

class SceneObject;

// Where one pointer is this frame: a finger, or a mouse button (PointerEvent::MousePointerId).
struct PointerSample {
    int PointerId = 0;
    TouchPhase Phase = TouchPhase::Began;
    Vector2 Position{0, 0};
};

// Turns a frame's touches and mouse buttons into pointer events on the
// current client's canvases. A down goes to the front-most element under the
// pointer that takes pointers, or to its nearest parent element with a
// PointerReceiver; if that element has none, the down is taken and goes
// nowhere. Drags and the up go to the element that got the down, wherever
// the pointer is; an element switched off or destroyed while pressed gets one
// cancelled up and nothing more. A finger that ends in the frame it appears
// is a tap: a down and an up. A pressed pointer missing from a frame is cancelled.
class UIPointerDispatcher {
public:
    // Dispatches the current client's input every frame, after the physics
    // steps and before OnFrame. Canvases install it when switched on.
    static void Install();
    // One frame from Input: its touches, then mouse buttons 0-4. Nothing happens while Input has no provider.
    static void DispatchFrame();
    // One frame of samples: each pointer held at most once. A call from inside
    // a handler of this dispatch is refused (logged).
    static void Dispatch(const std::vector<PointerSample>& samples);

    // The object whose element took the pointer's down; null when the pointer is not pressed or went nowhere.
    static SceneObject* PressedObject(int pointerId);
    static size_t PressedPointerCount();
};
