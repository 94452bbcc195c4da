#pragma once

#include <string>
#include <string_view>

#include "platform/engine/DataFile.h"

// Loads a data file whose struct also checks itself as a whole after its fields
// are read (rules across fields and entries): `void Check(const std::string& shownName) const`.
template <class T>
concept SelfChecked = DataDescribed<T> && requires(const T& t, const std::string& name) { t.Check(name); };

class CheckedDataFile {
public:
    template <SelfChecked T>
    static T Load(std::string_view name) {
        T settings = DataFile::Load<T>(name);
        settings.Check(DataFile::ShownName(name));
        return settings;
    }
    // As Load, from text (tests); `name` is used in messages only.
    template <SelfChecked T>
    static T LoadFromString(std::string_view name, std::string_view text) {
        T settings = DataFile::LoadFromString<T>(name, text);
        settings.Check(std::string(name));
        return settings;
    }
};
