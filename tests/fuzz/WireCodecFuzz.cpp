#include <cstdlib>
#include <span>

#include "FuzzTarget.h"
#include "platform/rooms/RoomMessage.h"
#include "platform/rooms/WireCodec.h"

// Any bytes as a wire value and as a room message: refused or read, and
// what is read encodes to bytes that read back to the same encoding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    if (auto value = WireCodec::Decode(bytes)) {
        auto encoded = WireCodec::Encode(*value);
        auto again = WireCodec::Decode(encoded);
        if (!again || WireCodec::Encode(*again) != encoded) std::abort();
    }
    if (auto message = RoomMessage::Decode(bytes)) {
        auto encoded = message->Encode();
        auto again = RoomMessage::Decode(encoded);
        if (!again || again->Encode() != encoded) std::abort();
    }
    return 0;
}
