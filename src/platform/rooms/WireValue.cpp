/*
 * Gives wire values their type names, equality and a readable text form. ToString visits the held
 * value and formats simple kinds itself, leaving vectors and rotations to Text and arrays to Join.
 * Tables and mixed arrays come back to ToString for each item, so nested values print in the same
 * notation as outer ones.
 */
#include "platform/rooms/WireValue.h"

#include <fmt/format.h>

// The names are indexed by the type's number, so their order must follow WireType. Raising
// WIRE_TYPE_COUNT without adding a name would leave a null pointer in the last place. Numbers
// outside the table give "unknown", as does the 255 that WireConvert<WireValue> uses for a
// parameter of any type.
const char* WireTypeName(WireType type) {
    static const char* const NAMES[WIRE_TYPE_COUNT] = {
        "null",  "bool",         "byte",          "int",           "float",          "double",
        "string", "vector2",     "vector3",       "rotation",      "byte array",     "int array",
        "float array", "string array", "vector2 array", "vector3 array", "mixed array", "table"};
    auto index = static_cast<uint8_t>(type);
    return index < WIRE_TYPE_COUNT ? NAMES[index] : "unknown";
}

// Variant equality compares the kind first and then the content, so an int 1 and a float 1 differ.
// A float NaN is unequal even to itself.
bool WireValue::operator==(const WireValue& other) const { return value_ == other.value_; }

namespace {
std::string Text(const Vector2& v) { return fmt::format("({}, {})", v.x, v.y); }
std::string Text(const Vector3& v) { return fmt::format("({}, {}, {})", v.x, v.y, v.z); }
std::string Text(const Quaternion& q) { return fmt::format("(w {}, {}, {}, {})", q.w, q.x, q.y, q.z); }

// Lists items in brackets, with "[]" for an empty array. Items of a byte array print as bare
// numbers, while a byte in a mixed array goes through ToString and gets its suffix: [7] against
// [7b].
template <class T>
std::string Join(const std::vector<T>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        if constexpr (std::is_same_v<T, std::string>)
            out += "\"" + items[i] + "\"";
        else if constexpr (std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3>)
            out += Text(items[i]);
        else if constexpr (std::is_same_v<T, WireValue>)
            out += items[i].ToString();
        else if constexpr (std::is_same_v<T, uint8_t>)
            out += std::to_string(static_cast<int>(items[i]));
        else
            out += fmt::format("{}", items[i]);
    }
    return out + "]";
}
}  // namespace

std::string WireValue::ToString() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // The branches are chosen at compile time for each kind held; what none of them names
            // falls to Join, which takes only vectors.
            if constexpr (std::is_same_v<T, std::monostate>)
                return "null";
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "true" : "false";
            else if constexpr (std::is_same_v<T, uint8_t>)
                return std::to_string(static_cast<int>(v)) + "b";
            else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, float> || std::is_same_v<T, double>)
                return fmt::format("{}", v);
            else if constexpr (std::is_same_v<T, std::string>)
                return "\"" + v + "\"";
            else if constexpr (std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> ||
                               std::is_same_v<T, Quaternion>)
                return Text(v);
            else if constexpr (std::is_same_v<T, WireTable>) {
                // A table holding the byte 5 under hp prints as {"hp": 5b}, and an empty one as
                // {}.
                std::string out = "{";
                bool first = true;
                for (auto& [key, value] : v) {
                    if (!first) out += ", ";
                    first = false;
                    out += "\"" + key + "\": " + value.ToString();
                }
                return out + "}";
            } else
                return Join(v);
        },
        value_);
}
