/*
 * Turns a touch into an offset from its start (InputData) and a per-frame movement
 * (InputDataDelta), which readers poll. OnPointerDown records the finger and start point, Track
 * follows that finger while the pad is active, and OnPointerUp or OnDeactivate zeroes the result.
 * With DynamicSprites, the images appear at the touch and the physics step moves the knob.
 */
#include "hud/VirtualPad.h"

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIRect.h"

float VirtualPad::DisplayScaleFor(int resolution) {
    // Guards the division against a zero or negative stored value. A resolution of 50 gives 2.
    if (resolution <= 0) resolution = DEFAULT_RESOLUTION;
    return 100.0f / static_cast<float>(resolution);
}

void VirtualPad::OnCreate() {
    if (UIRect* rect = Get<UIRect>())
        rect->TakesPointers = true;
    else
        Log::Warning("VirtualPad::OnCreate - {} has no UIRect, so no pointer reaches it", Owner().Name());
}

void VirtualPad::OnBegin() {
    // Read before the early return, so the scale is set even when a touch came first.
    displayScale = DisplayScaleFor(Prefs::GetInt(RESOLUTION_KEY, DEFAULT_RESOLUTION));
    // A touch in the pad's very first frame may have come first.
    if (IsPressed) return;
    pointerId = DEFAULT_POINTER_ID;
    if (DynamicSprites) SetTouchImagesShown(false);
}

void VirtualPad::OnPointerDown(const PointerEvent& event) {
    IsPressed = true;
    pointerId = event.PointerId;
    // Equal positions make the first delta zero unless the finger has already moved.
    pointerStartPosition = pointerCurrPosition = pointerLastPosition = event.Position;
    if (DynamicSprites) {
        SetTouchImagesShown(true);
        Place(SpriteStart, event.Position);
        Place(SpriteCurrent, event.Position);
    }
}

void VirtualPad::OnActivate() {
    tracking_ = Runtime::Current().AddSystem(FramePhase::ServiceDrain, [this] { Track(); });
}

// The tracking callback captures this, so it must be gone before the pad is.
void VirtualPad::OnDestruction() { tracking_.Reset(); }

void VirtualPad::Track() {
    if (!IsPressed) return;
    // Only a moving touch moves the pad, so a resting finger gives a zero delta.
    for (const Touch& touch : Input::Touches())
        if (touch.FingerId == pointerId && touch.Phase == TouchPhase::Moved) pointerCurrPosition = touch.Position;
    // The delta needs the previous position, so it is taken before that is overwritten. From a
    // start at x 100, moves to 110 and then 115 give deltas 10 and 5, and InputData ends at 15.
    InputDataDelta = pointerCurrPosition - pointerLastPosition;
    pointerLastPosition = pointerCurrPosition;
    InputData = pointerCurrPosition - pointerStartPosition;
}

Vector2 VirtualPad::KnobPosition() const {
    // With MaxDistance 100 and a scale of 2 the limit is 50, so a drag of 80 puts the knob 50 from
    // the start. InputData itself is not clamped, and a MaxDistance of 0 means no limit.
    const float limit = MaxDistance / LimitScale();
    // The knob stops on the circle it is clamped to, so it never jumps as the drag crosses the limit.
    if (MaxDistance > 0 && glm::dot(InputData, InputData) > limit * limit)
        return pointerStartPosition + glm::normalize(InputData) * limit;
    return pointerCurrPosition;
}

void VirtualPad::OnPhysicsStep() {
    if (!DynamicSprites) return;
    Place(SpriteCurrent, KnobPosition());
}

void VirtualPad::OnPointerUp(const PointerEvent&) {
    // Switched off: OnDeactivate has let go already, and the cancel that follows changes nothing more.
    if (!IsActivated()) return;
    InputData = InputDataDelta = Vector2(0, 0);
    if (DynamicSprites) SetTouchImagesShown(false);
    IsPressed = false;
    pointerId = DEFAULT_POINTER_ID;
}

void VirtualPad::OnDeactivate() {
    tracking_.Reset();
    InputData = InputDataDelta = Vector2(0, 0);
    IsPressed = false;
}

void VirtualPad::SetTouchImagesShown(bool shown) const {
    Show(SpriteStart, shown);
    Show(SpriteCurrent, shown);
}

void VirtualPad::Show(const Ref<UIImage>& image, bool shown) {
    if (UIImage* i = image.Get()) i->Owner().SetActive(shown);
}

void VirtualPad::Place(const Ref<UIImage>& image, Vector2 screenPoint) {
    if (UIImage* i = image.Get())
        if (UIRect* rect = UIRect::Of(i->Owner())) rect->SetScreenPosition(screenPoint);
}

// A missing image or rect gives (0, 0), which is also a valid point, so callers should check the
// image first.
Vector2 VirtualPad::ScreenPositionOf(const Ref<UIImage>& image) {
    if (UIImage* i = image.Get())
        if (UIRect* rect = UIRect::Of(i->Owner())) return rect->ScreenPosition();
    return Vector2(0, 0);
}
