/*
 * Feeds frames of touches to the pointer dispatcher and compares the events that logging receivers
 * write down as text, such as "down 4". A down picks the receiver, and from then on that finger's
 * drags and its up or cancel go to the same one; a click follows the up only when the release is
 * over the pressed element. Each Send stands for one frame and lists the fingers in it, so the
 * order of the calls is the timeline. Presses are kept per finger id and per client.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UIFixture.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInputProvider.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIRaycast.h"

namespace {

using Events = std::vector<std::string>;

// Middle of the 1000 x 500 screen. Elements are placed relative to it, so one at {300, 0} has its
// centre at x = 800.
const Vector2 CENTRE{500, 250};

// A screen of 1000 x 500 pixels with a receiver of 100 x 100 at its centre.
class UIPointerDispatcherTest : public ::testing::Test {
protected:
    // With no parent the element goes straight under the canvas, in front of those made earlier.
    // The returned log belongs to the element's object and must not be used once that is gone.
    PointerLog* Receiver(const std::string& name, Vector2 position, Vector2 size, UIRect* parent = nullptr) {
        return ui.Element(name, position, size, parent)->Owner().Add<PointerLog>();
    }
    UIFixture ui;
};

TEST_F(UIPointerDispatcherTest, DragsAndTheUpGoToTheElementThatGotTheDownWhereverThePointerIs) {
    PointerLog* pad = Receiver("pad", {0, 0}, {100, 100});
    PointerLog* other = Receiver("other", {300, 0}, {100, 100});
    ui.Send({{4, TouchPhase::Began, CENTRE}});
    ui.Send({{4, TouchPhase::Moved, CENTRE + Vector2(10, 0)}});
    ui.Send({{4, TouchPhase::Stationary, CENTRE + Vector2(10, 0)}});  // no movement, no drag
    ui.Send({{4, TouchPhase::Moved, {800, 250}}});                       // over the other element
    ui.Send({{4, TouchPhase::Ended, {800, 250}}});
    EXPECT_EQ(pad->Events, (Events{"down 4", "drag 4", "drag 4", "up 4"}));  // released elsewhere: no click
    EXPECT_TRUE(other->Events.empty());
    ASSERT_EQ(pad->Received.size(), 4u);
    EXPECT_EQ(pad->Received[1].Delta, Vector2(10, 0));
    // Each delta runs from the finger's last position, not from the press: 800 - 510 = 290.
    EXPECT_EQ(pad->Received[2].Delta, Vector2(290, 0));
    EXPECT_EQ(pad->Received[3].PressPosition, CENTRE);
    EXPECT_EQ(UIPointerDispatcher::PressedPointerCount(), 0u);
}

TEST_F(UIPointerDispatcherTest, ReleasingOverThePressedElementClicks) {
    PointerLog* pad = Receiver("pad", {0, 0}, {100, 100});
    ui.Send({{1, TouchPhase::Began, CENTRE}});
    EXPECT_EQ(UIPointerDispatcher::PressedObject(1), &pad->Owner());
    // Leaving the element on the way does not spoil the click; only the place of the release
    // counts, and {530, 280} is within the pad's 450..550 by 200..300.
    ui.Send({{1, TouchPhase::Moved, {900, 10}}});
    ui.Send({{1, TouchPhase::Moved, CENTRE + Vector2(30, 30)}});
    ui.Send({{1, TouchPhase::Ended, CENTRE + Vector2(30, 30)}});
    EXPECT_EQ(pad->Events, (Events{"down 1", "drag 1", "drag 1", "up 1", "click 1"}));
}

TEST_F(UIPointerDispatcherTest, TheDownGoesToTheFrontMostElementOrItsNearestReceivingParent) {
    PointerLog* back = Receiver("back", {0, 0}, {300, 300});
    PointerLog* button = Receiver("button", {0, 0}, {100, 100});
    // Index 1 is the button, the second element made under the canvas.
    UIRect* label = ui.Element("label", {0, 0}, {50, 20}, ui.canvas->Get<UIRect>()->ChildElements()[1]);
    ui.Tap(1, CENTRE);  // on the label, which has no receiver: its parent button takes it
    EXPECT_EQ(button->Events, (Events{"down 1", "up 1", "click 1"}));
    EXPECT_TRUE(back->Events.empty());
    // A front element without a receiver, not under a receiver, swallows the down.
    UIRect* cover = ui.Element("cover", {0, 0}, {40, 40});
    ui.Tap(2, CENTRE);
    EXPECT_EQ(UIPointerDispatcher::PressedObject(2), nullptr);
    EXPECT_EQ(button->Events.size(), 3u);
    EXPECT_TRUE(back->Events.empty());
    cover->TakesPointers = false;
    label->TakesPointers = false;
    ui.Tap(3, CENTRE + Vector2(100, 0));  // beside the button, on the back panel
    EXPECT_EQ(back->Events, (Events{"down 3", "up 3", "click 3"}));
}

TEST_F(UIPointerDispatcherTest, TwoFingersOnTwoElementsAreTrackedApart) {
    PointerLog* left = Receiver("left", {-300, 0}, {100, 100});
    PointerLog* right = Receiver("right", {300, 0}, {100, 100});
    const Vector2 l{200, 250}, r{800, 250};
    ui.Send({{0, TouchPhase::Began, l}, {1, TouchPhase::Began, r}});
    ui.Send({{0, TouchPhase::Moved, l + Vector2(5, 5)}, {1, TouchPhase::Moved, r - Vector2(7, 0)}});
    ui.Send({{0, TouchPhase::Stationary, l + Vector2(5, 5)}, {1, TouchPhase::Ended, r - Vector2(7, 0)}});
    ui.Send({{0, TouchPhase::Moved, r}});  // the left finger slides over the right element
    ui.Send({{0, TouchPhase::Ended, r}});
    EXPECT_EQ(left->Events, (Events{"down 0", "drag 0", "drag 0", "up 0"}));
    EXPECT_EQ(right->Events, (Events{"down 1", "drag 1", "up 1", "click 1"}));
    EXPECT_EQ(left->Received[1].Delta, Vector2(5, 5));
    EXPECT_EQ(right->Received[1].Delta, Vector2(-7, 0));
}

TEST_F(UIPointerDispatcherTest, AFingerLiftedInTheFrameItWentDownIsATap) {
    PointerLog* pad = Receiver("pad", {0, 0}, {100, 100});
    // No Began came before, so the single Ended has to produce the whole press: down, up and
    // click.
    ui.Send({{9, TouchPhase::Ended, CENTRE}});
    EXPECT_EQ(pad->Events, (Events{"down 9", "up 9", "click 9"}));
    // A cancel for a finger never seen does nothing.
    ui.Send({{8, TouchPhase::Canceled, CENTRE}});
    EXPECT_EQ(pad->Events.size(), 3u);
}

TEST_F(UIPointerDispatcherTest, AFingerThatVanishesOrStartsAgainCancelsItsPress) {
    PointerLog* pad = Receiver("pad", {0, 0}, {100, 100});
    ui.Send({{2, TouchPhase::Began, CENTRE}});
    ui.Send({});  // the finger is gone without an end
    ui.Send({{2, TouchPhase::Began, CENTRE}});
    ui.Send({{2, TouchPhase::Began, CENTRE}});  // a new press of a finger still held
    ui.Send({{2, TouchPhase::Canceled, CENTRE}});
    // The cancels come, in order, from the empty frame, from the second Began, which ends the old
    // press before its new down, and from the Canceled touch.
    EXPECT_EQ(pad->Events, (Events{"down 2", "cancel 2", "down 2", "cancel 2", "down 2", "cancel 2"}));
}

TEST_F(UIPointerDispatcherTest, AnElementSwitchedOffMidDragGetsOneCancelAndNothingMore) {
    PointerLog* pad = Receiver("pad", {0, 0}, {100, 100});
    // React runs inside the delivery of the event, so the object goes off while the dispatcher is
    // still handling the drag.
    pad->React = [&](const std::string& e) {
        if (e == "drag 3") pad->Owner().SetActive(false);
    };
    ui.Send({{3, TouchPhase::Began, CENTRE}});
    ui.Send({{3, TouchPhase::Moved, CENTRE + Vector2(1, 0)}});
    ui.Send({{3, TouchPhase::Moved, CENTRE + Vector2(2, 0)}});
    // Switching the object on again does not bring the press back. The finger still counts as
    // known, so its Ended is not taken for a fresh tap, which would add a down, an up and a click.
    pad->Owner().SetActive(true);
    ui.Send({{3, TouchPhase::Moved, CENTRE + Vector2(3, 0)}});
    ui.Send({{3, TouchPhase::Ended, CENTRE + Vector2(3, 0)}});
    EXPECT_EQ(pad->Events, (Events{"down 3", "drag 3", "cancel 3"}));
}

TEST_F(UIPointerDispatcherTest, ElementsSwitchedOffBetweenFramesOrByTheirParentAreCancelledOnce) {
    UIRect* layer = ui.Element("layer", {0, 0}, {400, 400}, nullptr, false);
    PointerLog* a = Receiver("a", {-100, 0}, {100, 100}, layer);
    PointerLog* b = Receiver("b", {100, 0}, {100, 100}, layer);
    ui.Send({{0, TouchPhase::Began, CENTRE - Vector2(100, 0)}, {1, TouchPhase::Began, CENTRE + Vector2(100, 0)}});
    b->SetEnabled(false);
    ui.Send({{0, TouchPhase::Moved, CENTRE}, {1, TouchPhase::Moved, CENTRE}});
    // Only a is still pressed here; b already had its cancel and must not get a second one.
    layer->Owner().SetActive(false);
    ui.Send({{0, TouchPhase::Moved, CENTRE}, {1, TouchPhase::Moved, CENTRE}});
    ui.Send({{0, TouchPhase::Ended, CENTRE}, {1, TouchPhase::Ended, CENTRE}});
    EXPECT_EQ(a->Events, (Events{"down 0", "drag 0", "cancel 0"}));
    EXPECT_EQ(b->Events, (Events{"down 1", "cancel 1"}));
}

TEST_F(UIPointerDispatcherTest, MovingTheDraggedElementToFirstKeepsItsPointer) {
    PointerLog* lower = Receiver("lower", {0, 0}, {100, 100});
    PointerLog* upper = Receiver("upper", {0, 0}, {100, 100});
    ui.Send({{5, TouchPhase::Began, CENTRE}});
    // A change in sibling order alters which element a new down finds, not the one that holds this
    // press.
    upper->Get<UIRect>()->MoveToFirst();  // now behind the other one
    ui.Send({{5, TouchPhase::Moved, CENTRE + Vector2(1, 1)}});
    ui.Send({{5, TouchPhase::Ended, CENTRE + Vector2(1, 1)}});
    // The up still goes to it; released over the element now in front, it does not click.
    EXPECT_EQ(upper->Events, (Events{"down 5", "drag 5", "up 5"}));
    EXPECT_TRUE(lower->Events.empty());
    ui.Tap(6, CENTRE);
    EXPECT_EQ(lower->Events, (Events{"down 6", "up 6", "click 6"}));
}

TEST_F(UIPointerDispatcherTest, ClickHandlersThatDestroyTheirButtonOrCanvasEndCleanly) {
    for (bool wholeCanvas : {false, true}) {
        SCOPED_TRACE(wholeCanvas ? "canvas" : "button");
        UIFixture local;
        UIRect* rect = local.Element("button", {0, 0}, {100, 100});
        auto* button = rect->Owner().Add<UIButton>();
        // The button is added first and has to get the click first; the check on this log depends
        // on it.
        PointerLog* log = rect->Owner().Add<PointerLog>();
        PointerLog* neighbour = local.Element("neighbour", {0, 0}, {300, 300})->Owner().Add<PointerLog>();
        // Made last, the neighbour would be in front, so it is moved behind the button to be hit
        // only once that is gone.
        neighbour->Get<UIRect>()->MoveToFirst();
        int clicks = 0;
        // A Ref turns false once its object is gone, so it can be tested after the destruction,
        // when a plain pointer could not.
        Ref<SceneObject> doomed = wholeCanvas ? &local.canvas->Owner() : &rect->Owner();
        auto subscription = button->EventClick.Subscribe([&] {
            ++clicks;
            local.client.GetScene().Destroy(doomed.Get());
        });
        // Two fingers tap the button in one frame; the second lands after the first destroyed it.
        local.Send({{0, TouchPhase::Ended, CENTRE}, {1, TouchPhase::Ended, CENTRE}});
        EXPECT_EQ(clicks, 1);
        // The button's click destroyed the object before the other receiver on it was reached.
        EXPECT_EQ(log->Events, (Events{"down 0", "up 0"}));
        // With the button going, the second tap reaches what is still behind it.
        EXPECT_EQ(neighbour->Events, wholeCanvas ? Events{} : (Events{"down 1", "up 1", "click 1"}));
        local.client.Step();
        EXPECT_FALSE(doomed);
        local.Tap(2, CENTRE);
        EXPECT_EQ(clicks, 1);
    }
}

TEST_F(UIPointerDispatcherTest, ADispatchFromInsideAHandlerIsRefused) {
    PointerLog* pad = Receiver("pad", {0, 0}, {100, 100});
    LogCapture log;
    pad->React = [&](const std::string& e) {
        // The inner call comes while the outer Send is still delivering. It is dropped and logged,
        // so finger 7 leaves no event behind.
        if (e == "down 0") ui.Send({{7, TouchPhase::Ended, CENTRE}});
    };
    ui.Send({{0, TouchPhase::Began, CENTRE}});
    EXPECT_EQ(pad->Events, (Events{"down 0"}));
    EXPECT_TRUE(log.Contains("refused a dispatch"));
}

TEST_F(UIPointerDispatcherTest, CanvasScaleFactorTwoHitsInScreenPixels) {
    UIFixture scaled({1000, 500}, 2);
    PointerLog* pad = scaled.Element("pad", {100, 0}, {50, 50})->Owner().Add<PointerLog>();  // pixels 650..750
    // The pad's centre is 500 + 100 * 2 = 700 and its side 50 * 2 = 100 pixels, so 640 and 755
    // just miss it, while {745, 295} is inside near a corner.
    scaled.Tap(0, {640, 250});
    scaled.Tap(1, {660, 250});
    scaled.Tap(2, {745, 295});
    scaled.Tap(3, {755, 250});
    EXPECT_EQ(pad->Events, (Events{"down 1", "up 1", "click 1", "down 2", "up 2", "click 2"}));
}

TEST_F(UIPointerDispatcherTest, TouchesAndMouseButtonsFromInputArriveEveryFrame) {
    PointerLog* pad = Receiver("pad", {0, 0}, {100, 100});
    PointerLog* button = Receiver("button", {300, 0}, {100, 100});
    auto input = std::make_shared<ScriptedInputProvider>();
    Input::SetProvider(input);
    input->SetTouches({{3, TouchPhase::Began, CENTRE, {0, 0}}});
    input->SetMousePosition({800, 250});
    input->SetMouseButton(0, true);
    ui.client.Step();
    input->SetTouches({{3, TouchPhase::Moved, CENTRE + Vector2(4, 0), {4, 0}}});
    input->SetMousePosition({810, 250});
    ui.client.Step();
    input->SetTouches({{3, TouchPhase::Ended, CENTRE + Vector2(4, 0), {0, 0}}});
    input->SetMouseButton(0, false);
    ui.client.Step();
    // A frame without the finger after its Ended must not add a cancel.
    input->SetTouches({});
    ui.client.Step();
    // A mouse button has its own pointer id, so the expected texts are built from it rather than
    // from a fixed number.
    const std::string mouse = std::to_string(PointerEvent::MousePointerId(0));
    EXPECT_EQ(pad->Events, (Events{"down 3", "drag 3", "up 3", "click 3"}));
    EXPECT_EQ(button->Events, (Events{"down " + mouse, "drag " + mouse, "up " + mouse, "click " + mouse}));
    // Removed so the scripted provider does not outlive the test; the EXPECTs above do not return
    // early, so this is reached even when one fails.
    Input::SetProvider(nullptr);
}

}  // namespace

namespace {

TEST(UIPointerDispatcherClients, EachClientHasItsOwnCanvasesAndPointers) {
    UIFixture first;
    PointerLog* firstPad = first.Element("pad", {0, 0}, {100, 100})->Owner().Add<PointerLog>();
    ClientContext& firstContext = first.client.Context();
    {
        UIFixture second;  // current from here to the end of the block
        PointerLog* secondPad = second.Element("pad", {0, 0}, {100, 100})->Owner().Add<PointerLog>();
        // Send is static and works on whichever client is current, here the second.
        UIFixture::Send({{0, TouchPhase::Began, CENTRE}});
        {
            ClientContext::Scope scope(firstContext);
            EXPECT_EQ(UIRaycast::All(CENTRE).size(), 1u);
            EXPECT_EQ(UIPointerDispatcher::PressedObject(0), nullptr);
            // The first client never saw finger 0 go down, so this Ended is a full tap there,
            // while the second client's press of the same id stays held.
            UIFixture::Send({{0, TouchPhase::Ended, CENTRE}});
        }
        EXPECT_EQ(UIPointerDispatcher::PressedObject(0), &secondPad->Owner());
        UIFixture::Send({{0, TouchPhase::Moved, CENTRE + Vector2(3, 0)}});
        EXPECT_EQ(secondPad->Events, (Events{"down 0", "drag 0"}));
    }
    EXPECT_EQ(firstPad->Events, (Events{"down 0", "up 0", "click 0"}));
}

}  // namespace
