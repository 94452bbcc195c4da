#pragma once

#include <optional>
#include <string_view>

// Numbers of the backend's title data, read the same on every locale: white
// space around, a sign before or after (or parentheses for a negative),
// "," between thousands, "." as the decimal separator, an exponent, and a
// currency symbol before or after are all accepted.
class TitleDataNumber {
public:
    static std::optional<double> Parse(std::string_view text);
    // A finite value that fits a float.
    static std::optional<float> ParseFloat(std::string_view text);
    // A whole value within int range ("12.0" and "1.2e1" are 12; "12.5" is none).
    static std::optional<int> ParseInt(std::string_view text);
};
