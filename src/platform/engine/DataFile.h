#pragma once

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Math.h"

// A data file that cannot be used. The message names the file and the field
// path: "data/weapons.json: weapons[3].damage = 500 is outside 0..300".
class DataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a value sits in a data file, for messages.
class DataLocation {
public:
    explicit DataLocation(std::string file) : file_(std::move(file)) {}

    DataLocation Field(std::string_view name) const;
    DataLocation Element(size_t index) const;
    const std::string& File() const { return file_; }
    const std::string& Path() const { return path_; }

    // Throws DataError "<file>: <text>".
    [[noreturn]] void Fail(const std::string& text) const;
    // Throws "<file>: <path>: <problem>", or "<file>: <problem>" at the top.
    [[noreturn]] void FailHere(const std::string& problem) const;
    // Throws "<file>: <path>: expected <what>, got <value>".
    [[noreturn]] void FailType(std::string_view expected, const nlohmann::json& value) const;
    // Throws "<file>: <path> = <value> is outside <low>..<high>".
    [[noreturn]] void FailRange(const nlohmann::json& value, const std::string& low, const std::string& high) const;

private:
    std::string file_;
    std::string path_;
};

// A value as a message shows it: its JSON text, cut short when long.
std::string DataValueText(const nlohmann::json& value);

// Rules that apply to one field beyond its type, default and range.
// Set while a struct describes itself: s.Field("name", &Item::Name, "").Required().MaxLength(32);
class DataField {
public:
    enum class Kind { Scalar, String, StringList, List, Struct, StructList, Table };

    DataField(std::string name, Kind kind, std::string help) : name_(std::move(name)), kind_(kind), help_(std::move(help)) {}

    // The file must give this field; otherwise a missing field takes its default.
    DataField& Required();
    // A string (or each string of a list) must be one of these.
    DataField& OneOf(std::vector<std::string> allowed);
    // A string (or each string of a list) has at most this many characters.
    DataField& MaxLength(size_t characters);
    // A list has between min and max elements.
    DataField& Count(size_t min, size_t max);

    const std::string& Name() const { return name_; }
    const std::string& Help() const { return help_; }
    bool IsRequired() const { return required_; }
    // The rules beyond type and range as the tuning listing says them: "one of ...", "at most 64 characters".
    std::string RulesText() const;
    // Checks a string against OneOf and MaxLength.
    void CheckString(const std::string& value, const DataLocation& at) const;
    // Checks a list's element count against Count.
    void CheckCount(size_t count, const DataLocation& at) const;

private:
    std::string name_;
    Kind kind_;
    std::string help_;
    bool required_ = false;
    std::vector<std::string> allowed_;
    size_t maxLength_ = std::numeric_limits<size_t>::max();
    size_t minCount_ = 0;
    size_t maxCount_ = std::numeric_limits<size_t>::max();
};

// One field as the tuning listing shows it.
struct DataFieldInfo {
    // "mass", "terrain.size", "spawnPoints[].x", "phases.Delivery"
    std::string Path;
    // As the file would state it; "" for a required field and for a struct, whose fields follow.
    std::string Default;
    // The valid values: "1..1000", "one of \"Day\", \"Week\"", "1..64 elements".
    std::string Range;
    std::string Help;
};

template <class T>
class DataSchema;

// A struct that states its fields with `static void Describe(DataSchema<T>&)`.
template <class T>
concept DataDescribed = std::default_initializable<T> && requires(DataSchema<T>& schema) { T::Describe(schema); };

// Integer fields: signed integers, and unsigned ones narrower than 64 bits.
template <class V>
concept DataInteger = std::integral<V> && !std::same_as<V, bool> && (std::is_signed_v<V> || sizeof(V) < 8);

template <class V>
concept DataNumber = DataInteger<V> || std::same_as<V, float> || std::same_as<V, double>;

namespace DataRead {
template <class V>
V Integer(const nlohmann::json& value, const DataLocation& at, V low, V high);
template <class V>
V Floating(const nlohmann::json& value, const DataLocation& at, V low, V high);

template <class V>
V Number(const nlohmann::json& value, const DataLocation& at, V low, V high) {
    if constexpr (DataInteger<V>)
        return Integer<V>(value, at, low, high);
    else
        return Floating<V>(value, at, low, high);
}

bool Bool(const nlohmann::json& value, const DataLocation& at);
std::string String(const nlohmann::json& value, const DataLocation& at, const DataField& rules);
Vector3 Vector(const nlohmann::json& value, const DataLocation& at, float low, float high);
// Checks that the value is an array and its element count fits the rules.
void List(const nlohmann::json& value, const DataLocation& at, const DataField& rules);
}  // namespace DataRead

