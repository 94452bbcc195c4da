/*
 * Turns the bytes of one room message into a typed RoomMessage and back. Decode checks the size,
 * takes the first byte as the kind and looks it up in a 256-entry table, whose decoder reads that
 * kind's fields in the order its Fields list gives. The table is generated from the alternatives
 * of Body, so a struct added there is decodable without an edit here. Malformed input is reported
 * through a null result and an optional error text, while an oversized message being encoded
 * throws.
 */
#include "platform/rooms/RoomMessage.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "platform/rooms/WireConvert.h"

namespace {
using Body = RoomMessage::Body;
constexpr size_t KIND_COUNT = std::variant_size_v<Body>;

template <size_t I>
using KindAt = std::variant_alternative_t<I, Body>;

// Every kind has its own first byte.
constexpr bool KindsAreDistinct() {
    // Runs at compile time: a repeated byte would let one kind overwrite another's slot in the
    // table below, so it stops the build instead.
    std::array<uint8_t, KIND_COUNT> bytes{};
    [&]<size_t... I>(std::index_sequence<I...>) { ((bytes[I] = static_cast<uint8_t>(KindAt<I>::KIND)), ...); }(
        std::make_index_sequence<KIND_COUNT>{});
    for (size_t i = 0; i < KIND_COUNT; ++i)
        for (size_t j = i + 1; j < KIND_COUNT; ++j)
            if (bytes[i] == bytes[j]) return false;
    return true;
}
static_assert(KindsAreDistinct(), "two message kinds share a first byte");

// Reads one value and moves it into the field only if its wire type is exactly T; nothing is
// converted. The index in the error counts from 0, so a bad ProtocolVersion in Hello is reported
// as field 4.
template <class T>
bool ReadField(WireCodec::Reader& reader, T& field, size_t index, const char* name, std::string* error) {
    WireValue value;
    if (!reader.Read(value)) {
        if (error) *error = std::string(name) + " field " + std::to_string(index) + ": " + reader.Error();
        return false;
    }
    if constexpr (std::is_same_v<T, WireValue>) {
        field = std::move(value);
    } else {
        if (!value.Is<T>()) {
            if (error)
                *error = std::string(name) + " field " + std::to_string(index) + " is " + WireTypeName(value.Type()) +
                         ", expected " + WireTypeName(WireConvert<T>::Type);
            return false;
        }
        field = std::move(value.As<T>());
    }
    return true;
}

// Reads the fields of kind M in order; nothing may follow the last.
template <class M>
std::optional<RoomMessage> DecodeAs(WireCodec::Reader& reader, std::string* error) {
    M message;
    size_t index = 0;
    bool ok = true;
    // The comma fold runs left to right, which keeps wire order. Once a field fails, the && skips
    // the remaining reads, so the error text stays that of the first failure.
    std::apply([&](auto&... field) { ((ok = ok && ReadField(reader, field, index++, M::NAME, error)), ...); },
               M::Fields(message));
    if (!ok) return std::nullopt;
    if (!reader.AtEnd()) {
        if (error) *error = std::string(M::NAME) + " has trailing bytes";
        return std::nullopt;
    }
    return RoomMessage(std::move(message));
}

struct KindEntry {
    const char* Name = nullptr;
    std::optional<RoomMessage> (*Decode)(WireCodec::Reader&, std::string*) = nullptr;
};

// By first byte: each kind's name and decoder; empty for a byte that names no kind.
const std::array<KindEntry, 256>& Kinds() {
    // Built once, on first use, and constant afterwards.
    static const std::array<KindEntry, 256> kinds = [] {
        std::array<KindEntry, 256> table{};
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((table[static_cast<uint8_t>(KindAt<I>::KIND)] = KindEntry{KindAt<I>::NAME, &DecodeAs<KindAt<I>>}), ...);
        }(std::make_index_sequence<KIND_COUNT>{});
        return table;
    }();
    return kinds;
}
}  // namespace

RoomMessage::Kind RoomMessage::Op() const {
    return std::visit([](const auto& m) { return std::decay_t<decltype(m)>::KIND; }, body_);
}

// Any byte value is a valid index here; 0, for example, has no entry and gives "unknown".
const char* RoomMessage::KindName(Kind kind) {
    const char* name = Kinds()[static_cast<uint8_t>(kind)].Name;
    return name ? name : "unknown";
}

// The size includes the kind byte, and a message of exactly the limit passes, as it does in
// Decode.
void RoomMessage::CheckSize(const std::vector<uint8_t>& out) {
    if (out.size() > WireCodec::MAX_MESSAGE_BYTES) throw std::runtime_error("RoomMessage::Encode - message too large");
}

std::vector<uint8_t> RoomMessage::Encode() const {
    return std::visit([](const auto& m) { return Encode(m); }, body_);
}

std::optional<RoomMessage> RoomMessage::Decode(std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.size() > WireCodec::MAX_MESSAGE_BYTES) {
        if (error) *error = "message of " + std::to_string(bytes.size()) + " bytes is too large";
        return std::nullopt;
    }
    WireCodec::Reader reader(bytes);
    uint8_t kindByte = 0;
    if (!reader.ReadByte(kindByte)) {
        if (error) *error = "empty message";
        return std::nullopt;
    }
    const KindEntry& entry = Kinds()[kindByte];
    if (!entry.Decode) {
        if (error) *error = "unknown message kind " + std::to_string(kindByte);
        return std::nullopt;
    }
    return entry.Decode(reader, error);
}
