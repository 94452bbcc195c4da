#pragma once

#include <memory>
#include <optional>
#include <string>

struct USpoofChecker;

// What the service accepts as a display name: valid UTF-8 in its composed
// (NFC) form, printable (no control or line-separator characters), no ":"
// (the chat commands split at it), no blank at either end, and between the
// configured lengths in characters. A name must not be able to pass for
// another: ICU's spoof checker refuses invisible and format characters,
// characters outside the identifier set of Unicode's security profile (with
// ASCII punctuation and the space added back), and mixes of scripts beyond
// what one language writes (Latin with Han and kana or Hangul is allowed).
// Names are unique without regard to case (Key) and, for every new name or
// rename, by their look-alike skeleton (Skeleton).
class DisplayNameRules {
public:
    DisplayNameRules(int minLength, int maxLength);
    ~DisplayNameRules();
    DisplayNameRules(const DisplayNameRules&) = delete;
    DisplayNameRules& operator=(const DisplayNameRules&) = delete;

    // Empty when the name is acceptable, else why it is not.
    std::optional<std::string> Check(const std::string& name) const;
    // Lower case for ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters; other characters as they are.
    static std::string Key(const std::string& name);
    // The form two names that look alike share: case folded, then UTS 39's confusable skeleton.
    std::string Skeleton(const std::string& name) const;

private:
    int minLength_;
    int maxLength_;
    USpoofChecker* checker_ = nullptr;
};
