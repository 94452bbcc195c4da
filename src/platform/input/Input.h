#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/input/InputProvider.h"
#include "platform/input/KeyCode.h"
#include "platform/input/Touch.h"

// The current client's input this frame. The provider is polled at the start
// of every frame, before physics steps and updates, so everything in a frame
// sees the same state; "down" and "up" mean pressed or released since the
// frame before. Mouse button i and the key Mouse0 + i are the same.
class Input {
public:
    // Polls `provider` at the start of every frame of the current client's
    // runtime; null stops polling and clears the state.
    static void SetProvider(std::shared_ptr<InputProvider> provider);
    static std::shared_ptr<InputProvider> Provider();

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    // False for a button outside 0..MOUSE_BUTTON_COUNT-1.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    // "Mouse X", "Mouse Y"; 0 for an axis the provider does not report.
    static float GetAxis(std::string_view name);
    static Vector2 MousePosition();

    static int TouchCount();
    // Throws std::out_of_range for an index outside 0..TouchCount()-1.
    static const Touch& GetTouch(int index);
    static const std::vector<Touch>& Touches();
};
