#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hud/MovementVirtualPad.h"
#include "hud/VirtualButton.h"
#include "hud/VirtualPad.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInputProvider.h"
#include "platform/ui/UIFixture.h"
#include "platform/ui/UIImage.h"

// One client with a 1000 x 500 pixel screen and scripted touches; pads and
// buttons are added on its canvas and driven one frame per Touch call.
class TouchControlsFixture {
public:
    explicit TouchControlsFixture(float scaleFactor = 1) : ui({1000, 500}, scaleFactor) { Input::SetProvider(input); }

    // A control centred `position` canvas units from the canvas's centre.
    template <class T>
    T* Add(const std::string& name, Vector2 position, Vector2 size = {200, 200}) {
        return ui.Element(name, position, size)->Owner().template Add<T>();
    }
    // An image under `parent`, as the touch images of a pad are.
    Ref<UIImage> Image(Component& parent, const std::string& name) {
        UIRect* rect = ui.Element(name, {0, 0}, {40, 40}, parent.Get<UIRect>(), false);
        return rect->Owner().Add<UIImage>();
    }
    // One frame with these touches.
    void Frame(std::vector<Touch> touches) {
        input->SetTouches(std::move(touches));
        ui.client.Step();
    }
    // Frames with the finger resting at `at`, until a physics step (which places a knob) has run after the move.
    void Rest(int finger, Vector2 at) {
        for (int i = 0; i < 2; ++i) Frame({Stationary(finger, at)});
    }
    static Touch Began(int finger, Vector2 at) { return {finger, TouchPhase::Began, at, {0, 0}}; }
    static Touch Moved(int finger, Vector2 at) { return {finger, TouchPhase::Moved, at, {0, 0}}; }
    static Touch Stationary(int finger, Vector2 at) { return {finger, TouchPhase::Stationary, at, {0, 0}}; }
    static Touch Ended(int finger, Vector2 at) { return {finger, TouchPhase::Ended, at, {0, 0}}; }

    static Vector2 ScreenPositionOf(const Ref<UIImage>& image) { return UIRect::Of(image->Owner())->ScreenPosition(); }
    static bool Shown(const Ref<UIImage>& image) { return image->Owner().IsActiveInTree(); }

    UIFixture ui;
    std::shared_ptr<ScriptedInputProvider> input = std::make_shared<ScriptedInputProvider>();
};
