/*
 * Reports scripted input from two stores: held_, which lasts until changed, and taps_, which is
 * used up by one Poll.
 */
#include "platform/input/ScriptedInputProvider.h"

#include <fmt/format.h>

#include <stdexcept>

void ScriptedInputProvider::Press(KeyCode key) { held_.SetKey(key, true); }

void ScriptedInputProvider::Release(KeyCode key) { held_.SetKey(key, false); }

void ScriptedInputProvider::Tap(KeyCode key) {
    // A value outside the enum is ignored. Several taps of a key before one poll count as one.
    if (auto index = KeyIndex(key)) taps_.set(*index);
}

void ScriptedInputProvider::SetMouseButton(int button, bool held) {
    if (button < 0 || button >= MOUSE_BUTTON_COUNT)
        throw std::out_of_range(fmt::format("ScriptedInputProvider::SetMouseButton - button {} is not 0..{}", button,
                                            MOUSE_BUTTON_COUNT - 1));
    held_.MouseButtons[static_cast<size_t>(button)] = held;
}

void ScriptedInputProvider::SetAxis(std::string name, float value) { held_.Axes[std::move(name)] = value; }

void ScriptedInputProvider::SetMousePosition(Vector2 position) { held_.MousePosition = position; }

void ScriptedInputProvider::SetTouches(std::vector<Touch> touches) { held_.Touches = std::move(touches); }

void ScriptedInputProvider::ReleaseAll() {
    held_ = InputFrame{};
    taps_.reset();
}

void ScriptedInputProvider::Poll(InputFrame& frame) {
    frame = held_;
    // Added to the copy, not to held_, so the end of a tap does not release a pressed key. Tapping
    // a key already held changes nothing in the frame.
    frame.Keys |= taps_;
    taps_.reset();
}
