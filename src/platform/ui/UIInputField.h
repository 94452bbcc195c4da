#pragma once

#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/ui/PointerReceiver.h"

// A one-line text the player types. Text is UTF-8; bytes that are not
// valid UTF-8 become U+FFFD and control characters are dropped. The
// character limit counts 16-bit units (a character beyond U+FFFF counts 2)
// and never splits a character; 0 means no limit.
class UIInputField : public Component, public PointerReceiver {
public:
    const std::string& Text() const { return text_; }
    // Raises EventChanged when the text, once cleaned and cut to the limit, differs.
    void SetText(std::string_view text);
    int CharacterLimit() const { return characterLimit_; }
    // A negative limit is read as 0; the text is cut to a new limit at once.
    void SetCharacterLimit(int limit);
    bool Interactable = true;
    bool IsFocused() const { return focused_; }
    void Focus();
    void Unfocus() { focused_ = false; }

    // Typing, while focused and interactable: adds at the end, up to the limit.
    void Type(std::string_view typed);
    // Removes the last character.
    void DeleteBack();
    // Ends the editing: unfocuses and raises EventSubmit with the text.
    void Submit();

    Event<const std::string&> EventChanged;
    Event<const std::string&> EventSubmit;

    // 16-bit units of a UTF-8 text.
    static size_t Utf16Length(std::string_view text);

    void OnCreate() override;
    void OnDeactivate() override;
    void OnPointerDown(const PointerEvent&) override;

private:
    void Change(std::string text);

    std::string text_;
    int characterLimit_ = 0;
    bool focused_ = false;
};
