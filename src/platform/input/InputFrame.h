#pragma once

#include <array>
#include <bitset>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/input/KeyCode.h"
#include "platform/input/Touch.h"

// The raw input of one frame, as a provider reports it.
struct InputFrame {
    std::bitset<KEY_CODE_COUNT> Keys;
    std::array<bool, MOUSE_BUTTON_COUNT> MouseButtons{};
    // Screen pixels.
    Vector2 MousePosition{0, 0};
    // "Mouse X", "Mouse Y": the mouse's movement this frame.
    std::map<std::string, float, std::less<>> Axes;
    std::vector<Touch> Touches;

    void SetKey(KeyCode key, bool held) {
        if (auto index = KeyIndex(key)) Keys.set(*index, held);
    }
    bool Key(KeyCode key) const {
        auto index = KeyIndex(key);
        return index && Keys.test(*index);
    }
};
