#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/ui/PointerReceiver.h"

class UIImage;

// An on-screen drag area: readers poll the drag since the touch began and the
// drag of the last frame, in screen pixels. A press (a second finger too)
// takes the pad; only that finger's moves count. With DynamicSprites the start
// and knob images follow the touch, the knob held within MaxDistance; the
// drag itself is never limited. The values are brought up to date right
// after each frame's pointer events, so every reader's OnFrame sees this
// frame's touches.
class VirtualPad : public Component, public PointerReceiver {
public:
    // The pointer id that means no pointer.
    static constexpr int DEFAULT_POINTER_ID = -99;
    // The preference that divides the screen's knob travel: displayScale = 100 / "ResolutionS".
    static constexpr const char* RESOLUTION_KEY = "ResolutionS";
    static constexpr int DEFAULT_RESOLUTION = 100;

    // Tuning values.
    // Knob travel limit; 0 or less means no limit.
    float MaxDistance = 0;
    bool DynamicSprites = false;
    Ref<UIImage> SpriteStart;
    Ref<UIImage> SpriteCurrent;

    bool IsPressed = false;
    // Movement of the tracked touch during the last frame.
    Vector2 InputDataDelta{0, 0};
    // Current touch position minus start position.
    Vector2 InputData{0, 0};
    Vector2 pointerStartPosition{0, 0};
    Vector2 pointerCurrPosition{0, 0};
    Vector2 pointerLastPosition{0, 0};
    int pointerId = DEFAULT_POINTER_ID;
    float displayScale = 1;

    // 100 / resolution; a resolution of zero or below reads as the default, since it is divided by.
    static float DisplayScaleFor(int resolution);

    void OnCreate() override;
    void OnBegin() override;
    void OnActivate() override;
    void OnPhysicsStep() override;
    void OnDeactivate() override;
    void OnDestruction() override;
    void OnPointerDown(const PointerEvent& event) override;
    void OnPointerUp(const PointerEvent& event) override;

protected:
    // Follows the tracked touch; runs every frame while the pad is on.
    virtual void Track();
    // The divisor of the knob's travel limit.
    virtual float LimitScale() const { return displayScale; }
    void SetTouchImagesShown(bool shown) const;
    static void Show(const Ref<UIImage>& image, bool shown);
    static void Place(const Ref<UIImage>& image, Vector2 screenPoint);
    static Vector2 ScreenPositionOf(const Ref<UIImage>& image);
    // The knob's place for the current drag.
    Vector2 KnobPosition() const;

private:
    Subscription tracking_;
};
