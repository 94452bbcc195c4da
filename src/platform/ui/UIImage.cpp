/*
 * Holds the checks that keep an image's colour and fill in range.
 */
#include "platform/ui/UIImage.h"

#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/Math.h"

void UIImage::SetColor(UIColor color) { color_ = UIColor::Clamped(color.R, color.G, color.B, color.A); }

// NaN becomes alpha 0 here, whereas SetFillAmount keeps its old value.
void UIImage::SetAlpha(float alpha) { SetColor({color_.R, color_.G, color_.B, alpha}); }

void UIImage::SetFillAmount(float amount) {
    if (std::isnan(amount)) {
        Log::Warning("UIImage::SetFillAmount - refused NaN");
        return;
    }
    fillAmount_ = Math::Clamp01(amount);
}
