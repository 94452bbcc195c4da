/*
 * Drives one input field by tap, typing and direct setting, and compares its text with the notices
 * it sends. The fixture class builds the field and records the texts from the change and submit
 * events in two lists. Direct setting works without focus; typing takes effect only while the
 * field has focus.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UIFixture.h"
#include "platform/ui/UIInputField.h"

namespace {

class UIInputFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        field = ui.Element("field", {0, 0}, {200, 40}, nullptr, false)->Owner().Add<UIInputField>();
        changed = field->EventChanged.Subscribe([&](const std::string& t) { changes.push_back(t); });
        submitted = field->EventSubmit.Subscribe([&](const std::string& t) { submits.push_back(t); });
    }
    UIFixture ui;
    UIInputField* field = nullptr;
    std::vector<std::string> changes, submits;
    // Destroyed before the lists and the UI above, in reverse order of declaration, so the
    // listeners go before the lists they write to.
    Subscription changed, submitted;
};

TEST_F(UIInputFieldTest, TextIsCleanedAndCutToTheLimitWithoutSplittingCharacters) {
    struct Case {
        std::string Name;
        int Limit;
        std::string Text;
        std::string Kept;
    };
    // The limit counts UTF-16 units: with limit 3, "a" takes 1 and the first character past U+FFFF
    // takes 2, so the second no longer fits. Bad bytes are replaced one for one, so three
    // surrogate bytes give three U+FFFD.
    const std::vector<Case> cases{
        {"no limit", 0, "Player123456", "Player123456"},
        {"cut to four", 4, "Player", "Play"},
        {"accented letters count one each", 3, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"a character past U+FFFF counts two", 3, "a\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},
        {"it is not split in half", 2, "a\xF0\x9F\x98\x80", "a"},
        {"control characters are dropped", 0, "a\nb\tc\x7F" "d", "abcd"},
        {"a NUL is dropped", 0, std::string("a\0b", 3), "ab"},
        {"a stray byte becomes U+FFFD", 0, "a\xFFz", "a\xEF\xBF\xBDz"},
        {"a cut-off sequence becomes U+FFFD", 0, "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong form becomes U+FFFD", 0, "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate becomes U+FFFD", 0, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a negative limit is no limit", -5, "long text", "long text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both are reset first, since the field is shared and setting a limit also cuts the text
        // already there.
        field->SetCharacterLimit(0);
        field->SetText("");
        field->SetCharacterLimit(c.Limit);
        field->SetText(c.Text);
        EXPECT_EQ(field->Text(), c.Kept);
    }
    EXPECT_EQ(UIInputField::Utf16Length("a\xF0\x9F\x98\x80\xC3\xA9"), 4u);
}

TEST_F(UIInputFieldTest, TypingNeedsFocusFromAPointerAndTellsEachChangeOnce) {
    ui.Tap(0, {500, 250});
    EXPECT_TRUE(field->IsFocused());
    field->SetCharacterLimit(5);
    field->Type("ab");
    field->Type("\xC3\xA9");
    // The text holds 3 units of 5 here, the accented letter being one.
    field->Type("cdef");  // only two fit
    field->Type("g");     // nothing fits: no change
    EXPECT_EQ(field->Text(), "ab\xC3\xA9" "cd");
    field->DeleteBack();
    field->DeleteBack();
    field->DeleteBack();  // the two-byte letter goes whole
    EXPECT_EQ(field->Text(), "ab");
    // Four Type and three DeleteBack calls give six notices, because the refused one gives none.
    EXPECT_EQ(changes, (std::vector<std::string>{"ab", "ab\xC3\xA9", "ab\xC3\xA9" "cd", "ab\xC3\xA9" "c", "ab\xC3\xA9", "ab"}));
    field->SetText("ab");
    EXPECT_EQ(changes.size(), 6u);
    field->Submit();
    EXPECT_FALSE(field->IsFocused());
    field->Type("x");
    EXPECT_EQ(field->Text(), "ab");
    EXPECT_EQ(submits, (std::vector<std::string>{"ab"}));
    field->SetCharacterLimit(1);
    EXPECT_EQ(field->Text(), "a");
    field->Focus();
    field->Owner().SetActive(false);
    EXPECT_FALSE(field->IsFocused());
}

TEST_F(UIInputFieldTest, AChangeListenerThatEditsTheFieldSeesEachValueInTurn) {
    auto clearing = field->EventChanged.Subscribe([&](const std::string& t) {
        if (t == "bad") field->SetText("");
    });
    // The edit made inside the notice must be told after "bad", not before it or in its place.
    field->SetText("bad");
    EXPECT_EQ(field->Text(), "");
    EXPECT_EQ(changes, (std::vector<std::string>{"bad", ""}));
}

}  // namespace
