/*
 * Edits a line of UTF-8 text while keeping it clean, within its limit and made of whole
 * characters. SetText, SetCharacterLimit and Type pass their text through Clean, which decodes it
 * character by character; DeleteBack cuts at a character start. They all end in Change, the one
 * place that stores the text and raises EventChanged.
 */
#include "platform/ui/UIInputField.h"

#include <cstdint>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIRect.h"

namespace {

// The code points of a UTF-8 text with each character's bytes; bad bytes read as U+FFFD.
struct Character {
    uint32_t CodePoint;
    // A view into the decoded text or REPLACEMENT, so the source text must outlive the decoded
    // list.
    std::string_view Bytes;
};

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

std::vector<Character> Decode(std::string_view text) {
    std::vector<Character> out;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start a
        // character, such as a stray continuation byte.
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        uint32_t code = length == 1 ? lead : length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        static constexpr uint32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (code < SMALLEST[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)) valid = false;
        if (!valid) {
            out.push_back({0xFFFD, REPLACEMENT});
            // Skips one byte, not the claimed length, so a good character after a broken lead is
            // still read. A cut-off E2 82 gives two replacements.
            ++i;
            continue;
        }
        out.push_back({code, text.substr(i, length)});
        i += length;
    }
    return out;
}

bool IsControl(uint32_t code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

// The cleaned text, cut to `limit` 16-bit units (0: no limit).
std::string Clean(std::string_view text, int limit) {
    std::string out;
    size_t units = 0;
    for (const Character& c : Decode(text)) {
        if (IsControl(c.CodePoint)) continue;
        const size_t width = c.CodePoint > 0xFFFF ? 2 : 1;
        // Stops at the first character that does not fit: with limit 3, two letters and a
        // character beyond U+FFFF keep just the letters, since 2 + 2 > 3.
        if (limit > 0 && units + width > static_cast<size_t>(limit)) break;
        units += width;
        out += c.Bytes;
    }
    return out;
}

}  // namespace

size_t UIInputField::Utf16Length(std::string_view text) {
    size_t units = 0;
    for (const Character& c : Decode(text)) units += c.CodePoint > 0xFFFF ? 2 : 1;
    return units;
}

void UIInputField::OnCreate() {
    if (UIRect* rect = Get<UIRect>())
        rect->TakesPointers = true;
    else
        Log::Warning("UIInputField::OnCreate - {} has no UIRect, so no pointer reaches it", Owner().Name());
}

void UIInputField::OnDeactivate() { focused_ = false; }

void UIInputField::OnPointerDown(const PointerEvent&) { Focus(); }

void UIInputField::Focus() {
    if (Interactable) focused_ = true;
}

void UIInputField::Change(std::string text) {
    // Equal text raises nothing, so a listener that sets the same text again does not loop.
    if (text == text_) return;
    text_ = std::move(text);
    std::string changed = text_;  // a listener may change the field again
    EventChanged.Raise(changed);
}

void UIInputField::SetText(std::string_view text) { Change(Clean(text, characterLimit_)); }

void UIInputField::SetCharacterLimit(int limit) {
    characterLimit_ = limit < 0 ? 0 : limit;
    Change(Clean(text_, characterLimit_));
}

void UIInputField::Type(std::string_view typed) {
    if (!focused_ || !Interactable) return;
    std::string text = text_;
    text += typed;
    Change(Clean(text, characterLimit_));
}

void UIInputField::DeleteBack() {
    if (!focused_ || !Interactable || text_.empty()) return;
    // Steps back over continuation bytes to the last character's first byte; the stored text is
    // valid UTF-8, so one is there.
    size_t end = text_.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
    Change(text_.substr(0, end));
}

void UIInputField::Submit() {
    // Unfocuses before the event, so a listener can call Focus and keep the field focused.
    focused_ = false;
    std::string text = text_;  // a listener may change the field
    EventSubmit.Raise(text);
}
