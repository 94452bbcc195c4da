#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/Math.h"

// The kinds of value that travel between clients: what remote calls,
// instantiation data, raised events, streams and room properties carry.
enum class WireType : uint8_t {
    Null = 0,
    Bool = 1,
    Byte = 2,
    Int = 3,
    Float = 4,
    Double = 5,
    String = 6,
    Vector2 = 7,
    Vector3 = 8,
    Rotation = 9,
    ByteArray = 10,
    IntArray = 11,
    FloatArray = 12,
    StringArray = 13,
    Vector2Array = 14,
    Vector3Array = 15,
    MixedArray = 16,
    Table = 17,
};
inline constexpr uint8_t WIRE_TYPE_COUNT = 18;

const char* WireTypeName(WireType type);

class WireValue;
using WireArray = std::vector<WireValue>;
using WireTable = std::map<std::string, WireValue>;

// One value of any wire type. Equality compares type and content exactly.
class WireValue {
public:
    using Storage = std::variant<std::monostate, bool, uint8_t, int32_t, float, double, std::string, Vector2, Vector3,
                                 Quaternion, std::vector<uint8_t>, std::vector<int32_t>, std::vector<float>,
                                 std::vector<std::string>, std::vector<Vector2>, std::vector<Vector3>, WireArray,
                                 WireTable>;

    WireValue() = default;
    WireValue(std::nullptr_t) {}
    WireValue(bool v) : value_(v) {}
    WireValue(uint8_t v) : value_(v) {}
    WireValue(int32_t v) : value_(v) {}
    WireValue(float v) : value_(v) {}
    WireValue(double v) : value_(v) {}
    WireValue(const char* v) : value_(std::string(v)) {}
    WireValue(std::string v) : value_(std::move(v)) {}
    WireValue(const Vector2& v) : value_(v) {}
    WireValue(const Vector3& v) : value_(v) {}
    WireValue(const Quaternion& v) : value_(v) {}
    WireValue(std::vector<uint8_t> v) : value_(std::move(v)) {}
    WireValue(std::vector<int32_t> v) : value_(std::move(v)) {}
    WireValue(std::vector<float> v) : value_(std::move(v)) {}
    WireValue(std::vector<std::string> v) : value_(std::move(v)) {}
    WireValue(std::vector<Vector2> v) : value_(std::move(v)) {}
    WireValue(std::vector<Vector3> v) : value_(std::move(v)) {}
    WireValue(WireArray v) : value_(std::move(v)) {}
    WireValue(WireTable v) : value_(std::move(v)) {}

    WireType Type() const { return static_cast<WireType>(value_.index()); }
    bool IsNull() const { return value_.index() == 0; }

    template <class T>
    bool Is() const { return std::holds_alternative<T>(value_); }
    // Throws std::bad_variant_access when the value holds another type; check Is<T>() first.
    template <class T>
    const T& As() const { return std::get<T>(value_); }
    template <class T>
    T& As() { return std::get<T>(value_); }
    // The value when it holds T, else null.
    template <class T>
    const T* Get() const { return std::get_if<T>(&value_); }

    const Storage& Raw() const { return value_; }
    bool operator==(const WireValue& other) const;
    bool operator!=(const WireValue& other) const { return !(*this == other); }

    // Short readable form for log lines and test failures.
    std::string ToString() const;

private:
    Storage value_;
};
