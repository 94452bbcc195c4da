/*
 * Turns loosely written number text into a value, or into no value when part of it cannot be read.
 * Parse peels off the outside first (white space, parentheses, currency, sign), copies the number
 * itself into a plain string and hands that to std::from_chars, which ignores the locale.
 * ParseFloat and ParseInt both go through Parse and then add their own range checks. Nothing is
 * kept between calls.
 */
#include "account/TitleDataNumber.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr size_t MAX_TEXT = 256;

// Listed by hand because std::isspace follows the C locale and is undefined for negative char
// values.
bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void Trim(std::string_view& text) {
    while (!text.empty() && Space(text.front())) text.remove_prefix(1);
    while (!text.empty() && Space(text.back())) text.remove_suffix(1);
}

bool StripCurrency(std::string_view& text) {
    // Compared as whole strings, since some symbols take more than one byte.
    static constexpr std::string_view SYMBOLS[] = {"$", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xBD", "\xC2\xA4"};
    for (auto symbol : SYMBOLS) {
        if (text.size() >= symbol.size() && text.substr(0, symbol.size()) == symbol) {
            text.remove_prefix(symbol.size());
            Trim(text);
            return true;
        }
        if (text.size() >= symbol.size() && text.substr(text.size() - symbol.size()) == symbol) {
            text.remove_suffix(symbol.size());
            Trim(text);
            return true;
        }
    }
    return false;
}

// Leaves negative untouched when there is no sign; "5-" and "- 5" both end as "5" with negative
// set.
bool StripSign(std::string_view& text, bool& negative) {
    if (text.empty()) return false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        Trim(text);
        return true;
    }
    if (text.back() == '+' || text.back() == '-') {
        negative = text.back() == '-';
        text.remove_suffix(1);
        Trim(text);
        return true;
    }
    return false;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> TitleDataNumber::Parse(std::string_view text) {
    // Checked before trimming, so outer white space counts towards the limit.
    if (text.size() > MAX_TEXT) return std::nullopt;
    Trim(text);
    bool negative = false;
    bool signSeen = false;
    // "(1,234)" gives -1234. The sign then counts as seen, so a second one inside, as in "(-5)",
    // stays in the text and is refused further down.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        text = text.substr(1, text.size() - 2);
        Trim(text);
        negative = true;
        signSeen = true;
    }
    bool currencySeen = StripCurrency(text);
    if (!signSeen) signSeen = StripSign(text, negative);
    // A leading sign can hide the symbol from the first try: "-$5" gives up its "-" first and its
    // "$" here.
    if (!currencySeen) StripCurrency(text);
    if (!signSeen) StripSign(text, negative);

    // What is left: digits with thousands separators, an optional fraction, an optional exponent.
    std::string clean;
    size_t i = 0;
    bool digits = false;
    while (i < text.size() && (Digit(text[i]) || text[i] == ',')) {
        if (text[i] == ',') {
            // A comma needs a digit somewhere before it and one right after: "1,000" is copied as
            // "1000", while ",5" and "1,,0" give none.
            if (!digits || i + 1 >= text.size() || !Digit(text[i + 1])) return std::nullopt;
        } else {
            clean.push_back(text[i]);
            digits = true;
        }
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        clean.push_back('.');
        ++i;
        while (i < text.size() && Digit(text[i])) {
            clean.push_back(text[i++]);
            digits = true;
        }
    }
    // Refuses empty text, a lone "." and "e5"; ".5" passes because a fraction digit counts.
    if (!digits) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        clean.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean.push_back(text[i++]);
        size_t start = i;
        while (i < text.size() && Digit(text[i])) clean.push_back(text[i++]);
        if (i == start) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (ec != std::errc() || end != clean.data() + clean.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::optional<float> TitleDataNumber::ParseFloat(std::string_view text) {
    auto value = Parse(text);
    if (!value || std::fabs(*value) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(*value);
}

std::optional<int> TitleDataNumber::ParseInt(std::string_view text) {
    auto value = Parse(text);
    if (!value || *value != std::trunc(*value)) return std::nullopt;
    // Tested before the cast, because converting an out-of-range double to int is undefined;
    // 2147483647 passes, 2147483648 does not.
    if (*value < static_cast<double>(std::numeric_limits<int>::min()) || *value > static_cast<double>(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(*value);
}
