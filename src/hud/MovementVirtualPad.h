#pragma once

#include "hud/VirtualPad.h"

class Canvas;

// The movement stick: a pad whose knob travel follows its canvas's scale
// factor (not "ResolutionS"), with a run zone straight above the start of the
// touch. Holding the touch within RUN_ZONE_RADIUS screen pixels of the run
// image sets IsRun.
class MovementVirtualPad : public VirtualPad {
public:
    static constexpr float RUN_ZONE_RADIUS = 50;

    // The canvas whose scale factor turns canvas units into screen pixels; the pad's own canvas when unset.
    Ref<Canvas> canvas;
    // Distance of the run zone above the start point, in canvas units.
    float RunButtonDistance = 0;
    Ref<UIImage> SpriteRun;
    bool IsRun = false;

    void OnBegin() override;
    void OnDeactivate() override;
    void OnPointerDown(const PointerEvent& event) override;
    void OnPointerUp(const PointerEvent& event) override;

protected:
    void Track() override;
    float LimitScale() const override { return ScaleFactor(); }

private:
    float ScaleFactor() const;
};