// The fields of a struct loaded from a data file: each one's name, member,
// valid range (or other rules) and help text, stated once in T::Describe.
// A field's default is its member's initializer: what a default-made T holds.
template <class T>
class DataSchema {
public:
    // The schema of T, built from T::Describe on first use; immutable afterwards.
    static const DataSchema& Instance()
        requires DataDescribed<T>
    {
        static const DataSchema schema = [] {
            DataSchema built;
            T::Describe(built);
            built.CheckDefaults();
            return built;
        }();
        return schema;
    }

    // A number in [low, high].
    template <DataNumber V>
    DataField& Field(std::string_view name, V T::*member, std::type_identity_t<V> low, std::type_identity_t<V> high,
                     std::string_view help) {
        CheckRange(name, low, high);
        return Add(name, DataField::Kind::Scalar, help, AsJson(prototype_.*member), fmt::format("{}..{}", low, high),
                   [member, low, high](T& target, const nlohmann::json& value, const DataLocation& at, const DataField&) {
                       target.*member = DataRead::Number<V>(value, at, low, high);
                   });
    }

    DataField& Field(std::string_view name, bool T::*member, std::string_view help) {
        return Add(name, DataField::Kind::Scalar, help, nlohmann::json(prototype_.*member), "true or false",
                   [member](T& target, const nlohmann::json& value, const DataLocation& at, const DataField&) {
                       target.*member = DataRead::Bool(value, at);
                   });
    }

    DataField& Field(std::string_view name, std::string T::*member, std::string_view help) {
        return Add(name, DataField::Kind::String, help, nlohmann::json(prototype_.*member), "text",
                   [member](T& target, const nlohmann::json& value, const DataLocation& at, const DataField& rules) {
                       target.*member = DataRead::String(value, at, rules);
                   });
    }

    // A JSON array of three numbers, each in [low, high].
    DataField& Field(std::string_view name, Vector3 T::*member, float low, float high, std::string_view help) {
        CheckRange(name, low, high);
        const Vector3& d = prototype_.*member;
        return Add(name, DataField::Kind::Scalar, help, nlohmann::json{AsJson(d.x), AsJson(d.y), AsJson(d.z)},
                   fmt::format("3 numbers, each {}..{}", low, high),
                   [member, low, high](T& target, const nlohmann::json& value, const DataLocation& at, const DataField&) {
                       target.*member = DataRead::Vector(value, at, low, high);
                   });
    }

    // A list of numbers, each in [low, high].
    template <DataNumber V>
    DataField& Field(std::string_view name, std::vector<V> T::*member, std::type_identity_t<V> low,
                     std::type_identity_t<V> high, std::string_view help) {
        CheckRange(name, low, high);
        nlohmann::json defaults = nlohmann::json::array();
        for (V v : prototype_.*member) defaults.push_back(AsJson(v));
        return Add(name, DataField::Kind::List, help, std::move(defaults), fmt::format("each {}..{}", low, high),
                   [member, low, high](T& target, const nlohmann::json& value, const DataLocation& at, const DataField& rules) {
                       DataRead::List(value, at, rules);
                       std::vector<V> list;
                       list.reserve(value.size());
                       for (size_t i = 0; i < value.size(); ++i)
                           list.push_back(DataRead::Number<V>(value[i], at.Element(i), low, high));
                       target.*member = std::move(list);
                   });
    }

    // A list of strings; OneOf and MaxLength apply to each.
    DataField& Field(std::string_view name, std::vector<std::string> T::*member, std::string_view help) {
        return Add(name, DataField::Kind::StringList, help, nlohmann::json(prototype_.*member), "texts",
                   [member](T& target, const nlohmann::json& value, const DataLocation& at, const DataField& rules) {
                       DataRead::List(value, at, rules);
                       std::vector<std::string> list;
                       list.reserve(value.size());
                       for (size_t i = 0; i < value.size(); ++i)
                           list.push_back(DataRead::String(value[i], at.Element(i), rules));
                       target.*member = std::move(list);
                   });
    }

    // A table of N numbers, each in [low, high], written as an object keyed by
    // key(i); a key the file leaves out keeps its default.
    template <DataNumber V, size_t N>
    DataField& Field(std::string_view name, std::array<V, N> T::*member, std::string_view (*key)(size_t),
                     std::type_identity_t<V> low, std::type_identity_t<V> high, std::string_view help) {
        CheckRange(name, low, high);
        nlohmann::json defaults = nlohmann::json::object();
        for (size_t i = 0; i < N; ++i) defaults[std::string(key(i))] = AsJson((prototype_.*member)[i]);
        std::string range = fmt::format("each {}..{}", low, high);
        // In index order: the JSON object would list its keys sorted.
        std::vector<DataFieldInfo> rows;
        for (size_t i = 0; i < N; ++i)
            rows.push_back({fmt::format(".{}", key(i)), AsJson((prototype_.*member)[i]).dump(), fmt::format("{}..{}", low, high),
                            std::string(help)});
        DataField& field = Add(name, DataField::Kind::Table, help, defaults, range,
                               [member, key, low, high](T& target, const nlohmann::json& value, const DataLocation& at, const DataField&) {
                                   if (!value.is_object()) at.FailType("an object", value);
                                   for (const auto& item : value.items()) {
                                       size_t i = 0;
                                       while (i < N && key(i) != item.key()) ++i;
                                       if (i == N) at.Field(item.key()).FailHere("is not a known key");
                                       (target.*member)[i] = DataRead::Number<V>(item.value(), at.Field(item.key()), low, high);
                                   }
                               });
        entries_.back()->Nested = [rows](const std::string& path, std::vector<DataFieldInfo>& out) {
            for (DataFieldInfo row : rows) {
                row.Path = path + row.Path;
                out.push_back(std::move(row));
            }
        };
        return field;
    }

