/*
 * Judges display names and reduces them to the two forms by which they are compared. Check stops
 * at the first fault: it decodes the name to code points, tests length, characters and blanks on
 * those, and then turns to ICU for composed form and spoofing. Key uses the decoder, encoder and
 * case table written here and needs no ICU. Skeleton depends on the checker that the constructor
 * sets up, and falls back on Key when ICU fails.
 */
#include "platform/backend/DisplayNameRules.h"

#include <unicode/ucasemap.h>
#include <unicode/ustring.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/uspoof.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

namespace {

// Decodes strict UTF-8 (no overlong forms, no surrogates); false on any fault.
bool Decode(const std::string& text, std::vector<char32_t>& out) {
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        int extra = 0;
        if (byte < 0x80) {
            cp = byte;
        } else if ((byte & 0xE0) == 0xC0) {
            cp = byte & 0x1F;
            extra = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            cp = byte & 0x0F;
            extra = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            cp = byte & 0x07;
            extra = 3;
        } else {
            // A continuation byte (10xxxxxx) or a byte from 0xF8 up cannot start a character.
            return false;
        }
        // The last continuation byte must lie inside the text, so a sequence cut short is refused
        // before the loop below could read past the end.
        if (i + static_cast<size_t>(extra) >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // The smallest code point that needs each length, indexed by the count of continuation
        // bytes. The bytes C0 80 decode to 0, which is below 0x80 for one extra byte, so this
        // overlong form is refused.
        static const char32_t MIN_FOR[] = {0, 0x80, 0x800, 0x10000};
        if (cp < MIN_FOR[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Appends one code point as UTF-8 without checking it, so it relies on input that came through
// Decode. U+00E9 becomes C3 A9.
void Encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Besides control characters this covers zero-width and direction marks, U+FEFF and the private
// use area, whose characters have no agreed look.
bool Unprintable(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF ||
           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0xFFF0 && cp <= 0xFFFF) ||
           (cp >= 0xE000 && cp <= 0xF8FF);
}

bool Blank(char32_t cp) { return cp == ' ' || cp == 0xA0 || cp == 0x3000 || (cp >= 0x2000 && cp <= 0x200A); }

// Maps one code point to one code point, so a key has as many characters as its name. No locale is
// involved.
char32_t Lower(char32_t cp) {
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    // 0xD7 is the multiplication sign, which sits among the capitals but has no lower case.
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) return cp + 32;
    // The code points left out do not follow the even/odd pairing and come back unchanged.
    if (cp >= 0x100 && cp <= 0x17F && cp != 0x130 && cp != 0x131 && cp != 0x138 && cp != 0x149 && cp != 0x17F) {
        // Latin Extended-A pairs: even upper / odd lower up to U+0137, odd upper / even lower from U+0139 to U+0148,
        // even upper again from U+014A to U+0177, odd upper from U+0179.
        if (cp <= 0x137 || (cp >= 0x14A && cp <= 0x177)) return (cp % 2 == 0) ? cp + 1 : cp;
        if ((cp >= 0x139 && cp <= 0x148) || cp >= 0x179) return (cp % 2 == 1) ? cp + 1 : cp;
        if (cp == 0x178) return 0xFF;
        return cp;
    }
    if (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) return cp + 32;
    if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
    // These capitals lie 80 below their small letters: U+0401 becomes U+0451.
    if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
    return cp;
}

}  // namespace

DisplayNameRules::DisplayNameRules(int minLength, int maxLength) : minLength_(minLength), maxLength_(maxLength) {
    // An ICU call that is given a status does nothing once it holds a failure, so the test at the
    // end sees the first one.
    UErrorCode status = U_ZERO_ERROR;
    checker_ = uspoof_open(&status);
    uspoof_setChecks(checker_, USPOOF_RESTRICTION_LEVEL | USPOOF_INVISIBLE | USPOOF_MIXED_NUMBERS | USPOOF_CHAR_LIMIT, &status);
    uspoof_setRestrictionLevel(checker_, USPOOF_HIGHLY_RESTRICTIVE);
    USet* allowed = uset_openEmpty();
    uset_addAll(allowed, uspoof_getRecommendedSet(&status));
    uset_addRange(allowed, 0x20, 0x7E);
    uset_freeze(allowed);
    // The checker keeps its own clone of the set, so this one can be closed right after.
    uspoof_setAllowedChars(checker_, allowed, &status);
    uset_close(allowed);
    if (U_FAILURE(status)) {
        // The destructor does not run when a constructor throws, so the checker has to be released
        // here.
        uspoof_close(checker_);
        throw std::runtime_error(fmt::format("DisplayNameRules - the spoof checker cannot start: {}", u_errorName(status)));
    }
}

DisplayNameRules::~DisplayNameRules() { uspoof_close(checker_); }

namespace {

// Tries a buffer of four times the input plus 16 bytes first, 36 bytes for a 5-byte name. Gives
// nothing when ICU fails for a reason other than lack of room.
std::optional<std::string> SpoofSkeleton(const USpoofChecker* checker, const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::string skeleton(text.size() * 4 + 16, '\0');
    int32_t length = uspoof_getSkeletonUTF8(checker, 0, text.data(), static_cast<int32_t>(text.size()), skeleton.data(),
                                            static_cast<int32_t>(skeleton.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // ICU has returned the length it needs. The status must be reset, or the second call would
        // return at once.
        status = U_ZERO_ERROR;
        skeleton.resize(static_cast<size_t>(length));
        length = uspoof_getSkeletonUTF8(checker, 0, text.data(), static_cast<int32_t>(text.size()), skeleton.data(),
                                        static_cast<int32_t>(skeleton.size()), &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    skeleton.resize(static_cast<size_t>(length));
    return skeleton;
}

// Makes a single attempt, and too little room counts as failure. Three bytes per input byte allow
// for growth: U+0390 takes two bytes and folds to three characters of two bytes each.
std::optional<std::string> FoldCase(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* folding = ucasemap_open(nullptr, 0, &status);
    std::string folded(text.size() * 3 + 16, '\0');
    int32_t length = ucasemap_utf8FoldCase(folding, folded.data(), static_cast<int32_t>(folded.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    ucasemap_close(folding);
    if (U_FAILURE(status)) return std::nullopt;
    folded.resize(static_cast<size_t>(length));
    return folded;
}

}  // namespace

std::string DisplayNameRules::Skeleton(const std::string& name) const {
    // Skeleton first, so that "I" and "l" meet before case folding parts them; then case-folded and once more.
    auto first = SpoofSkeleton(checker_, name);
    auto folded = first ? FoldCase(*first) : std::nullopt;
    // Folding can bring out letters that have a skeleton of their own: "M" passes the first step,
    // folds to "m", and becomes "rn" only here, where "m" and "rn" already meet.
    auto skeleton = folded ? SpoofSkeleton(checker_, *folded) : std::nullopt;
    // After an ICU failure the result still matches names that differ in case, but not
    // look-alikes.
    return skeleton ? *skeleton : Key(name);
}

std::optional<std::string> DisplayNameRules::Check(const std::string& name) const {
    std::vector<char32_t> cps;
    if (!Decode(name, cps)) return std::string("the name is not valid UTF-8 text");
    // Length counts code points, not bytes: four Cyrillic letters are 4, though they take eight
    // bytes.
    if (static_cast<int>(cps.size()) < minLength_ || static_cast<int>(cps.size()) > maxLength_)
        return fmt::format("the name must have {} to {} characters", minLength_, maxLength_);
    for (char32_t cp : cps) {
        if (Unprintable(cp)) return std::string("the name holds a character that cannot be shown");
        if (cp == ':') return std::string("the name must not hold \":\"");
    }
    if (Blank(cps.front()) || Blank(cps.back())) return std::string("the name must not begin or end with a blank");
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 needs no more units than UTF-8 has bytes, so this size always holds the text and its
    // terminator.
    std::vector<UChar> utf16(name.size() + 1);
    int32_t units = 0;
    u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &units, name.data(), static_cast<int32_t>(name.size()), &status);
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    // An "e" followed by U+0301 is refused because NFC writes it as U+00E9. Key does not
    // normalize, so the two spellings would otherwise count as different names.
    if (U_FAILURE(status) || !unorm2_isNormalized(nfc, utf16.data(), units, &status) || U_FAILURE(status))
        return std::string("the name must be written in composed form");
    int32_t found = uspoof_check2UTF8(checker_, name.data(), static_cast<int32_t>(name.size()), nullptr, &status);
    if (U_FAILURE(status)) return std::string("the name cannot be checked");
    // The result is a bit mask that may hold several faults at once; the order of these tests
    // decides which one is reported.
    if (found & USPOOF_INVISIBLE) return std::string("the name holds an invisible character or repeated marks");
    if (found & USPOOF_CHAR_LIMIT) return std::string("the name holds a character that can pass for another");
    if (found & USPOOF_RESTRICTION_LEVEL) return std::string("the name mixes scripts");
    if (found & USPOOF_MIXED_NUMBERS) return std::string("the name mixes digits of several systems");
    return std::nullopt;
}

// Text that is not valid UTF-8 comes back unchanged rather than as an error.
std::string DisplayNameRules::Key(const std::string& name) {
    std::vector<char32_t> cps;
    if (!Decode(name, cps)) return name;
    std::string key;
    key.reserve(name.size());
    for (char32_t cp : cps) Encode(Lower(cp), key);
    return key;
}
