#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/ui/PointerReceiver.h"

// A control that raises its click list when a pointer is pressed and
// released on it. Its element takes pointers from creation.
class UIButton : public Component, public PointerReceiver {
public:
    // A button that is not interactable takes pointers but does not click.
    bool Interactable = true;
    bool IsPressed() const { return pressed_; }

    // Clicks as a press and release would (scripts, bound keys).
    void Click();

    Event<> EventClick;

    void OnCreate() override;
    void OnDeactivate() override;
    void OnPointerDown(const PointerEvent&) override;
    void OnPointerUp(const PointerEvent&) override;
    void OnPointerClick(const PointerEvent&) override;

private:
    bool pressed_ = false;
};
