/*
 * Places elements through anchors, pivot, position, size, rotation and scale, then checks where
 * they land on the screen in pixels, with y pointing up. Canvas units are multiplied by the scale
 * factor and by the scale of the parents, so the checks work through whole chains of elements.
 * Setters keep the old value when given NaN or infinity and clamp finite values that are too
 * large, which helps keep the screen rectangles finite. Hit tests, setting a position from the
 * screen and sibling order build on the same tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "UIFixture.h"
#include "platform/engine/Log.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// The float maths rounds, so corners are compared within a thousandth of a pixel.
void ExpectBox(const UIBox& box, Vector2 min, Vector2 max) {
    EXPECT_NEAR(box.Min.x, min.x, 1e-3f);
    EXPECT_NEAR(box.Min.y, min.y, 1e-3f);
    EXPECT_NEAR(box.Max.x, max.x, 1e-3f);
    EXPECT_NEAR(box.Max.y, max.y, 1e-3f);
}

bool Finite(const UIBox& box) {
    return std::isfinite(box.Min.x) && std::isfinite(box.Min.y) && std::isfinite(box.Max.x) && std::isfinite(box.Max.y);
}

// The first case: the anchor at half the screen is (500, 250), the position moves the pivot to
// (600, 300), and half of 200 x 100 on each side gives 500..700 by 250..350. With stretched
// anchors the size is added to the span between them, so -20 leaves 1000 - 20 = 980 pixels, from
// 10 to 990.
TEST(UIRect, AnchorsPivotPositionAndSizePlaceTheElementOnTheScreen) {
    struct Case {
        std::string Name;
        float ScaleFactor;
        Vector2 AnchorMin, AnchorMax, Pivot, Position, Size;
        Vector2 Min, Max;
    };
    // The screen is 1000 x 500 pixels.
    const std::vector<Case> cases{
        {"centred", 1, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {200, 100}, {500, 250}, {700, 350}},
        {"bottom left corner", 1, {0, 0}, {0, 0}, {0, 0}, {10, 20}, {30, 40}, {10, 20}, {40, 60}},
        {"top right corner", 1, {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {50, 50}, {945, 445}, {995, 495}},
        {"stretched with a margin", 1, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {10, 10}, {990, 490}},
        {"stretched across the bottom", 1, {0, 0}, {1, 0}, {0.5f, 0}, {0, 5}, {0, 60}, {0, 5}, {1000, 65}},
        {"scale factor 2 doubles units", 2, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 0}, {20, 10}, {500, 240},
         {540, 260}},
        {"scale factor 2 at the top right", 2, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 25}, {900, 450}, {1000, 500}},
        {"scale factor 2 stretched", 2, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-10, -10}, {10, 10}, {990, 490}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UIFixture ui({1000, 500}, c.ScaleFactor);
        UIRect* rect = ui.Element("e", {0, 0}, {0, 0});
        rect->SetAnchors(c.AnchorMin, c.AnchorMax);
        rect->SetPivot(c.Pivot);
        rect->SetAnchoredPosition(c.Position);
        rect->SetSize(c.Size);
        ExpectBox(rect->ScreenRect(), c.Min, c.Max);
        // The screen position is that of the pivot, taken as a fraction of the box on each axis:
        // in the first case 500 + 200 * 0.5 = 600.
        Vector2 pivot = c.Min + (c.Max - c.Min) * c.Pivot;
        EXPECT_NEAR(rect->ScreenPosition().x, pivot.x, 1e-3f);
        EXPECT_NEAR(rect->ScreenPosition().y, pivot.y, 1e-3f);
    }
}

TEST(UIRect, ChildrenAreLaidOutInTheirParentsRectangle) {
    UIFixture ui({1000, 500}, 2);
    UIRect* panel = ui.Element("panel", {0, 0}, {200, 100});  // screen 300..700 x 150..350
    UIRect* corner = ui.Element("corner", {0, 0}, {10, 10}, panel);
    corner->SetAnchors({0, 0}, {0, 0});
    corner->SetPivot({0, 0});
    ExpectBox(corner->ScreenRect(), {300, 150}, {320, 170});
    panel->SetScale({0.5f, 0.5f});  // about its centre (500, 250)
    // The panel shrinks to 400..600 by 200..300, and the corner element shrinks with it, to 10
    // pixels.
    ExpectBox(corner->ScreenRect(), {400, 200}, {410, 210});
    EXPECT_EQ(corner->GetCanvas(), ui.canvas);
}

TEST(UIRect, HitTestsFollowRotationAndPivot) {
    UIFixture ui({1000, 500}, 1);
    // A bar 200 long, 20 thick, whose pivot is its left end, at the screen's centre (500, 250).
    UIRect* bar = ui.Element("bar", {0, 0}, {200, 20});
    bar->SetPivot({0, 0.5f});
    struct Case {
        std::string Name;
        float Rotation;
        Vector2 Pivot;
        std::vector<Vector2> Inside, Outside;
    };
    // Angles are in degrees and turn anticlockwise, and the pivot stays at (500, 250). In the
    // eighth turn {570, 320} lies on the bar's axis, about 99 from the pivot, while {600, 250} is
    // about 71 off the axis, far beyond half the thickness, 10.
    const std::vector<Case> cases{
        {"unturned, reaching right", 0, {0, 0.5f}, {{510, 250}, {690, 255}}, {{490, 250}, {500, 270}}},
        {"a quarter turn points it up", 90, {0, 0.5f}, {{500, 260}, {505, 440}}, {{600, 250}, {500, 240}}},
        {"a half turn points it left", 180, {0, 0.5f}, {{400, 250}, {310, 245}}, {{600, 250}}},
        {"turned about its right end", 90, {1, 0.5f}, {{500, 240}, {500, 60}}, {{500, 260}, {400, 250}}},
        {"an eighth turn", 45, {0, 0.5f}, {{570, 320}}, {{600, 250}, {500, 320}}},
        {"a negative turn points it down", -90, {0, 0.5f}, {{500, 60}}, {{500, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        bar->SetPivot(c.Pivot);
        bar->SetRotation(c.Rotation);
        for (Vector2 p : c.Inside) EXPECT_TRUE(bar->ContainsScreenPoint(p)) << p.x << "," << p.y;
        for (Vector2 p : c.Outside) EXPECT_FALSE(bar->ContainsScreenPoint(p)) << p.x << "," << p.y;
    }
    bar->SetPivot({0, 0.5f});
    bar->SetRotation(90);
    // For a turned element the screen rectangle is the upright box around it: 20 wide and 200
    // high.
    ExpectBox(bar->ScreenRect(), {490, 250}, {510, 450});
}

TEST(UIRect, ValuesThatAreNotFiniteAreRefusedAndHugeOnesClamped) {
    UIFixture ui;
    LogCapture log;
    UIRect* rect = ui.Element("e", {10, 20}, {30, 40});
    // One bad component refuses the whole call, so the good 0 is not taken either and y stays 20.
    rect->SetAnchoredPosition({NaN, 0});
    rect->SetSize({INF, 5});
    rect->SetPivot({0, -INF});
    rect->SetRotation(NaN);
    rect->SetScale({NaN, 1});
    rect->SetAnchors({NaN, 0}, {1, 1});
    EXPECT_EQ(rect->AnchoredPosition(), Vector2(10, 20));
    EXPECT_EQ(rect->Size(), Vector2(30, 40));
    EXPECT_EQ(rect->Pivot(), Vector2(0.5f, 0.5f));
    EXPECT_EQ(rect->Rotation(), 0);
    EXPECT_EQ(rect->Scale(), Vector2(1, 1));
    EXPECT_EQ(rect->AnchorMin(), Vector2(0.5f, 0.5f));

    rect->SetAnchoredPosition({1e30f, -1e30f});
    rect->SetSize({3e38f, 1e20f});
    rect->SetScale({1e30f, -1e30f});
    // The parts are clamped to 0..1, and a max below its min is raised to it: 0.2 becomes 0.7.
    rect->SetAnchors({-3, 0.7f}, {2, 0.2f});
    rect->SetRotation(1e9f);
    EXPECT_EQ(rect->AnchoredPosition(), Vector2(UIRect::MAX_EXTENT, -UIRect::MAX_EXTENT));
    EXPECT_EQ(rect->Size(), Vector2(UIRect::MAX_EXTENT, UIRect::MAX_EXTENT));
    EXPECT_EQ(rect->Scale(), Vector2(UIRect::MAX_SCALE, -UIRect::MAX_SCALE));
    EXPECT_EQ(rect->AnchorMin(), Vector2(0, 0.7f));
    EXPECT_EQ(rect->AnchorMax(), Vector2(1, 0.7f));  // the max never below the min
    EXPECT_LT(std::abs(rect->Rotation()), 360);
    EXPECT_TRUE(Finite(rect->ScreenRect()));
    EXPECT_TRUE(std::isfinite(rect->ScreenPosition().x));
}

TEST(UIRect, DeepHugeScalesGiveAnEmptyElementInsteadOfInfinities) {
    UIFixture ui;
    UIRect* parent = nullptr;
    // Nested scales multiply, so limits on single values are not enough; the last level must still
    // give finite corners and hit nothing.
    for (int i = 0; i < 20; ++i) {
        parent = ui.Element("level" + std::to_string(i), {UIRect::MAX_EXTENT, 0}, {UIRect::MAX_EXTENT, 10}, parent);
        parent->SetScale({UIRect::MAX_SCALE, UIRect::MAX_SCALE});
    }
    UIBox box = parent->ScreenRect();
    EXPECT_TRUE(Finite(box));
    EXPECT_FALSE(parent->ContainsScreenPoint({500, 250}));
    EXPECT_FALSE(parent->ContainsScreenPoint({INF, NaN}));
    // A zero scale flattens the element: nothing hits it.
    UIRect* flat = ui.Element("flat", {0, 0}, {100, 100});
    // A scale of 0 cannot be undone by division, so a screen point has no place in the element and
    // counts as outside.
    flat->SetScale({0, 1});
    EXPECT_FALSE(flat->ContainsScreenPoint({500, 250}));
    EXPECT_TRUE(Finite(flat->ScreenRect()));
}

TEST(UIRect, CanvasRefusesBadScaleFactorsAndScreenSizes) {
    UIFixture ui({800, 600}, 2);
    LogCapture log;
    for (float bad : {NaN, INF, 0.0f, -1.0f}) ui.canvas->SetScaleFactor(bad);
    EXPECT_EQ(ui.canvas->ScaleFactor(), 2);
    ui.canvas->SetScaleFactor(1e9f);
    EXPECT_EQ(ui.canvas->ScaleFactor(), Canvas::MAX_SCALE_FACTOR);
    ui.canvas->SetScaleFactor(1e-9f);
    EXPECT_EQ(ui.canvas->ScaleFactor(), Canvas::MIN_SCALE_FACTOR);
    ui.canvas->SetScreenSize({NaN, 5});
    EXPECT_EQ(ui.canvas->ScreenSize(), Vector2(800, 600));
    // Finite sizes are clamped on each axis, so -5 becomes 0; the NaN above refused both axes and
    // left 800 x 600.
    ui.canvas->SetScreenSize({-5, 1e12f});
    EXPECT_EQ(ui.canvas->ScreenSize(), Vector2(0, Canvas::MAX_SCREEN_SIDE));
    UIRect* rect = ui.Element("e", {0, 0}, {UIRect::MAX_EXTENT, UIRect::MAX_EXTENT});
    EXPECT_TRUE(Finite(rect->ScreenRect()));
}

TEST(UIRect, ScreenPositionCanBeSetThroughTurnedAndScaledParents) {
    UIFixture ui({1000, 500}, 2);
    UIRect* panel = ui.Element("panel", {30, -20}, {200, 100});
    panel->SetRotation(30);
    panel->SetScale({1.5f, 0.5f});
    UIRect* knob = ui.Element("knob", {0, 0}, {10, 10}, panel);
    knob->SetAnchors({0.2f, 0.8f}, {0.2f, 0.8f});
    knob->SetPivot({0, 1});
    for (Vector2 target : {Vector2(123, 456), Vector2(-50, 20), Vector2(999, 0)}) {
        // The target has to be carried back through the panel's turn and uneven scale and the
        // canvas factor 2 into an anchored position; the looser tolerance allows for the rounding
        // on the way there and back.
        knob->SetScreenPosition(target);
        EXPECT_NEAR(knob->ScreenPosition().x, target.x, 1e-2f);
        EXPECT_NEAR(knob->ScreenPosition().y, target.y, 1e-2f);
    }
    LogCapture log;
    // The call writes the anchored position, so that is what a refused target must leave
    // unchanged.
    Vector2 before = knob->AnchoredPosition();
    knob->SetScreenPosition({NaN, 3});
    EXPECT_EQ(knob->AnchoredPosition(), before);
}

TEST(UIRect, SiblingOrderFollowsCreationMovesAndReparenting) {
    UIFixture ui;
    UIRect* panel = ui.Element("panel", {0, 0}, {100, 100});
    ui.Element("a", {0, 0}, {1, 1}, panel);
    UIRect* b = ui.Element("b", {0, 0}, {1, 1}, panel);
    UIRect* c = ui.Element("c", {0, 0}, {1, 1}, panel);
    // Lists the names from first to last, which is from back to front.
    auto order = [&] {
        std::string names;
        for (UIRect* r : panel->ChildElements()) names += r->Owner().Name();
        return names;
    };
    EXPECT_EQ(order(), "abc");
    c->MoveToFirst();
    EXPECT_EQ(order(), "cab");
    b->MoveToFirst();
    EXPECT_EQ(order(), "bca");
    b->MoveToLast();
    EXPECT_EQ(order(), "cab");
    EXPECT_EQ(c->SiblingIndex(), 0u);
    EXPECT_EQ(b->SiblingIndex(), 2u);
    // A new child joins at the end, whatever moves came before.
    ui.Element("d", {0, 0}, {1, 1}, panel);
    EXPECT_EQ(order(), "cabd");
    // An element moved away and back comes back last.
    c->GetTransform().SetParent(&ui.canvas->GetTransform());
    EXPECT_EQ(order(), "abd");
    c->GetTransform().SetParent(&panel->GetTransform());
    EXPECT_EQ(order(), "abdc");
    // A child without a rectangle is not an element.
    ui.client.GetScene().CreateObject("plain", &panel->GetTransform());
    EXPECT_EQ(order(), "abdc");
}

}  // namespace
