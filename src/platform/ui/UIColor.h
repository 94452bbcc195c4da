#pragma once

#include <optional>
#include <string_view>

// A colour with straight alpha, each channel 0-1.
struct UIColor {
    float R = 1;
    float G = 1;
    float B = 1;
    float A = 1;

    // Channels clamped to 0-1; a NaN channel reads as 0.
    static UIColor Clamped(float r, float g, float b, float a);
    // "#RRGGBB" or "#RRGGBBAA"; nothing for any other text.
    static std::optional<UIColor> FromHex(std::string_view text);

    friend bool operator==(const UIColor&, const UIColor&) = default;
};
