#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "platform/input/InputProvider.h"

// Input set by a script (tests, the simulator). What it sets is reported
// every frame until it is changed; a tap lasts exactly the next frame.
class ScriptedInputProvider : public InputProvider {
public:
    void Press(KeyCode key);
    void Release(KeyCode key);
    // Held for the next frame only (on top of whatever is pressed).
    void Tap(KeyCode key);
    // Throws std::out_of_range for a button outside 0..MOUSE_BUTTON_COUNT-1.
    void SetMouseButton(int button, bool held);
    void SetAxis(std::string name, float value);
    void SetMousePosition(Vector2 position);
    void SetTouches(std::vector<Touch> touches);
    // Lets go of every key and button and clears axes and touches.
    void ReleaseAll();

    void Poll(InputFrame& frame) override;

private:
    InputFrame held_;
    std::bitset<KEY_CODE_COUNT> taps_;
};
