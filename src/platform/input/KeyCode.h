#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Every key the game can ask for, once, in order: the enum and the names come from this list.
#define ZF_KEY_CODES(X)                                                                                                \
    X(None)                                                                                                            \
    X(A) X(B) X(C) X(D) X(E) X(F) X(G) X(H) X(I) X(J) X(K) X(L) X(M) X(N) X(O) X(P) X(Q) X(R) X(S) X(T) X(U) X(V)     \
    X(W) X(X) X(Y) X(Z)                                                                                                \
    X(Alpha0) X(Alpha1) X(Alpha2) X(Alpha3) X(Alpha4) X(Alpha5) X(Alpha6) X(Alpha7) X(Alpha8) X(Alpha9)                \
    X(Keypad0) X(Keypad1) X(Keypad2) X(Keypad3) X(Keypad4) X(Keypad5) X(Keypad6) X(Keypad7) X(Keypad8) X(Keypad9)     \
    X(KeypadEnter) X(KeypadPlus) X(KeypadMinus)                                                                        \
    X(Space) X(Return) X(Escape) X(Tab) X(Backspace) X(Delete) X(Insert) X(Home) X(End) X(PageUp) X(PageDown)          \
    X(CapsLock) X(LeftShift) X(RightShift) X(LeftControl) X(RightControl) X(LeftAlt) X(RightAlt)                       \
    X(UpArrow) X(DownArrow) X(LeftArrow) X(RightArrow)                                                                 \
    X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12)                                         \
    X(Minus) X(Equals) X(LeftBracket) X(RightBracket) X(Semicolon) X(Quote) X(Comma) X(Period) X(Slash) X(Backslash)   \
    X(BackQuote)                                                                                                       \
    X(Mouse0) X(Mouse1) X(Mouse2) X(Mouse3) X(Mouse4)

enum class KeyCode {
#define ZF_KEY_CODE_ENUM(name) name,
    ZF_KEY_CODES(ZF_KEY_CODE_ENUM)
#undef ZF_KEY_CODE_ENUM
};

inline constexpr size_t KEY_CODE_COUNT = static_cast<size_t>(KeyCode::Mouse4) + 1;
// Mouse button i is also the key Mouse0 + i.
inline constexpr int MOUSE_BUTTON_COUNT = static_cast<int>(KeyCode::Mouse4) - static_cast<int>(KeyCode::Mouse0) + 1;

// The key's index in per-key tables, or nothing for a value outside the enum.
inline constexpr std::optional<size_t> KeyIndex(KeyCode key) {
    auto index = static_cast<size_t>(key);
    if (index >= KEY_CODE_COUNT) return std::nullopt;
    return index;
}

// "Space", "Alpha1", "Mouse0"; "" for a value outside the enum.
std::string_view KeyCodeName(KeyCode key);
// The key of a name as KeyCodeName writes it (key bindings in data files and preferences).
std::optional<KeyCode> KeyCodeFromName(std::string_view name);
