#pragma once

#include <optional>
#include <string>

// What the service accepts as a display name: valid UTF-8, printable (no
// control or line-separator characters), no ":" (the chat commands split at
// it), no blank at either end, and between the configured lengths in
// characters. Names are unique without regard to case; Key() is the form
// they are compared in.
class DisplayNameRules {
public:
    DisplayNameRules(int minLength, int maxLength) : minLength_(minLength), maxLength_(maxLength) {}

    // Empty when the name is acceptable, else why it is not.
    std::optional<std::string> Check(const std::string& name) const;
    // Lower case for ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters; other characters as they are.
    static std::string Key(const std::string& name);

private:
    int minLength_;
    int maxLength_;
};
