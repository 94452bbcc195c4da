#pragma once

#include "platform/engine/Component.h"
#include "platform/ui/PointerReceiver.h"

// An on-screen button that readers poll every frame for whether it is held.
// Fingers are not counted: the first release lets go.
class VirtualButton : public Component, public PointerReceiver {
public:
    // From a pointer press on the button to the next release on it, or until the button is switched off.
    bool IsPressed = false;

    void OnCreate() override;
    void OnDeactivate() override;
    void OnPointerDown(const PointerEvent&) override;
    void OnPointerUp(const PointerEvent&) override;
};
