/*
 * Pointer events set and clear a flag that others poll, so a press and release between two polls
 * goes unseen.
 */
#include "hud/VirtualButton.h"

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIRect.h"

void VirtualButton::OnCreate() {
    if (UIRect* rect = Get<UIRect>())
        rect->TakesPointers = true;
    else
        Log::Warning("VirtualButton::OnCreate - {} has no UIRect, so no pointer reaches it", Owner().Name());
}

// Otherwise the button could stay held while inactive.
void VirtualButton::OnDeactivate() { IsPressed = false; }

void VirtualButton::OnPointerDown(const PointerEvent&) { IsPressed = true; }

void VirtualButton::OnPointerUp(const PointerEvent&) { IsPressed = false; }
