#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One message between a chat client and the chat server: a kind, a number
// and a list of texts, in a small length-prefixed layout. Decoding checks
// every length against the bytes at hand and the bounds below.
struct ChatMessage {
    enum class Kind : uint8_t {
        // client to server
        Hello = 1,        // texts: user id, backend session, region, app version
        SetPresence = 2,  // number: presence; texts: [status message]
        Subscribe = 3,    // texts: user ids
        Unsubscribe = 4,  // texts: user ids
        SendPrivate = 5,  // texts: addressee, text
        // server to client
        Welcome = 100,      // texts: user id
        Closing = 101,      // texts: why the server ends the connection
        Presence = 102,     // number: presence; texts: user id, [status message]
        Private = 103,      // texts: sender, addressee, text (stamped by the server)
        Undelivered = 104,  // texts: addressee, text, why
        Refused = 105,      // texts: why a request was not served
    };

    static constexpr size_t MAX_WIRE_BYTES = 16 * 1024;
    static constexpr size_t MAX_TEXTS = 64;

    Kind Type = Kind::Hello;
    int32_t Number = 0;
    std::vector<std::string> Texts;

    std::vector<uint8_t> Encode() const;
    // Empty for anything malformed: unknown kind, truncated, trailing bytes, past the bounds.
    static std::optional<ChatMessage> Decode(std::span<const uint8_t> bytes);
};
