/*
 * Sends touches at the screen's centre to a button placed there and counts its clicks. A press and
 * a release together make one click, and neither taps nor direct Click calls count while the
 * button is switched off or not interactable.
 */
#include <gtest/gtest.h>

#include "UIFixture.h"
#include "platform/ui/UIButton.h"

namespace {

TEST(UIButton, ClicksOnlyWhileInteractableAndSwitchedOn) {
    UIFixture ui;
    // Created with pointers off, so the check below shows that adding a button turns them on.
    UIRect* rect = ui.Element("button", {0, 0}, {100, 100}, nullptr, false);
    auto* button = rect->Owner().Add<UIButton>();
    EXPECT_TRUE(rect->TakesPointers);
    int clicks = 0;
    auto subscription = button->EventClick.Subscribe([&] { ++clicks; });

    ui.Send({{0, TouchPhase::Began, {500, 250}}});
    EXPECT_TRUE(button->IsPressed());
    ui.Send({{0, TouchPhase::Ended, {500, 250}}});
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(clicks, 1);

    button->Interactable = false;
    ui.Tap(1, {500, 250});
    button->Click();
    EXPECT_EQ(clicks, 1);
    button->Interactable = true;
    button->Click();
    EXPECT_EQ(clicks, 2);

    // Switching off in mid-press drops the press, so the release that follows gives no click.
    ui.Send({{2, TouchPhase::Began, {500, 250}}});
    rect->Owner().SetActive(false);
    EXPECT_FALSE(button->IsPressed());
    button->Click();
    ui.Send({{2, TouchPhase::Ended, {500, 250}}});
    EXPECT_EQ(clicks, 2);
}

TEST(UIButton, AHandlerThatSwitchesItsButtonOffLetsTheOtherListenersRunAndEndsThePress) {
    UIFixture ui;
    auto* button = ui.Element("button", {0, 0}, {100, 100})->Owner().Add<UIButton>();
    int later = 0;
    auto first = button->EventClick.Subscribe([&] { button->Owner().SetActive(false); });
    auto second = button->EventClick.Subscribe([&] { ++later; });  // a listener list runs to its end
    ui.Tap(0, {500, 250});
    EXPECT_EQ(later, 1);
    // The button is off by now, so neither listener runs again.
    ui.Tap(1, {500, 250});
    EXPECT_EQ(later, 1);
}

}  // namespace
