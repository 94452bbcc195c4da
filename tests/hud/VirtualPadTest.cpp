/*
 * Feeds scripted touches to on-screen pads, a movement stick and a button, and checks what they
 * report and draw. The tests add controls to a canvas, send a press, moves and a release through
 * the fixture, and read the fields between frames, so the order of the frames matters. Knob
 * positions are read after extra resting frames, because a physics step places the knob. The
 * stick's own tests use a canvas at scale 2, where canvas units and pixels differ.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TouchControlsFixture.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Canvas.h"

namespace {

using F = TouchControlsFixture;

// Screen points (1000 x 500 at scale 1): the left pad is centred at (200, 150), the right one at (800, 150).
const Vector2 LEFT{200, 150};
const Vector2 RIGHT{800, 150};

// At rest the tracked finger is the default id again, not the last one that touched, and both the
// drag and the frame's delta are exactly zero.
void ExpectIdle(const VirtualPad& pad) {
    EXPECT_FALSE(pad.IsPressed);
    EXPECT_EQ(pad.pointerId, VirtualPad::DEFAULT_POINTER_ID);
    EXPECT_EQ(pad.InputData, Vector2(0, 0));
    EXPECT_EQ(pad.InputDataDelta, Vector2(0, 0));
}

TEST(VirtualPad, ReportsTheDragSinceThePressAndTheLastFrameUntilTheRelease) {
    F f;
    // The canvas centre is (500, 250), so the offset (-300, -100) centres the pad at LEFT. At the
    // default size it reaches 100 pixels to each side.
    auto* pad = f.Add<VirtualPad>("look", {-300, -100});
    f.Frame({});
    ExpectIdle(*pad);

    f.Frame({F::Began(3, LEFT)});
    EXPECT_TRUE(pad->IsPressed);
    EXPECT_EQ(pad->pointerId, 3);
    EXPECT_EQ(pad->InputData, Vector2(0, 0));
    EXPECT_EQ(pad->pointerStartPosition, LEFT);

    f.Frame({F::Moved(3, LEFT + Vector2(30, 20))});
    EXPECT_EQ(pad->InputDataDelta, Vector2(30, 20));
    EXPECT_EQ(pad->InputData, Vector2(30, 20));
    // A resting finger: no delta, the drag stays.
    f.Frame({F::Stationary(3, LEFT + Vector2(30, 20))});
    EXPECT_EQ(pad->InputDataDelta, Vector2(0, 0));
    EXPECT_EQ(pad->InputData, Vector2(30, 20));
    // Dragged off the pad it still follows the finger.
    f.Frame({F::Moved(3, LEFT + Vector2(500, -20))});
    // The finger went from (30, 20) to (500, -20) off the start, so the delta is (470, -40), while
    // the drag is the whole (500, -20).
    EXPECT_EQ(pad->InputDataDelta, Vector2(470, -40));
    EXPECT_EQ(pad->InputData, Vector2(500, -20));

    f.Frame({F::Ended(3, LEFT + Vector2(500, -20))});
    ExpectIdle(*pad);
    f.Frame({});
    ExpectIdle(*pad);
}

TEST(VirtualPad, TwoFingersMoveTheirOwnPadsAndOnlyTheTrackedFingerCounts) {
    F f;
    auto* move = f.Add<MovementVirtualPad>("move", {-300, -100});
    auto* look = f.Add<VirtualPad>("look", {300, -100});
    f.Frame({F::Began(0, LEFT), F::Began(1, RIGHT), F::Began(2, {500, 450})});  // the third finger is on nothing
    // Finger 2 slides onto the centre of the left pad, but it was not pressed there, so that pad
    // keeps following finger 0 and reads (10, 0).
    f.Frame({F::Moved(0, LEFT + Vector2(10, 0)), F::Moved(1, RIGHT + Vector2(0, -7)), F::Moved(2, LEFT)});
    EXPECT_EQ(move->InputData, Vector2(10, 0));
    EXPECT_EQ(look->InputData, Vector2(0, -7));
    EXPECT_EQ(look->InputDataDelta, Vector2(0, -7));
    f.Frame({F::Stationary(0, LEFT + Vector2(10, 0)), F::Moved(1, RIGHT + Vector2(5, -7)), F::Moved(2, LEFT)});
    EXPECT_EQ(move->InputDataDelta, Vector2(0, 0));
    EXPECT_EQ(move->InputData, Vector2(10, 0));
    EXPECT_EQ(look->InputDataDelta, Vector2(5, 0));

    // A second finger on a held pad takes it over from where it lands; the first one's moves no longer count.
    f.Frame({F::Moved(0, LEFT + Vector2(20, 0)), F::Stationary(1, RIGHT + Vector2(5, -7)), F::Began(4, RIGHT + Vector2(50, 0))});
    EXPECT_EQ(look->pointerId, 4);
    EXPECT_EQ(look->InputData, Vector2(0, 0));
    f.Frame({F::Moved(0, LEFT + Vector2(20, 0)), F::Moved(1, RIGHT), F::Moved(4, RIGHT + Vector2(60, 0))});
    // Finger 4 landed 50 pixels right of the centre and is now at 60, which gives (10, 0). Finger
    // 1 moved as well, and its move must not show up here.
    EXPECT_EQ(look->InputData, Vector2(10, 0));

    // Lifting one finger leaves the other pad held.
    f.Frame({F::Ended(0, LEFT + Vector2(20, 0)), F::Stationary(1, RIGHT), F::Stationary(4, RIGHT + Vector2(60, 0))});
    ExpectIdle(*move);
    EXPECT_TRUE(look->IsPressed);
    EXPECT_EQ(look->InputData, Vector2(10, 0));
}

TEST(VirtualPad, AMousePressHoldsThePadButNeverMovesIt) {
    F f;
    auto* pad = f.Add<VirtualPad>("look", {-300, -100});
    f.input->SetMousePosition(LEFT);
    f.input->SetMouseButton(0, true);
    f.Frame({});
    EXPECT_TRUE(pad->IsPressed);
    f.input->SetMousePosition(LEFT + Vector2(40, 40));
    f.Frame({});
    // The pointer moved by (40, 40) with the button down, yet neither value follows: the mouse can
    // press the pad but does not feed the drag.
    EXPECT_EQ(pad->InputData, Vector2(0, 0));
    EXPECT_EQ(pad->InputDataDelta, Vector2(0, 0));
    f.input->SetMouseButton(0, false);
    f.Frame({});
    ExpectIdle(*pad);
}

TEST(VirtualPad, TheKnobStopsAtTheLimitWhileTheDragGoesOn) {
    for (int resolution : {100, 200}) {
        SCOPED_TRACE(resolution);
        F f;
        Prefs::SetInt(VirtualPad::RESOLUTION_KEY, resolution);
        auto* pad = f.Add<VirtualPad>("look", {-300, -100});
        pad->MaxDistance = 50;
        pad->DynamicSprites = true;
        pad->SpriteStart = f.Image(*pad, "start");
        pad->SpriteCurrent = f.Image(*pad, "knob");
        f.Frame({});
        EXPECT_FALSE(F::Shown(pad->SpriteStart));
        EXPECT_FALSE(F::Shown(pad->SpriteCurrent));
        // displayScale is 100 / resolution, so dividing by it makes the knob's reach in pixels
        // grow with the resolution: 50 / 0.5 for 200.
        const float limit = 50 / pad->displayScale;  // 50 pixels at 100, 100 at 200

        f.Frame({F::Began(1, LEFT)});
        EXPECT_TRUE(F::Shown(pad->SpriteStart));
        EXPECT_EQ(F::ScreenPositionOf(pad->SpriteStart), LEFT);
        // Ten pixels short of the limit, an offset of 40 or 90. The resting frames repeat the
        // position, because the frame of the move need not contain the physics step that places
        // the knob.
        f.Frame({F::Moved(1, LEFT + Vector2(0, limit - 10))});
        f.Rest(1, LEFT + Vector2(0, limit - 10));
        EXPECT_NEAR(F::ScreenPositionOf(pad->SpriteCurrent).y, LEFT.y + limit - 10, 1e-3);  // within the limit: on the finger

        f.Frame({F::Moved(1, LEFT + Vector2(300, 400))});
        f.Rest(1, LEFT + Vector2(300, 400));
        EXPECT_EQ(pad->InputData, Vector2(300, 400));
        // The finger is 500 pixels out along (0.6, 0.8). The knob keeps that direction but stops
        // at the limit: (30, 40) from the start for a limit of 50, (60, 80) for 100.
        const Vector2 knob = F::ScreenPositionOf(pad->SpriteCurrent);
        EXPECT_NEAR(knob.x, LEFT.x + 0.6f * limit, 1e-3);
        EXPECT_NEAR(knob.y, LEFT.y + 0.8f * limit, 1e-3);

        f.Frame({F::Ended(1, LEFT + Vector2(300, 400))});
        ExpectIdle(*pad);
        EXPECT_FALSE(F::Shown(pad->SpriteStart));
        EXPECT_FALSE(F::Shown(pad->SpriteCurrent));
    }
}

TEST(VirtualPad, DisplayScaleIsOneHundredOverResolutionSAndAValueThatCannotDivideReadsAsOneHundred) {
    struct Case {
        bool set;
        int resolution;
        float scale;
    };
    // A resolution of 0 or below reads as 100 and gives scale 1. Small positive ones are taken as
    // they are, so 1 gives 100, and the largest int gives a tiny but finite scale.
    const Case cases[] = {
        {false, 0, 1.0f},  {true, 100, 1.0f}, {true, 200, 0.5f}, {true, 50, 2.0f},  {true, 1, 100.0f},
        {true, 0, 1.0f},   {true, -5, 1.0f},  {true, std::numeric_limits<int>::min(), 1.0f},
        {true, std::numeric_limits<int>::max(), 100.0f / static_cast<float>(std::numeric_limits<int>::max())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        F f;
        if (c.set) Prefs::SetInt(VirtualPad::RESOLUTION_KEY, c.resolution);
        auto* pad = f.Add<VirtualPad>("look", {0, 0});
        // The movement stick goes by its canvas instead.
        auto* stick = f.Add<MovementVirtualPad>("move", {-300, 0});
        f.Frame({});
        EXPECT_FLOAT_EQ(pad->displayScale, c.scale);
        EXPECT_TRUE(std::isfinite(pad->displayScale));
        // The fixture's canvas has scale 1 here, and the stick reads 1 whatever resolution is
        // stored.
        EXPECT_FLOAT_EQ(stick->displayScale, 1.0f);
    }
}

TEST(VirtualButton, IsHeldFromPressToTheFirstReleaseOrUntilSwitchedOff) {
    F f;
    auto* button = f.Add<VirtualButton>("jump", {300, -100}, {100, 100});
    f.Frame({F::Began(0, RIGHT)});
    EXPECT_TRUE(button->IsPressed);
    f.Frame({F::Stationary(0, RIGHT), F::Began(1, RIGHT + Vector2(10, 10))});
    f.Frame({F::Stationary(0, RIGHT), F::Ended(1, RIGHT + Vector2(10, 10))});
    EXPECT_FALSE(button->IsPressed);  // fingers are not counted: the first release lets go
    f.Frame({F::Ended(0, RIGHT)});
    EXPECT_FALSE(button->IsPressed);

    f.Frame({F::Began(2, RIGHT)});
    EXPECT_TRUE(button->IsPressed);
    // Switching the object off drops the press inside the call, with no frame in between.
    button->Owner().SetActive(false);
    EXPECT_FALSE(button->IsPressed);
    f.Frame({F::Stationary(2, RIGHT)});
    button->Owner().SetActive(true);
    f.Frame({F::Stationary(2, RIGHT)});
    EXPECT_FALSE(button->IsPressed);  // the held finger does not press it again
}

// Canvas scale 2: 500 x 250 canvas units on the 1000 x 500 pixel screen. The stick is centred 150 units
// left of the middle, at (200, 150) pixels; the run zone is 40 units, 80 pixels, above the start of the touch.
class MovementStick : public ::testing::Test {
protected:
    // At scale 2 the 100 unit stick covers 200 pixels. Its fields are filled in before the first
    // frame, and after that frame the knob is already hidden.
    MovementStick() : f(2) {
        stick = f.Add<MovementVirtualPad>("move", {-150, -50}, {100, 100});
        stick->canvas = f.ui.canvas;
        stick->DynamicSprites = true;
        stick->MaxDistance = 100;
        stick->RunButtonDistance = 40;
        stick->SpriteStart = f.Image(*stick, "start");
        stick->SpriteCurrent = f.Image(*stick, "knob");
        stick->SpriteRun = f.Image(*stick, "run");
        f.Frame({});
    }
    // IsRun is a separate flag that ExpectIdle does not look at, so a stopped stick needs both
    // checks.
    void ExpectStopped() {
        ExpectIdle(*stick);
        EXPECT_FALSE(stick->IsRun);
    }
    F f;
    MovementVirtualPad* stick = nullptr;
};

TEST_F(MovementStick, RunsWhileTheTouchIsWithinFiftyPixelsOfTheRunZoneAboveTheStart) {
    EXPECT_TRUE(F::Shown(stick->SpriteRun));  // the run image keeps its scene visibility until the first touch
    EXPECT_FALSE(F::Shown(stick->SpriteCurrent));
    f.Frame({F::Began(5, LEFT)});
    EXPECT_EQ(F::ScreenPositionOf(stick->SpriteRun), LEFT + Vector2(0, 80));
    EXPECT_FALSE(stick->IsRun);

    struct Step {
        Vector2 offset;
        bool run;
    };
    // The zone's centre is 80 pixels above the start and its radius is 50, measured as a straight
    // distance: 36 off on both axes is 50.9 away, 35 is 49.5. No step lies at exactly 50, so that
    // edge is left open.
    const Step steps[] = {
        {{0, 29}, false},  // 51 pixels below the zone's centre
        {{0, 31}, true},   {{0, 80}, true},  {{49, 80}, true}, {{0, 129}, true},
        {{0, 131}, false},  // 51 above
        {{36, 116}, false},  // beyond the radius on a diagonal (36, 36)
        {{35, 115}, true},   // within it (35, 35)
        {{0, 10}, false},   // slid back: the stick stays held
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.offset.x << "," << s.offset.y);
        f.Frame({F::Moved(5, LEFT + s.offset)});
        EXPECT_EQ(stick->IsRun, s.run);
        EXPECT_TRUE(stick->IsPressed);
    }
    // The touch goes back into the zone first, so the release happens while running and has to
    // clear IsRun itself.
    f.Frame({F::Moved(5, LEFT + Vector2(0, 80))});
    EXPECT_TRUE(stick->IsRun);
    f.Frame({F::Ended(5, LEFT + Vector2(0, 80))});
    ExpectStopped();
    EXPECT_FALSE(F::Shown(stick->SpriteRun));
}

TEST_F(MovementStick, TheKnobLimitIsMaxDistanceOverTheCanvasScale) {
    f.Frame({F::Began(5, LEFT)});
    // MaxDistance 100 over the canvas scale 2 is 50 pixels, so at 45 the knob is still on the
    // finger.
    f.Frame({F::Moved(5, LEFT + Vector2(-45, 0))});
    f.Rest(5, LEFT + Vector2(-45, 0));
    EXPECT_NEAR(F::ScreenPositionOf(stick->SpriteCurrent).x, LEFT.x - 45, 1e-3);
    f.Frame({F::Moved(5, LEFT + Vector2(-65, 0))});  // past 50 pixels: held on the circle, no jump inside it
    f.Rest(5, LEFT + Vector2(-65, 0));
    EXPECT_NEAR(F::ScreenPositionOf(stick->SpriteCurrent).x, LEFT.x - 50, 1e-3);
    EXPECT_EQ(stick->InputData, Vector2(-65, 0));
}

TEST_F(MovementStick, SwitchedOffWhileHeldItStopsAtOnceAndStaysStoppedUntilPressedAgain) {
    f.Frame({F::Began(5, LEFT)});
    f.Frame({F::Moved(5, LEFT + Vector2(0, 80))});
    ASSERT_TRUE(stick->IsRun);
    // No frame runs between this call and the checks, so switching off has to clear the values
    // itself.
    stick->Owner().SetActive(false);
    EXPECT_FALSE(stick->IsPressed);
    EXPECT_FALSE(stick->IsRun);
    EXPECT_EQ(stick->InputData, Vector2(0, 0));
    EXPECT_EQ(stick->InputDataDelta, Vector2(0, 0));
    EXPECT_EQ(stick->pointerId, 5);  // the tracked finger is only forgotten by a release
    f.Frame({F::Moved(5, LEFT + Vector2(0, 90))});
    stick->Owner().SetActive(true);
    // pointerId still equals 5 and finger 5 is moving, yet the stick reports nothing: a matching
    // id does not resume a drag, a new press has to come first.
    f.Frame({F::Moved(5, LEFT + Vector2(0, 80))});
    EXPECT_FALSE(stick->IsPressed);
    EXPECT_FALSE(stick->IsRun);
    EXPECT_EQ(stick->InputData, Vector2(0, 0));
    f.Frame({F::Ended(5, LEFT + Vector2(0, 80))});
    f.Frame({F::Began(6, LEFT)});
    f.Frame({F::Moved(6, LEFT + Vector2(3, 4))});
    EXPECT_TRUE(stick->IsPressed);
    EXPECT_EQ(stick->InputData, Vector2(3, 4));
}

}  // namespace
