/*
 * Plays named clips on a small banner and checks the values they set, the end notice and the
 * refusal of bad input. A clip has a length and tracks, each pairing a target path and a property
 * with a curve over time. The fixture adds two clips and collects the names of ended ones in a
 * list, and the tests move time on by running the client.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "UIFixture.h"
#include "platform/engine/Log.h"
#include "platform/ui/UIAnimation.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIText.h"

namespace {

// A banner with a title: "Show" fades the banner in over 0.5 s and slides the title up.
class UIAnimationTest : public ::testing::Test {
protected:
    // An empty track path means the element that holds the animation, and "Title" its child of
    // that name, which is why the title is created under the banner.
    void SetUp() override {
        banner = ui.Element("Banner", {0, 0}, {300, 60});
        image = banner->Owner().Add<UIImage>();
        title = ui.Element("Title", {0, 0}, {200, 30}, banner);
        text = title->Owner().Add<UIText>();
        animation = banner->Owner().Add<UIAnimation>();
        ASSERT_TRUE(animation->AddClip({"Show",
                                        0.5f,
                                        {{"", UIAnimatedProperty::Alpha, Curve::Linear(0, 0, 0.5f, 1)},
                                         {"Title", UIAnimatedProperty::PositionY, Curve::Linear(0, -20, 0.5f, 0)},
                                         {"Title", UIAnimatedProperty::Alpha, Curve::Linear(0, 0, 0.5f, 1)}}}));
        // Doubles the width and turns the banner by 90 within a quarter of a second; neither
        // property is touched by "Show".
        ASSERT_TRUE(animation->AddClip({"Pop",
                                        0.25f,
                                        {{"", UIAnimatedProperty::ScaleX, Curve::Linear(0, 1, 0.25f, 2)},
                                         {"", UIAnimatedProperty::Rotation, Curve::Linear(0, 0, 0.25f, 90)}}}));
        finished = animation->EventFinished.Subscribe([&](const std::string& name) { ends.push_back(name); });
        ui.client.Step();  // the animation begins
    }
    // Declared first, so it is destroyed last: the subscription and the list it writes to go
    // before the client does. The raw pointers below are not owned here.
    UIFixture ui;
    UIRect* banner = nullptr;
    UIRect* title = nullptr;
    UIImage* image = nullptr;
    UIText* text = nullptr;
    UIAnimation* animation = nullptr;
    std::vector<std::string> ends;
    Subscription finished;
};

TEST_F(UIAnimationTest, APlayedClipSetsItsTracksEachFrameAndTellsItsEndOnce) {
    ASSERT_TRUE(animation->Play());  // the first clip
    // Play applies the values at time zero itself, before any frame has run.
    EXPECT_EQ(image->Alpha(), 0);
    EXPECT_EQ(title->AnchoredPosition().y, -20);
    ui.client.Run(0.25);
    // Halfway through, alpha is 0.5 and the title is at -20 + 20 * 0.5 = -10. The tolerances, 0.05
    // and 1.0, both allow 0.025 s of drift from whole frames.
    EXPECT_NEAR(image->Alpha(), 0.5f, 0.05f);
    EXPECT_NEAR(text->Alpha(), 0.5f, 0.05f);
    EXPECT_NEAR(title->AnchoredPosition().y, -10, 1.0f);
    EXPECT_TRUE(ends.empty());
    // Passes the end at 0.55 s; the last values must be exact, not merely near.
    ui.client.Run(0.3);
    EXPECT_EQ(image->Alpha(), 1);
    EXPECT_EQ(title->AnchoredPosition().y, 0);
    EXPECT_FALSE(animation->IsPlaying());
    // Extra time after the end, to show that the notice is not repeated.
    ui.client.Run(0.5);
    EXPECT_EQ(ends, (std::vector<std::string>{"Show"}));

    ASSERT_TRUE(animation->Play("Pop"));
    ui.client.Run(0.3);
    EXPECT_EQ(banner->Scale(), Vector2(2, 1));
    EXPECT_EQ(banner->Rotation(), 90);
    EXPECT_EQ(ends, (std::vector<std::string>{"Show", "Pop"}));
}

TEST_F(UIAnimationTest, AnEndListenerMayPlayAgainAndSwitchingOffStopsWithoutTheNotice) {
    int replays = 0;
    auto again = animation->EventFinished.Subscribe([&](const std::string& name) {
        // Replays only after the first end. Without the counter each end would start the clip
        // again and the list would keep growing.
        if (name == "Pop" && replays++ == 0) animation->Play("Pop");
    });
    animation->Play("Pop");
    // Long enough for two runs of 0.25 s with some frames to spare.
    ui.client.Run(0.6);
    EXPECT_EQ(ends, (std::vector<std::string>{"Pop", "Pop"}));
    animation->Play("Show");
    ui.client.Step();
    banner->Owner().SetActive(false);
    EXPECT_FALSE(animation->IsPlaying());
    LogCapture log;
    EXPECT_FALSE(animation->Play("Show"));
    banner->Owner().SetActive(true);
    // Twice the length of "Show", so a clip that resumed on switching on would have added a third
    // end by now.
    ui.client.Run(1);
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(UIAnimationTest, BadClipsAndNamesAreRefused) {
    LogCapture log;
    EXPECT_FALSE(animation->Play("Missing"));
    // NaN needs its own case because it compares false with everything, so a plain "less than
    // zero" check would let it in.
    EXPECT_FALSE(animation->AddClip({"Bad", std::numeric_limits<float>::quiet_NaN(), {}}));
    EXPECT_FALSE(animation->AddClip({"Bad", -1, {}}));
    EXPECT_FALSE(animation->AddClip({"Bad", std::numeric_limits<float>::infinity(), {}}));
    EXPECT_EQ(animation->FindClip("Bad"), nullptr);
    // A zero-length clip sets its values and ends at the next frame; a track on a missing child is skipped.
    ASSERT_TRUE(animation->AddClip({"Snap", 0, {{"Nobody", UIAnimatedProperty::Alpha, Curve::Constant(0)},
                                                {"", UIAnimatedProperty::PositionX, Curve::Constant(42)}}}));
    EXPECT_TRUE(animation->Play("Snap"));
    // Already set by Play, as no step has run since.
    EXPECT_EQ(banner->AnchoredPosition().x, 42);
    // Replacing the playing clip keeps it playing under its name.
    ASSERT_TRUE(animation->AddClip({"Snap", 0, {}}));
    EXPECT_EQ(animation->PlayingClip(), "Snap");
    ui.client.Step();
    // One notice only, although the clip was replaced while playing.
    EXPECT_EQ(ends, (std::vector<std::string>{"Snap"}));
}

}  // namespace
