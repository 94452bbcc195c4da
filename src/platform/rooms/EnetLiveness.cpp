#include "platform/rooms/EnetLiveness.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace {
// The bounds of a retransmission wait, milliseconds: not below a few frames
// of a client that acknowledges once per frame, not above what a path that
// slow would need anyway.
constexpr enet_uint32 RETRANSMIT_MIN_MS = 50;
constexpr enet_uint32 RETRANSMIT_MAX_MS = 2000;
// ENet drops a peer only after this long without any acknowledgement, far past the silence timeout.
constexpr double ENET_TIMEOUT_FLOOR_SECONDS = 30;
const uint8_t HEARTBEAT = 0;
}  // namespace

void EnsureEnetInitialized() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) throw std::runtime_error("ENet could not start");
        std::atexit(enet_deinitialize);
    });
}

void EnetLiveness::Prepare(ENetPeer* peer) const {
    // ENet's throttle drops unreliable packets when the round trip wobbles;
    // the streams are a few hundred bytes a second, so they are never thinned.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    auto timeout = static_cast<enet_uint32>(1000 * std::max(ENET_TIMEOUT_FLOOR_SECONDS, 4 * SilenceTimeout));
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, timeout, timeout);
}

void EnetLiveness::KeepRetransmissionsPrompt(ENetPeer* peer) {
    // ENet doubles a command's wait each time it goes unacknowledged; on a path
    // that loses a quarter of its datagrams that puts a few calls in a hundred
    // seconds behind, and every later call on the channel waits behind them.
    // Loss here is not congestion (the traffic is small), so each retry waits
    // one measured round trip and a little of its spread; a retry that turns
    // out needless costs a small datagram.
    enet_uint32 wait = std::clamp<enet_uint32>(peer->roundTripTime + 2 * peer->roundTripTimeVariance, RETRANSMIT_MIN_MS, RETRANSMIT_MAX_MS);
    for (ENetListIterator it = enet_list_begin(&peer->sentReliableCommands); it != enet_list_end(&peer->sentReliableCommands);
         it = enet_list_next(it)) {
        auto* command = reinterpret_cast<ENetOutgoingCommand*>(it);
        if (command->roundTripTimeout <= wait) continue;
        command->roundTripTimeout = wait;
        // ENet looks for timed-out commands only once the peer's next timeout has come.
        enet_uint32 due = command->sentTime + wait;
        if (ENET_TIME_LESS(due, peer->nextTimeout)) peer->nextTimeout = due;
    }
}

void EnetLiveness::SendHeartbeat(ENetPeer* peer) {
    ENetPacket* packet = enet_packet_create(&HEARTBEAT, 1, 0);
    if (packet && enet_peer_send(peer, HEARTBEAT_CHANNEL, packet) != 0) enet_packet_destroy(packet);
}
