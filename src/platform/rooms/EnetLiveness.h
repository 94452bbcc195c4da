#pragma once

#include <cstdint>

typedef struct _ENetPeer ENetPeer;

// How our ENet connections stay up on a lossy path and still notice a peer
// that is gone: both ends send a small heartbeat several times a second on
// a channel of its own, and a peer heard nothing from for SilenceTimeout is
// taken as gone. ENet's own timeouts are raised well past that, and its
// retransmissions are kept to the measured round trip instead of doubling
// their wait on every loss, so loss alone never drops a live peer.
struct EnetLiveness {
    double HeartbeatInterval = 0.2;  // seconds between heartbeats, each way
    double SilenceTimeout = 3.0;     // seconds

    // ENet channels: reliable ordered messages, unreliable streams, heartbeats.
    static constexpr uint8_t RELIABLE_CHANNEL = 0;
    static constexpr uint8_t UNRELIABLE_CHANNEL = 1;
    static constexpr uint8_t HEARTBEAT_CHANNEL = 2;
    static constexpr uint8_t CHANNELS = 3;

    // Readies a newly connected peer: unreliable packets never thinned, ENet's timeouts raised.
    void Prepare(ENetPeer* peer) const;
    // Caps the wait before each of the peer's unacknowledged reliable commands is sent again
    // at its measured round trip; call before every service of the host.
    static void KeepRetransmissionsPrompt(ENetPeer* peer);
    static void SendHeartbeat(ENetPeer* peer);
};

// ENet's process-wide start-up, done once.
void EnsureEnetInitialized();

// What a host's disconnection carries when it cut a client off.
inline constexpr uint32_t ROOM_DISCONNECT_QUEUE_FULL = 1;  // too much was waiting to be delivered to it
inline constexpr uint32_t ROOM_DISCONNECT_SILENT = 2;      // nothing was heard from it for the silence timeout
