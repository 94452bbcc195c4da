/*
 * Turns the dispatcher's pointer events into clicks: the up just clears the pressed state, while
 * the separate click event goes through the same check as a scripted Click.
 */
#include "platform/ui/UIButton.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIRect.h"

void UIButton::OnCreate() {
    if (UIRect* rect = Get<UIRect>())
        rect->TakesPointers = true;
    else
        Log::Warning("UIButton::OnCreate - {} has no UIRect, so no pointer reaches it", Owner().Name());
}

void UIButton::Click() {
    if (!Interactable || !IsActivated()) return;
    EventClick.Raise();
}

// Ends the press at once, without waiting for an up.
void UIButton::OnDeactivate() { pressed_ = false; }

void UIButton::OnPointerDown(const PointerEvent&) { pressed_ = true; }

void UIButton::OnPointerUp(const PointerEvent&) { pressed_ = false; }

void UIButton::OnPointerClick(const PointerEvent&) { Click(); }
