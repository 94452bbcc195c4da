#pragma once

#include "platform/ui/PointerEvent.h"

// A component that takes pointer events on its element. The down goes to the
// front-most element under the pointer (or the nearest parent that has a
// receiver); drags, the up and the click go to the element that got the down.
class PointerReceiver {
public:
    virtual ~PointerReceiver() = default;

    virtual void OnPointerDown(const PointerEvent&) {}
    // Every frame the pressed pointer moves, wherever it is.
    virtual void OnPointerDrag(const PointerEvent&) {}
    // Once per down: the release, or a cancel (see PointerEvent::Cancelled).
    virtual void OnPointerUp(const PointerEvent&) {}
    // After an up that was not cancelled, when the pointer is released over the element that got the down.
    virtual void OnPointerClick(const PointerEvent&) {}
};
