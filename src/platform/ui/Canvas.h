#pragma once

#include <cstdint>
#include <vector>

#include <glm/mat3x3.hpp>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/ui/UIBox.h"

class UIRect;

// The root of an element tree on the screen. Its object's UIRect (added at
// creation when missing) covers the whole screen in canvas units: the screen
// size divided by the scale factor. Canvases with a higher sort order are in
// front; of two with the same order, the one created later is in front.
class Canvas : public Component {
public:
    static constexpr float MIN_SCALE_FACTOR = 0.01f;
    static constexpr float MAX_SCALE_FACTOR = 100.0f;
    static constexpr float MAX_SCREEN_SIDE = 100000.0f;

    // Screen pixels per canvas unit; refuses a value that is not finite or not above zero, clamps the rest.
    float ScaleFactor() const { return scaleFactor_; }
    void SetScaleFactor(float factor);
    // Screen pixels; refuses a side that is not finite, clamps to 0..MAX_SCREEN_SIDE.
    Vector2 ScreenSize() const { return screenSize_; }
    void SetScreenSize(Vector2 size);
    int SortOrder = 0;

    UIRect& Rect() const;
    // The canvas's box in canvas units.
    UIBox Box() const;
    // Canvas units to screen pixels.
    glm::dmat3 ToScreen() const;

    // The current client's switched-on canvases, front to back.
    static std::vector<Canvas*> FrontToBack();

    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnDestruction() override;

private:
    float scaleFactor_ = 1;
    Vector2 screenSize_{1280, 720};
    uint64_t serial_ = 0;
};
