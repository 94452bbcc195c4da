#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/rooms/WireValue.h"

// The binary form of wire values: a type tag, then the content in little
// endian. Decoding is strict: every length is bounded, a bool is 0 or 1, a
// table's keys are unique and sorted, nesting is limited, and nothing may
// follow the last value. Anything else is refused with a reason.
class WireCodec {
public:
    static constexpr size_t MAX_MESSAGE_BYTES = 64 * 1024;
    static constexpr size_t MAX_STRING_BYTES = 4096;
    static constexpr size_t MAX_ARRAY_LENGTH = 16384;
    static constexpr size_t MAX_TABLE_ENTRIES = 256;
    static constexpr int MAX_DEPTH = 8;

    static void Append(std::vector<uint8_t>& out, const WireValue& value);
    // The same bytes for a field of one wire type (or a WireValue), without wrapping it in a WireValue first.
    template <class T>
    static void AppendField(std::vector<uint8_t>& out, const T& value);
    static std::vector<uint8_t> Encode(const WireValue& value);

    // Reads values one after another from a buffer.
    class Reader {
    public:
        explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
        // Returns false and sets Error() when the next value is malformed.
        bool Read(WireValue& out);
        bool ReadByte(uint8_t& out);
        bool AtEnd() const { return offset_ == bytes_.size(); }
        const std::string& Error() const { return error_; }

    private:
        std::span<const uint8_t> bytes_;
        size_t offset_ = 0;
        std::string error_;
    };

    // One whole value; refuses trailing bytes. Sets `error` on failure.
    static std::optional<WireValue> Decode(std::span<const uint8_t> bytes, std::string* error = nullptr);
};
