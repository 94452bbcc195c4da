/*
 * Polls a provider once a frame and answers queries from the stored result. SetProvider registers
 * Poll with the current runtime; Poll cleans the frame, compares it with the keys held before and
 * stores both. The queries read that per-client state and do not reach the provider themselves.
 */
#include "platform/input/Input.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Event.h"
#include "platform/engine/Runtime.h"

namespace {

using KeySet = std::bitset<KEY_CODE_COUNT>;

struct InputState {
    std::shared_ptr<InputProvider> Provider;
    InputFrame Frame;
    // Keys and mouse buttons together, mouse button i as Mouse0 + i.
    KeySet Held;
    // Down and Up hold the changes of the latest poll, worked out from two successive Held sets.
    KeySet Down;
    KeySet Up;
    // Last: it refers to this state, so it ends before the rest goes.
    Subscription Polling;
};

PerClient<InputState> input;

// Turns infinities as well as NaN into 0.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }
Vector2 Finite(Vector2 value) { return Vector2(Finite(value.x), Finite(value.y)); }

void Poll(InputState& state) {
    if (!state.Provider) return;
    // Filled apart from the stored state, which is replaced only after Poll has returned.
    InputFrame frame;
    // A provider that throws leaves last frame's state in place (the runtime logs it).
    state.Provider->Poll(frame);

    // Mouse buttons are merged into the keys and then copied back, so both views agree whichever
    // one the provider filled. Key Mouse1 alone also sets MouseButtons[1].
    KeySet held = frame.Keys;
    for (int i = 0; i < MOUSE_BUTTON_COUNT; ++i)
        if (frame.MouseButtons[static_cast<size_t>(i)]) held.set(static_cast<size_t>(KeyCode::Mouse0) + static_cast<size_t>(i));
    for (int i = 0; i < MOUSE_BUTTON_COUNT; ++i)
        frame.MouseButtons[static_cast<size_t>(i)] = held.test(static_cast<size_t>(KeyCode::Mouse0) + static_cast<size_t>(i));
    // A platform's stray NaN never reaches aiming or the UI.
    frame.MousePosition = Finite(frame.MousePosition);
    for (auto& [name, value] : frame.Axes) value = Finite(value);
    for (auto& touch : frame.Touches) {
        touch.Position = Finite(touch.Position);
        touch.DeltaPosition = Finite(touch.DeltaPosition);
    }

    // Both need the previous Held, so it is overwritten afterwards. With A and B held before and B
    // and C now, Down is C and Up is A.
    state.Down = held & ~state.Held;
    state.Up = state.Held & ~held;
    state.Held = held;
    state.Frame = std::move(frame);
}

bool Test(const KeySet& keys, KeyCode key) {
    auto index = KeyIndex(key);
    return index && keys.test(*index);
}

bool TestButton(const KeySet& keys, int button) {
    // Without this check, a button beyond the range could test a bit outside the set.
    if (button < 0 || button >= MOUSE_BUTTON_COUNT) return false;
    return keys.test(static_cast<size_t>(KeyCode::Mouse0) + static_cast<size_t>(button));
}

}  // namespace

void Input::SetProvider(std::shared_ptr<InputProvider> provider) {
    InputState& state = *input;
    if (!provider) {
        // A fresh state drops the provider, the held keys and the polling subscription together.
        state = InputState{};
        return;
    }
    state.Provider = std::move(provider);
    // Replacing a provider keeps the existing subscription, so a frame is not polled twice. The
    // keys held so far stay too, and the next poll compares against them.
    if (!state.Polling.Active()) {
        // The system keeps this address, so the state must not move while Polling is active.
        InputState* polled = &state;
        state.Polling = Runtime::Current().AddSystem(FramePhase::FrameStart, [polled] { Poll(*polled); });
    }
}

std::shared_ptr<InputProvider> Input::Provider() { return input->Provider; }

bool Input::GetKey(KeyCode key) { return Test(input->Held, key); }
bool Input::GetKeyDown(KeyCode key) { return Test(input->Down, key); }
bool Input::GetKeyUp(KeyCode key) { return Test(input->Up, key); }

bool Input::GetMouseButton(int button) { return TestButton(input->Held, button); }
bool Input::GetMouseButtonDown(int button) { return TestButton(input->Down, button); }
bool Input::GetMouseButtonUp(int button) { return TestButton(input->Up, button); }

float Input::GetAxis(std::string_view name) {
    const auto& axes = input->Frame.Axes;
    auto found = axes.find(name);
    // An unknown axis is not inserted into the map.
    return found == axes.end() ? 0.0f : found->second;
}

Vector2 Input::MousePosition() { return input->Frame.MousePosition; }

int Input::TouchCount() { return static_cast<int>(input->Frame.Touches.size()); }

// The reference points into the stored frame, so copy the touch to keep it beyond the next poll.
const Touch& Input::GetTouch(int index) {
    const auto& touches = input->Frame.Touches;
    if (index < 0 || static_cast<size_t>(index) >= touches.size())
        throw std::out_of_range(
            fmt::format("Input::GetTouch - index {} is out of range ({} touches this frame)", index, touches.size()));
    return touches[static_cast<size_t>(index)];
}

const std::vector<Touch>& Input::Touches() { return input->Frame.Touches; }
