#include "hud/MovementVirtualPad.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIRect.h"

float MovementVirtualPad::ScaleFactor() const {
    if (Canvas* c = canvas.Get()) return c->ScaleFactor();
    if (UIRect* rect = Get<UIRect>())
        if (Canvas* own = rect->GetCanvas()) return own->ScaleFactor();
    return 1;
}

void MovementVirtualPad::OnBegin() {
    if (IsPressed) return;
    pointerId = DEFAULT_POINTER_ID;
    // The run image keeps its scene visibility until the first touch.
    if (DynamicSprites) SetTouchImagesShown(false);
}

void MovementVirtualPad::OnPointerDown(const PointerEvent& event) {
    VirtualPad::OnPointerDown(event);
    if (DynamicSprites) {
        Show(SpriteRun, true);
        Place(SpriteRun, pointerStartPosition + Vector2(0, 1) * RunButtonDistance * ScaleFactor());
    }
}

void MovementVirtualPad::Track() {
    VirtualPad::Track();
    if (!IsPressed || !SpriteRun) {
        IsRun = false;
        return;
    }
    const Vector2 offset = ScreenPositionOf(SpriteRun) - pointerCurrPosition;
    IsRun = glm::dot(offset, offset) < RUN_ZONE_RADIUS * RUN_ZONE_RADIUS;
}

void MovementVirtualPad::OnPointerUp(const PointerEvent& event) {
    if (!IsActivated()) return;
    VirtualPad::OnPointerUp(event);
    IsRun = false;
    // Only a run image that the touch showed goes away with it; a fixed one stays in its place.
    if (DynamicSprites) Show(SpriteRun, false);
}

void MovementVirtualPad::OnDeactivate() {
    VirtualPad::OnDeactivate();
    IsRun = false;
}
