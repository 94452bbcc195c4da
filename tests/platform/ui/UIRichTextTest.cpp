/*
 * Parses text with colour tags into runs of one colour each and reads hex colours. A tag counts
 * only when it is well formed and closed; whatever does not count stays in the text as typed. The
 * expected runs are compared in order, text and colour together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/UIRichText.h"

namespace {

const UIColor WHITE{1, 1, 1, 1};
const UIColor ORANGE = *UIColor::FromHex("#FFCC42");
const UIColor BLUE = *UIColor::FromHex("#43B5FF");

TEST(UIRichText, ColourTagsBecomeRunsAndMalformedTagsStayText) {
    struct Case {
        std::string Name;
        std::string Text;
        std::vector<UITextRun> Runs;
    };
    // A close tag pairs with the nearest open one and the colour goes back to the outer tag, so c
    // is ORANGE again in the nested case. Neighbouring plain text and rejected tags form one run,
    // empty parts give none, and the alpha digits 80 are 128 of 255.
    const std::vector<Case> cases{
        {"plain", "hello", {{"hello", WHITE}}},
        {"empty", "", {}},
        {"feed line", "<color=#FFCC42>Anna</color>:  hi", {{"Anna", ORANGE}, {":  hi", WHITE}}},
        {"two names", "<color=#FFCC42>A</color> x <color=#43B5FF>B</color>",
         {{"A", ORANGE}, {" x ", WHITE}, {"B", BLUE}}},
        {"nested", "<color=#FFCC42>a<color=#43B5FF>b</color>c</color>", {{"a", ORANGE}, {"b", BLUE}, {"c", ORANGE}}},
        {"alpha digits", "<color=#FF000080>r</color>", {{"r", {1, 0, 0, 128.0f / 255}}}},
        {"lower case hex", "<color=#ffcc42>a</color>", {{"a", ORANGE}}},
        {"empty coloured part", "<color=#FFCC42></color>x", {{"x", WHITE}}},
        {"bad digits", "<color=#GGCC42>a</color>", {{"<color=#GGCC42>a</color>", WHITE}}},
        {"short hex", "<color=#FFF>a</color>", {{"<color=#FFF>a</color>", WHITE}}},
        {"named colour is not a tag", "<color=red>a</color>", {{"<color=red>a</color>", WHITE}}},
        {"unclosed tag", "<color=#FFCC42>a", {{"<color=#FFCC42>a", WHITE}}},
        {"stray close", "a</color>b", {{"a</color>b", WHITE}}},
        {"open without >", "<color=#FFCC42 a", {{"<color=#FFCC42 a", WHITE}}},
        {"one open, two closes", "<color=#FFCC42>a</color>b</color>", {{"a", ORANGE}, {"b</color>", WHITE}}},
        {"a name that carries a close tag", "<color=#FFCC42>x</color>y</color></color>",
         {{"x", ORANGE}, {"y</color></color>", WHITE}}},
        {"lone angle brackets", "a < b > c", {{"a < b > c", WHITE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(UIRichText::Parse(c.Text, WHITE), c.Runs);
    }
}

TEST(UIRichText, HexColoursReadOnlyTheirTwoForms) {
    EXPECT_EQ(UIColor::FromHex("#000000"), (UIColor{0, 0, 0, 1}));
    EXPECT_EQ(UIColor::FromHex("#FFFFFF00"), (UIColor{1, 1, 1, 0}));
    // Six or eight digits after the # are the two forms, so 5, 7 and 9 digits fail as well as a
    // missing # or a bad digit.
    for (const char* bad : {"", "#", "FFCC42", "#FFCC4", "#FFCC420", "#FFCC42FFF", "#FFCC4Z"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(UIColor::FromHex(bad));
    }
}

}  // namespace
