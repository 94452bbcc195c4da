/*
 * Asks for all the elements under a point and compares their names, front to back, as one line of
 * text. Canvases are ordered first, by sort order and then by newest; within a canvas a child lies
 * in front of its parent and a later sibling in front of an earlier one. Objects that are off or
 * being destroyed drop out of the list without waiting for a Step.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "UIFixture.h"
#include "platform/ui/UIRaycast.h"

namespace {

// Joins the names with single spaces; an empty string means no hit.
std::string Names(Vector2 point) {
    std::string names;
    for (const UIRaycastHit& hit : UIRaycast::All(point)) {
        if (!names.empty()) names += ' ';
        names += hit.Element->Owner().Name();
    }
    return names;
}

TEST(UIRaycast, ListsEveryElementUnderThePointFrontToBack) {
    UIFixture ui({1000, 500}, 1);
    UIRect* back = ui.Element("back", {0, 0}, {400, 400});
    ui.Element("backChild", {0, 0}, {50, 50}, back);
    UIRect* front = ui.Element("front", {0, 0}, {100, 100});
    UIRect* label = ui.Element("label", {0, 0}, {20, 20}, front);
    ui.Element("elsewhere", {300, 0}, {50, 50});
    EXPECT_EQ(Names({500, 250}), "label front backChild back");
    EXPECT_EQ(Names({500 + 40, 250}), "front back");
    EXPECT_EQ(Names({500 + 150, 250}), "back");
    EXPECT_EQ(Names({800, 250}), "elsewhere");
    EXPECT_EQ(Names({10, 10}), "");

    // The subtree moves as a whole: backChild comes forward with back.
    back->MoveToLast();
    EXPECT_EQ(Names({500, 250}), "backChild back label front");
    // An element that does not take pointers is skipped; its children are not.
    front->TakesPointers = false;
    EXPECT_EQ(Names({500, 250}), "backChild back label");
    label->Owner().SetActive(false);
    EXPECT_EQ(Names({500, 250}), "backChild back");
    // Disabling back also takes backChild out of the list, unlike TakesPointers, which removes
    // just the element itself.
    back->SetEnabled(false);
    EXPECT_EQ(Names({500, 250}), "");
}

TEST(UIRaycast, CanvasesAreOrderedBySortOrderThenByCreation) {
    UIFixture ui({1000, 500}, 1, 0);
    ui.Element("first", {0, 0}, {10, 10});
    Canvas* top = ui.AddCanvas("Top", {1000, 500}, 2, 5);
    // Same sort order as the fixture's canvas, so being made later puts it in front.
    Canvas* tie = ui.AddCanvas("Tie", {1000, 500}, 1, 0);
    auto add = [&](Canvas* c, const std::string& name) {
        SceneObject* o = ui.client.GetScene().CreateObject(name, &c->GetTransform());
        UIRect* r = o->Add<UIRect>();
        r->SetSize({10, 10});
        r->TakesPointers = true;
    };
    add(top, "onTop");  // 20 x 20 pixels at scale 2
    add(tie, "onTie");
    EXPECT_EQ(Names({500, 250}), "onTop onTie first");
    EXPECT_EQ(Names({508, 258}), "onTop");
    top->SortOrder = -1;
    EXPECT_EQ(Names({500, 250}), "onTie first onTop");
    tie->Owner().SetActive(false);
    EXPECT_EQ(Names({500, 250}), "first onTop");
    // Switching a canvas off and on does not change its place in the tie.
    tie->Owner().SetActive(true);
    EXPECT_EQ(Names({500, 250}), "onTie first onTop");
}

TEST(UIRaycast, ElementsBeingDestroyedAndBadPointsGiveNoHits) {
    UIFixture ui;
    UIRect* panel = ui.Element("panel", {0, 0}, {100, 100});
    ui.Element("child", {0, 0}, {10, 10}, panel);
    // The hits vanish before Step has run, and the child goes with its parent.
    ui.client.GetScene().Destroy(&panel->Owner());
    EXPECT_EQ(Names({500, 250}), "");
    ui.client.Step();
    EXPECT_EQ(Names({500, 250}), "");
    ui.Element("fresh", {0, 0}, {10, 10});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Names({nan, 250}), "");
    EXPECT_EQ(Names({inf, -inf}), "");
    EXPECT_EQ(Names({500, 250}), "fresh");
    ui.client.GetScene().Destroy(&ui.canvas->Owner());
    ui.client.Step();
    EXPECT_EQ(Names({500, 250}), "");
}

}  // namespace
