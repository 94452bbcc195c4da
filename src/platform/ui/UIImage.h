#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/ui/UIColor.h"

// A picture filling its element's rectangle; a fill amount below 1 shows only that share of it.
class UIImage : public Component {
public:
    std::string SpriteId;

    UIColor Color() const { return color_; }
    // Channels clamped to 0-1 (NaN reads as 0).
    void SetColor(UIColor color);
    float Alpha() const { return color_.A; }
    void SetAlpha(float alpha);
    float FillAmount() const { return fillAmount_; }
    // Clamped to 0-1; NaN is refused (logged).
    void SetFillAmount(float amount);

private:
    UIColor color_;
    float fillAmount_ = 1;
};
