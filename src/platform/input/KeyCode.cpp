/*
 * Converts keys to names and back through a table made from the same list as the enum, so entry i
 * names enum value i.
 */
#include "platform/input/KeyCode.h"

#include <array>

namespace {
constexpr std::array<std::string_view, KEY_CODE_COUNT> NAMES = {
#define ZF_KEY_CODE_NAME(name) #name,
    ZF_KEY_CODES(ZF_KEY_CODE_NAME)
#undef ZF_KEY_CODE_NAME
};
}  // namespace

std::string_view KeyCodeName(KeyCode key) {
    auto index = KeyIndex(key);
    return index ? NAMES[*index] : std::string_view();
}

// The match is exact, including case: "space" finds nothing.
std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
    for (size_t i = 0; i < NAMES.size(); ++i)
        if (NAMES[i] == name) return static_cast<KeyCode>(i);
    return std::nullopt;
}