    // A nested struct with its own Describe; when missing, its fields take their defaults.
    template <DataDescribed U>
    DataField& Field(std::string_view name, U T::*member, std::string_view help) {
        DataField& field = Add(name, DataField::Kind::Struct, help, nullptr, "",
                               [member](T& target, const nlohmann::json& value, const DataLocation& at, const DataField&) {
                                   U nested{};
                                   DataSchema<U>::Instance().Read(nested, value, at);
                                   target.*member = std::move(nested);
                               });
        entries_.back()->Nested = [](const std::string& path, std::vector<DataFieldInfo>& out) {
            DataSchema<U>::Instance().AppendFields(path + ".", out);
        };
        return field;
    }

    // A list of nested structs.
    template <DataDescribed U>
    DataField& Field(std::string_view name, std::vector<U> T::*member, std::string_view help) {
        DataField& field = Add(name, DataField::Kind::StructList, help, nullptr, "",
                               [member](T& target, const nlohmann::json& value, const DataLocation& at, const DataField& rules) {
                                   DataRead::List(value, at, rules);
                                   std::vector<U> list(value.size());
                                   for (size_t i = 0; i < value.size(); ++i)
                                       DataSchema<U>::Instance().Read(list[i], value[i], at.Element(i));
                                   target.*member = std::move(list);
                               });
        entries_.back()->Nested = [](const std::string& path, std::vector<DataFieldInfo>& out) {
            DataSchema<U>::Instance().AppendFields(path + "[].", out);
        };
        return field;
    }

    // Fills the fields of a default-made `target` from a JSON object: given
    // values are checked, missing ones keep their defaults, unknown names are refused.
    void Read(T& target, const nlohmann::json& object, const DataLocation& at) const {
        if (!object.is_object()) at.FailType("an object", object);
        for (const auto& item : object.items())
            if (!Find(item.key())) at.Field(item.key()).FailHere(fmt::format("is not a known field (known: {})", KnownNames()));
        for (const auto& entry : entries_) {
            DataLocation here = at.Field(entry->Rules.Name());
            auto found = object.find(entry->Rules.Name());
            if (found != object.end())
                entry->Load(target, *found, here, entry->Rules);
            else if (entry->Rules.IsRequired())
                here.FailHere("is missing (it is required)");
        }
    }

    // Every field, nested ones with their path, in the order Describe states them.
    std::vector<DataFieldInfo> Fields() const {
        std::vector<DataFieldInfo> out;
        AppendFields("", out);
        return out;
    }

    void AppendFields(const std::string& prefix, std::vector<DataFieldInfo>& out) const {
        for (const auto& entry : entries_) {
            const DataField& rules = entry->Rules;
            std::string range = entry->Range;
            std::string more = rules.RulesText();
            if (!more.empty()) range = range.empty() ? more : range + "; " + more;
            // A struct, a list of structs or a table shows its defaults in the rows of its fields.
            std::string shown = rules.IsRequired() || entry->Nested ? "" : entry->Default.dump();
            out.push_back({prefix + rules.Name(), shown, range, rules.Help()});
            if (entry->Nested) entry->Nested(prefix + rules.Name(), out);
        }
    }

private:
    using Loader = std::function<void(T&, const nlohmann::json&, const DataLocation&, const DataField&)>;
    struct Entry {
        DataField Rules;
        // The default as the file would state it; null for a nested struct.
        nlohmann::json Default;
        // The numeric range or kind of value, for the listing.
        std::string Range;
        Loader Load;
        // Lists the fields inside a struct, a struct list or a table.
        std::function<void(const std::string&, std::vector<DataFieldInfo>&)> Nested;
    };

    // A float as it was written in the source, 0.35 rather than 0.3499999940395355.
    template <DataNumber V>
    static nlohmann::json AsJson(V value) {
        if constexpr (std::is_same_v<V, float>)
            return std::stod(fmt::format("{}", value));
        else
            return value;
    }

