#pragma once

#include <cstddef>
#include <cstdint>

// A user's presence as the chat service reports it.
namespace ChatPresence {
inline constexpr int Offline = 0;
inline constexpr int Online = 2;
inline constexpr int Away = 3;
inline constexpr int Playing = 6;
inline bool IsKnown(int value) { return value == Offline || value == Online || value == Away || value == Playing; }
}  // namespace ChatPresence

// What one chat user may ask of the server; past these a request is refused, not served.
struct ChatLimits {
    size_t MaxTextBytes = 1024;     // a private message's text
    size_t MaxIdBytes = 64;         // a user id, a region
    size_t MaxSubscriptions = 200;  // presence subscriptions held at once
    size_t MaxQueuedBytes = 256 * 1024;  // waiting to be delivered to one user
    double SendsPerSecond = 10;     // messages, presence changes and subscription changes
    double SendBurst = 30;          // sent at once after a quiet spell
    size_t MaxPeers = 4000;  // ENet serves at most 4095 on one port
};
