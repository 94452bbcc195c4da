#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/engine/Math.h"
#include "platform/rooms/RoomTypes.h"
#include "platform/rooms/WireValue.h"

// What one parameter of a remote call accepts besides its type. Numbers lie
// in [Min, Max] (a float must also be finite), vectors and rotations have
// finite components, strings and arrays have at most MaxLength elements.
// The defaults accept every finite value of the type.
template <class T>
struct ParamRange {
    bool Accepts(const T&) const { return true; }
    std::string Describe() const { return {}; }
};

template <class T>
    requires std::is_arithmetic_v<T> && (!std::same_as<T, bool>)
struct ParamRange<T> {
    T Min = std::numeric_limits<T>::lowest();
    T Max = std::numeric_limits<T>::max();
    // False for NaN too, which compares unequal to every bound.
    bool Accepts(const T& value) const { return value >= Min && value <= Max; }
    std::string Describe() const { return fmt::format("{} .. {}", Min, Max); }
};

template <class T>
    requires std::same_as<T, Vector2> || std::same_as<T, Vector3> || std::same_as<T, Quaternion>
struct ParamRange<T> {
    bool Accepts(const T& value) const {
        for (int i = 0; i < T::length(); ++i)
            if (!std::isfinite(value[i])) return false;
        return true;
    }
    std::string Describe() const { return "finite components"; }
};

template <>
struct ParamRange<std::string> {
    size_t MaxLength = std::numeric_limits<size_t>::max();
    bool Accepts(const std::string& value) const { return value.size() <= MaxLength; }
    std::string Describe() const { return fmt::format("at most {} bytes", MaxLength); }
};

template <class E>
struct ParamRange<std::vector<E>> {
    size_t MaxLength = std::numeric_limits<size_t>::max();
    ParamRange<E> Element{};
    bool Accepts(const std::vector<E>& value) const {
        if (value.size() > MaxLength) return false;
        for (const E& e : value)
            if (!Element.Accepts(e)) return false;
        return true;
    }
    std::string Describe() const { return fmt::format("at most {} elements, each {}", MaxLength, Element.Describe()); }
};

// The closed range [min, max] for a number parameter.
template <class T>
constexpr ParamRange<T> Between(T min, T max) {
    return ParamRange<T>{min, max};
}

// A sent value fits a parameter of type T when it converts to T implicitly
// and without narrowing: an int does not go as a float, a double as a
// float, nor a bool or a char as a string.
template <class Given, class T>
concept SendsAs = std::convertible_to<Given, T> && requires(Given&& given) { T{std::forward<Given>(given)}; };

// One remote call, declared once beside the component that answers it: its
// name on the wire, its parameter types and their ranges. The handler's
// registration and every send site name this declaration, so a misspelt call
// or an argument of the wrong type does not compile, and the room layer
// refuses a received call whose values fall outside the ranges before its
// handler runs.
//     static constexpr RemoteCall<int, float> CHANGE_HEALTH_CALL{"OnChangeHealthNetwork"};
template <class... Args>
class RemoteCall {
public:
    static_assert((std::same_as<Args, std::remove_cvref_t<Args>> && ...), "remote-call parameters are plain value types");

    using Values = std::tuple<Args...>;

    consteval explicit RemoteCall(const char* name) : name_(CheckedName(name)) {}
    consteval RemoteCall(const char* name, ParamRange<Args>... ranges) : name_(CheckedName(name)), ranges_{ranges...} {}

    constexpr const char* Name() const { return name_; }
    static constexpr size_t Arity() { return sizeof...(Args); }

    // The index of the first value outside its range, or -1 when every value fits; `why` says what it should be.
    int FirstOutOfRange(const Values& values, std::string& why) const {
        int bad = -1;
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((bad < 0 && !std::get<I>(ranges_).Accepts(std::get<I>(values))
                  ? (bad = static_cast<int>(I), why = std::get<I>(ranges_).Describe(), 0)
                  : 0),
             ...);
        }(std::index_sequence_for<Args...>{});
        return bad;
    }

private:
    static consteval const char* CheckedName(const char* name) {
        size_t length = std::string_view(name).size();
        if (length == 0 || length > MAX_CALL_NAME_BYTES) throw std::logic_error("a remote call's name has 1 to MAX_CALL_NAME_BYTES bytes");
        return name;
    }

    const char* name_;
    std::tuple<ParamRange<Args>...> ranges_{};
};