    template <class V>
    static void CheckRange(std::string_view name, V low, V high) {
        if (!(low <= high)) throw std::logic_error(fmt::format("DataSchema - {}: the range {}..{} is empty", name, low, high));
    }

    DataField& Add(std::string_view name, DataField::Kind kind, std::string_view help, nlohmann::json defaultValue,
                   std::string range, Loader load) {
        if (name.empty()) throw std::logic_error("DataSchema - a field needs a name");
        if (help.empty()) throw std::logic_error(fmt::format("DataSchema - the field {} needs a help text", name));
        if (Find(name)) throw std::logic_error(fmt::format("DataSchema - the field {} is stated twice", name));
        entries_.push_back(std::make_unique<Entry>(Entry{DataField(std::string(name), kind, std::string(help)),
                                                         std::move(defaultValue), std::move(range), std::move(load), {}}));
        return entries_.back()->Rules;
    }

    const Entry* Find(std::string_view name) const {
        for (const auto& entry : entries_)
            if (entry->Rules.Name() == name) return entry.get();
        return nullptr;
    }

    std::string KnownNames() const {
        std::string names;
        for (const auto& entry : entries_) {
            if (!names.empty()) names += ", ";
            names += entry->Rules.Name();
        }
        return names;
    }

    // A member initializer that breaks its own field's rules is a mistake in the struct.
    void CheckDefaults() const {
        T scratch{};
        for (const auto& entry : entries_) {
            // A required field's default is never used; a nested struct checks its own.
            if (entry->Rules.IsRequired() || entry->Default.is_null()) continue;
            try {
                entry->Load(scratch, entry->Default, DataLocation("default").Field(entry->Rules.Name()), entry->Rules);
            } catch (const DataError& error) {
                throw std::logic_error(fmt::format("DataSchema - the default of {} breaks its own rules ({})",
                                                   entry->Rules.Name(), error.what()));
            }
        }
    }

    // What a default-made T holds: the defaults of every field.
    T prototype_{};
    std::vector<std::unique_ptr<Entry>> entries_;
};

// Loads data/ files (JSON) into described structs. Files may hold // comments.
class DataFile {
public:
    // `name` is relative to the data root: DataFile::Load<EngineSettings>("engine.json").
    template <DataDescribed T>
    static T Load(std::string_view name) {
        std::string shown = ShownName(name);
        return Parse<T>(shown, ReadJson(name));
    }

    // As Load, from text (tests); `name` is used in messages only.
    template <DataDescribed T>
    static T LoadFromString(std::string_view name, std::string_view text) {
        return Parse<T>(std::string(name), ParseJson(name, text));
    }

    // The folder data files are read from; ZF_DATA_DIR unless set at start-up.
    static void SetRoot(std::filesystem::path root);
    static std::filesystem::path Root();

    // The JSON of a data file, checked for presence and syntax only.
    static nlohmann::json ReadJson(std::string_view name);
    static nlohmann::json ParseJson(std::string_view shownName, std::string_view text);
    // How messages name a file: the data root's folder name and the relative name ("data/engine.json").
    static std::string ShownName(std::string_view name);

private:
    template <class T>
    static T Parse(const std::string& shownName, const nlohmann::json& json) {
        T result{};
        DataSchema<T>::Instance().Read(result, json, DataLocation(shownName));
        return result;
    }
};

template <class V>
V DataRead::Integer(const nlohmann::json& value, const DataLocation& at, V low, V high) {
    auto fail = [&] { at.FailRange(value, fmt::format("{}", low), fmt::format("{}", high)); };
    int64_t whole = 0;
    if (value.is_number_unsigned()) {
        auto u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) fail();
        whole = static_cast<int64_t>(u);
    } else if (value.is_number_integer()) {
        whole = value.get<int64_t>();
    } else if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || d != std::trunc(d)) at.FailType("an integer", value);
        // 2^63 as a double; anything at or beyond it does not fit an int64.
        if (d < -9223372036854775808.0 || d >= 9223372036854775808.0) fail();
        whole = static_cast<int64_t>(d);
    } else {
        at.FailType("an integer", value);
    }
    if (whole < static_cast<int64_t>(low) || whole > static_cast<int64_t>(high)) fail();
    return static_cast<V>(whole);
}

template <class V>
V DataRead::Floating(const nlohmann::json& value, const DataLocation& at, V low, V high) {
    if (!value.is_number()) at.FailType("a number", value);
    double d = value.get<double>();
    auto fail = [&] { at.FailRange(value, fmt::format("{}", low), fmt::format("{}", high)); };
    if (!std::isfinite(d)) fail();
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<V>::max())) fail();
    // Compared after conversion, so that "0.1" passes a float range that ends at 0.1f.
    V v = static_cast<V>(d);
    if (v < low || v > high) fail();
    return v;
}
