/*
 * Builds the touch controls on a canvas of phone size and feeds scripted touches through the
 * client's steps to see which object each one presses. Touches are given in screen pixels while
 * the layout is in canvas units, so the test converts between them with the canvas scale of 2. The
 * scripted provider is installed before the first step, and each touch needs a step before its
 * result can be read.
 */
#include <gtest/gtest.h>

#include <memory>

#include "hud/InputManager.h"
#include "hud/MovementVirtualPad.h"
#include "hud/VirtualButton.h"
#include "hud/VirtualPad.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInputProvider.h"
#include "platform/services/OperatingSystem.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPointerDispatcher.h"
#include "platform/ui/UIRect.h"
#include "scenes/TouchControlsBuilder.h"
#include "support/TestClient.h"

namespace {

TEST(TouchControlsBuilder, EachControlTakesTheTouchesOnItsOwnPartOfThePhoneScreen) {
    TestClient client;
    // The platform is overridden before the controls are built and stepped, because the manager is
    // expected to come up in its mobile input mode.
    OperatingSystem::OverridePlatform(PlatformKind::Android);
    auto input = std::make_shared<ScriptedInputProvider>();
    Input::SetProvider(input);
    Scene& scene = client.GetScene();
    Canvas* canvas = scene.CreateObject("Screen")->Add<Canvas>();
    canvas->SetScreenSize({2560, 1440});
    canvas->SetScaleFactor(2);  // 1280 x 720 canvas units
    TouchControlsSettings settings;
    TouchControls controls = TouchControlsBuilder::Build(canvas->Rect(), settings);
    client.Step();
    ASSERT_TRUE(controls.Manager);
    EXPECT_EQ(controls.Manager->CurrentInputType, InputManager::InputType::Mobile);
    EXPECT_EQ(controls.Manager->MovePad, controls.MovePad);
    EXPECT_EQ(controls.Manager->ShootingButton, controls.ShootingButton);

    // Points are in canvas units from the bottom left, and the expected object is compared by
    // address, so a press on a child image would fail.
    struct Case {
        const char* control;
        Vector2 canvasPoint;
        SceneObject* expected;
    };
    const Case cases[] = {
        {"stick", {200, 200}, &controls.MovePad->Owner()},
        {"look pad", {900, 500}, &controls.LookPad->Owner()},
        {"shooting pad, in front of the look pad", {1280 - 330, 220}, &controls.ShootingPad->Owner()},
        {"jump button", {1280 - 130, 110}, &controls.JumpButton->Owner()},
        {"fire button", {150, 520}, &controls.ShootingButton->Owner()},
        {"the stick's images do not take its touch", {448 * 0.5f, 432 * 0.5f}, &controls.MovePad->Owner()},
    };
    int finger = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // The shooting pad's point (950, 220) becomes pixel (1900, 440).
        input->SetTouches({{finger, TouchPhase::Began, c.canvasPoint * 2.0f, {0, 0}}});
        client.Step();
        EXPECT_EQ(UIPointerDispatcher::PressedObject(finger), c.expected);
        // The touch is ended before the next case, and each case uses a new finger number, so no
        // press carries over.
        input->SetTouches({{finger, TouchPhase::Ended, c.canvasPoint * 2.0f, {0, 0}}});
        client.Step();
        ++finger;
    }
    // The stick's run zone is its tuning distance above the touch, in canvas units.
    input->SetTouches({{9, TouchPhase::Began, {400, 400}, {0, 0}}});
    client.Step();
    // This touch is given directly in pixels, so only the distance is doubled: a run distance of
    // 100 units would put the zone at y = 600.
    EXPECT_EQ(UIRect::Of(controls.MovePad->SpriteRun->Owner())->ScreenPosition(),
              Vector2(400, 400 + settings.RunButtonDistance * 2));
}

}  // namespace
