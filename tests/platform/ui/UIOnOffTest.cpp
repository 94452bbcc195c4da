/*
 * Checks that the switched-off event fires once for each real passage from on to off, whether the
 * object itself or its parent goes off.
 */
#include <gtest/gtest.h>

#include "UIFixture.h"
#include "platform/ui/UIOnOff.h"

namespace {

TEST(UIOnOff, TellsWhenItGoesOffByItselfOrByAParent) {
    UIFixture ui;
    UIRect* layer = ui.Element("layer", {0, 0}, {100, 100});
    auto* message = ui.Element("message", {0, 0}, {10, 10}, layer)->Owner().Add<UIOnOff>();
    int offs = 0;
    auto subscription = message->EventSwitchedOff.Subscribe([&] { ++offs; });
    message->SetOn(false);
    message->SetOn(false);
    EXPECT_EQ(offs, 1);
    EXPECT_FALSE(message->IsOn());
    message->SetOn(true);
    layer->Owner().SetActive(false);
    EXPECT_EQ(offs, 2);
    EXPECT_FALSE(message->IsOn());
    message->SetOn(false);  // already off in the tree: no second notice
    EXPECT_EQ(offs, 2);
    // The message stays off with its parent back on, because its own SetOn(false) counted even
    // while the layer was inactive.
    layer->Owner().SetActive(true);
    EXPECT_FALSE(message->IsOn());
}

}  // namespace
