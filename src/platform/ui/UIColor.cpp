/*
 * Builds colours from loose numbers or hex text, holding channels to 0-1.
 */
#include "platform/ui/UIColor.h"

#include <cmath>

#include "platform/engine/Math.h"

namespace {

// NaN is tested first because it fails comparisons and could pass through a clamp.
float Channel(float value) { return std::isnan(value) ? 0.0f : Math::Clamp01(value); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

UIColor UIColor::Clamped(float r, float g, float b, float a) { return {Channel(r), Channel(g), Channel(b), Channel(a)}; }

std::optional<UIColor> UIColor::FromHex(std::string_view text) {
    if (text.size() != 7 && text.size() != 9) return std::nullopt;
    if (text[0] != '#') return std::nullopt;
    // Alpha starts at 1, so six digits give an opaque colour: "#FF8000" becomes 1, 128/255 (about
    // 0.502), 0, 1.
    float channels[4] = {1, 1, 1, 1};
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        int high = HexDigit(text[i + 1]);
        int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        channels[i / 2] = static_cast<float>(high * 16 + low) / 255.0f;
    }
    return UIColor{channels[0], channels[1], channels[2], channels[3]};
}
