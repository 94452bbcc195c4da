#pragma once

#include <type_traits>

#include "platform/rooms/WireValue.h"

// Which wire type a C++ parameter takes, and the checked conversion both
// ways. A remote-call handler's parameter list is its wire schema: a value
// of any other type is refused, so an int parameter never sees a float.
template <class T>
struct WireConvert;

template <class T, WireType TYPE>
struct WireConvertExact {
    static constexpr WireType Type = TYPE;
    static bool From(const WireValue& value, T& out) {
        if (const T* v = value.Get<T>()) {
            out = *v;
            return true;
        }
        return false;
    }
    static WireValue To(const T& value) { return WireValue(value); }
};

template <> struct WireConvert<bool> : WireConvertExact<bool, WireType::Bool> {};
template <> struct WireConvert<uint8_t> : WireConvertExact<uint8_t, WireType::Byte> {};
template <> struct WireConvert<int32_t> : WireConvertExact<int32_t, WireType::Int> {};
template <> struct WireConvert<float> : WireConvertExact<float, WireType::Float> {};
template <> struct WireConvert<double> : WireConvertExact<double, WireType::Double> {};
template <> struct WireConvert<std::string> : WireConvertExact<std::string, WireType::String> {};
template <> struct WireConvert<Vector2> : WireConvertExact<Vector2, WireType::Vector2> {};
template <> struct WireConvert<Vector3> : WireConvertExact<Vector3, WireType::Vector3> {};
template <> struct WireConvert<Quaternion> : WireConvertExact<Quaternion, WireType::Rotation> {};
template <> struct WireConvert<std::vector<uint8_t>> : WireConvertExact<std::vector<uint8_t>, WireType::ByteArray> {};
template <> struct WireConvert<std::vector<int32_t>> : WireConvertExact<std::vector<int32_t>, WireType::IntArray> {};
template <> struct WireConvert<std::vector<float>> : WireConvertExact<std::vector<float>, WireType::FloatArray> {};
template <> struct WireConvert<std::vector<std::string>> : WireConvertExact<std::vector<std::string>, WireType::StringArray> {};
template <> struct WireConvert<std::vector<Vector2>> : WireConvertExact<std::vector<Vector2>, WireType::Vector2Array> {};
template <> struct WireConvert<std::vector<Vector3>> : WireConvertExact<std::vector<Vector3>, WireType::Vector3Array> {};
template <> struct WireConvert<WireArray> : WireConvertExact<WireArray, WireType::MixedArray> {};
template <> struct WireConvert<WireTable> : WireConvertExact<WireTable, WireType::Table> {};

// A WireValue parameter takes any value.
template <>
struct WireConvert<WireValue> {
    static constexpr WireType Type = static_cast<WireType>(255);
    static bool From(const WireValue& value, WireValue& out) {
        out = value;
        return true;
    }
    static WireValue To(const WireValue& value) { return value; }
};

template <class T>
using WireParam = std::remove_cvref_t<T>;

// Sending side: string literals become strings, everything else goes by its own type.
inline WireValue ToWire(const char* text) { return WireValue(std::string(text)); }
template <class T>
WireValue ToWire(const T& value) {
    return WireConvert<WireParam<T>>::To(value);
}
