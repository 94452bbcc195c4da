/*
 * Converts a ChatMessage to its wire bytes and back. Encode shortens what exceeds the count and
 * length fields, whereas Decode rejects the whole input at the first broken rule.
 */
#include "platform/chat/ChatMessage.h"

#include <algorithm>

namespace {
// Must cover the values of ChatMessage::Kind; a kind added there but not here is rejected by
// Decode.
bool KnownKind(uint8_t kind) { return (kind >= 1 && kind <= 5) || (kind >= 100 && kind <= 105); }

void PutU16(std::vector<uint8_t>& out, size_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xff));
}
}  // namespace

// Layout: kind (1 byte), number (4 bytes, big-endian), text count (1 byte),
// then per text its length (2 bytes) and its bytes.
std::vector<uint8_t> ChatMessage::Encode() const {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(Type));
    // Unsigned, so a negative number keeps its bit pattern: -1 travels as four 0xff bytes and
    // decodes to -1.
    auto number = static_cast<uint32_t>(Number);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(number >> shift));
    size_t count = std::min(Texts.size(), MAX_TEXTS);
    out.push_back(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        size_t length = std::min<size_t>(Texts[i].size(), 0xffff);
        PutU16(out, length);
        out.insert(out.end(), Texts[i].begin(), Texts[i].begin() + static_cast<std::ptrdiff_t>(length));
    }
    return out;
}

std::optional<ChatMessage> ChatMessage::Decode(std::span<const uint8_t> bytes) {
    if (bytes.size() < 6 || bytes.size() > MAX_WIRE_BYTES || !KnownKind(bytes[0])) return std::nullopt;
    ChatMessage message;
    message.Type = static_cast<Kind>(bytes[0]);
    uint32_t number = 0;
    for (size_t i = 1; i <= 4; ++i) number = (number << 8) | bytes[i];
    message.Number = static_cast<int32_t>(number);
    size_t count = bytes[5];
    if (count > MAX_TEXTS) return std::nullopt;
    size_t at = 6;
    for (size_t i = 0; i < count; ++i) {
        // The position never passes the end, so this subtraction cannot wrap; comparing what
        // remains also avoids adding an untested length to the position.
        if (bytes.size() - at < 2) return std::nullopt;
        size_t length = (static_cast<size_t>(bytes[at]) << 8) | bytes[at + 1];
        at += 2;
        if (bytes.size() - at < length) return std::nullopt;
        message.Texts.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), length);
        at += length;
    }
    if (at != bytes.size()) return std::nullopt;
    return message;
}
