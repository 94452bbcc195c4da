/*
 * Pins down what an image stores when its fill, colour and alpha are set out of range, and how a
 * text cuts its content into coloured runs. The image test writes through a setter and reads the
 * same value back. The text test changes one property at a time on the same component, so each
 * step builds on the earlier ones.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "UIFixture.h"
#include "platform/engine/Log.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIText.h"

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(UIImage, FillAmountsAndColoursStayInsideZeroToOne) {
    UIFixture ui;
    auto* image = ui.Element("bar", {0, 0}, {100, 10})->Owner().Add<UIImage>();
    struct Case {
        float Set, Expected;
    };
    const std::vector<Case> fills{{0.25f, 0.25f}, {-1, 0}, {1.5f, 1}, {INF, 1}, {-INF, 0}, {0, 0}, {1, 1}};
    for (const Case& c : fills) {
        image->SetFillAmount(c.Set);
        EXPECT_EQ(image->FillAmount(), c.Expected) << c.Set;
    }
    LogCapture log;
    image->SetFillAmount(0.5f);
    // NaN leaves the fill at 0.5, while in a colour channel or the alpha it becomes 0.
    image->SetFillAmount(NaN);
    EXPECT_EQ(image->FillAmount(), 0.5f);
    image->SetColor({2, -1, NaN, 0.5f});
    EXPECT_EQ(image->Color(), (UIColor{1, 0, 0, 0.5f}));
    image->SetAlpha(7);
    EXPECT_EQ(image->Alpha(), 1);
    image->SetAlpha(NaN);
    EXPECT_EQ(image->Alpha(), 0);
}

TEST(UIText, RunsFollowTheContentTheColourAndTheRichTextSwitch) {
    UIFixture ui;
    auto* text = ui.Element("feed", {0, 0}, {300, 30})->Owner().Add<UIText>();
    const UIColor orange = *UIColor::FromHex("#FFCC42");
    text->SetContent("<color=#FFCC42>Anna</color>:  hi");
    EXPECT_EQ(text->ShownText(), "Anna:  hi");
    text->SetColor({0, 0, 0, 1});
    // The tag's colour wins, so the new base colour reaches only the untagged run.
    EXPECT_EQ(text->Runs(), (std::vector<UITextRun>{{"Anna", orange}, {":  hi", {0, 0, 0, 1}}}));
    text->SetAlpha(0.5f);
    EXPECT_EQ(text->Runs().back().Color.A, 0.5f);
    text->SetRichText(false);
    EXPECT_EQ(text->ShownText(), "<color=#FFCC42>Anna</color>:  hi");
    text->SetContent("");
    EXPECT_TRUE(text->Runs().empty());
}

}  // namespace
