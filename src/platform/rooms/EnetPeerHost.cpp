/*
 * Runs an ENet server socket and presents its connections as numeric peer ids with callbacks.
 * HandleEvents does the work, either on the thread from Start or through Service: it tightens
 * retransmissions, drains events into the handlers, sends heartbeats, drops silent peers and
 * flushes. Send counts a peer's undelivered bytes in a heap block shared with its packets, and
 * PacketFreed takes them off again. That block can outlive the peer's entry, so whichever of
 * Forget and the last freed packet comes later deletes it.
 */
#include "platform/rooms/EnetPeerHost.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/engine/Log.h"

namespace {
// ENet calls this as it destroys a packet. With 300 and 200 bytes queued when the peer is
// forgotten, the block survives the first packet (200 left) and is deleted with the second.
void PacketFreed(ENetPacket* packet) {
    auto* queue = static_cast<EnetPeerHost::Queue*>(packet->userData);
    if (!queue) return;
    queue->Bytes -= std::min(queue->Bytes, packet->dataLength);
    if (queue->Gone && queue->Bytes == 0) delete queue;
}

// The id is stored in the data pointer itself, not behind it; a cleared pointer reads as 0.
EnetPeerHost::PeerId IdOf(const ENetPeer* peer) {
    return static_cast<EnetPeerHost::PeerId>(reinterpret_cast<uintptr_t>(peer->data));
}

// A steady clock, so changes to the system time can't make peers look silent.
double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}  // namespace

EnetPeerHost::EnetPeerHost(Options options) : options_(std::move(options)) {
    EnsureEnetInitialized();
    ENetAddress address;
    if (enet_address_set_host(&address, options_.BindAddress.c_str()) != 0)
        throw std::runtime_error(options_.Name + " - bad bind address " + options_.BindAddress);
    address.port = options_.Port;
    // ENet refuses to create a host with more peers than this, so a larger request is lowered
    // rather than failing.
    size_t slots = std::min<size_t>(options_.Slots, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    host_ = enet_host_create(&address, slots, EnetLiveness::CHANNELS, 0, 0);
    if (!host_)
        throw std::runtime_error(options_.Name + " - cannot bind UDP port " + std::to_string(options_.Port) + " on " +
                                 options_.BindAddress);
    host_->maximumPacketSize = options_.MaxPacketBytes;
    if (options_.SlotsPerAddress > 0) host_->duplicatePeers = options_.SlotsPerAddress;
    ENetAddress bound;
    // Asks the socket for its port, because with a requested port of 0 the system picks one.
    port_ = enet_socket_get_address(host_->socket, &bound) == 0 ? bound.port : options_.Port;
}

EnetPeerHost::~EnetPeerHost() {
    // The service thread must have ended before the peers and the host are taken apart.
    Stop();
    // A block with nothing queued goes now; destroying the host frees the packets still
    // queued, and with the last one each other block (so no block is touched after that).
    for (auto& [id, peer] : peers_) {
        peer.Waiting->Gone = true;
        if (peer.Waiting->Bytes == 0) delete peer.Waiting;
    }
    peers_.clear();
    if (host_) enet_host_destroy(host_);
}

// An unknown or already forgotten id is ignored, so callers may send to a peer that has just left.
void EnetPeerHost::Send(PeerId id, const std::vector<uint8_t>& bytes, bool reliable) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return;
    packet->userData = it->second.Waiting;
    packet->freeCallback = PacketFreed;
    // Counted before sending, because a refused packet is destroyed below and its callback
    // subtracts the same bytes.
    it->second.Waiting->Bytes += bytes.size();
    if (enet_peer_send(it->second.Enet, reliable ? EnetLiveness::RELIABLE_CHANNEL : EnetLiveness::UNRELIABLE_CHANNEL, packet) != 0)
        enet_packet_destroy(packet);
}

size_t EnetPeerHost::Queued(PeerId id) const {
    auto it = peers_.find(id);
    return it == peers_.end() ? 0 : it->second.Waiting->Bytes;
}

// What is already queued is still delivered before the disconnection, so the byte block usually
// lives on after Forget.
void EnetPeerHost::CloseLater(PeerId id) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    // Detaches the ENet slot, so later events from it no longer lead to this id.
    it->second.Enet->data = nullptr;
    enet_peer_disconnect_later(it->second.Enet, 0);
    Forget(id);
}

void EnetPeerHost::Cut(PeerId id, uint32_t reason) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    it->second.Enet->data = nullptr;
    // Disconnecting drops what is queued for the peer and tells it why.
    enet_peer_disconnect(it->second.Enet, reason);
    Forget(id);
}

void EnetPeerHost::Forget(PeerId id) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    Queue* queue = it->second.Waiting;
    queue->Gone = true;
    if (queue->Bytes == 0) delete queue;
    peers_.erase(it);
}

void EnetPeerHost::Start() {
    // A second call while running does nothing; assigning over a joinable thread would end the
    // program.
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] {
        while (running_.load()) HandleEvents(2);
    });
}

void EnetPeerHost::Stop() {
    if (!running_.exchange(false)) return;
    // Waits for the current HandleEvents pass, handlers included, so it must not be called from a
    // handler on that thread: a thread can't join itself.
    if (thread_.joinable()) thread_.join();
}

void EnetPeerHost::Service(int timeoutMs) { HandleEvents(timeoutMs); }

// The time must come from Seconds(), like LastHeard. With the 3 s default, a peer last heard at
// 6.9 is dropped at 10.0, while one heard at 7.5 gets a heartbeat.
void EnetPeerHost::KeepAlive(double now) {
    if (now < nextKeepAlive_) return;
    nextKeepAlive_ = now + options_.Liveness.HeartbeatInterval;
    // Collected first, because Forget erases from peers_ and would break the loop over it.
    std::vector<PeerId> silent;
    for (auto& [id, peer] : peers_) {
        if (now - peer.LastHeard > options_.Liveness.SilenceTimeout)
            silent.push_back(id);
        else
            EnetLiveness::SendHeartbeat(peer.Enet);
    }
    for (PeerId id : silent) {
        Log::Info("{} - peer {} was silent for {:.1f} s and is taken as gone", options_.Name, id, now - peers_.at(id).LastHeard);
        ENetPeer* peer = peers_.at(id).Enet;
        peer->data = nullptr;
        // ENet raises no disconnect event for this call, so the handlers are run by hand below.
        enet_peer_disconnect_now(peer, ROOM_DISCONNECT_SILENT);
        Forget(id);
        if (handlers_.Disconnected) handlers_.Disconnected(id);
        if (handlers_.AfterEvent) handlers_.AfterEvent();
    }
}

void EnetPeerHost::HandleEvents(int timeoutMs) {
    std::lock_guard lock(mutex_);
    // Peers still shaking hands too: on a lossy path ENet's doubling waits would keep a player
    // waiting seconds for the server to take its connection.
    for (size_t i = 0; i < host_->peerCount; ++i)
        if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) EnetLiveness::KeepRetransmissionsPrompt(&host_->peers[i]);
    ENetEvent event;
    // Only this first call waits; those in the loop pass 0 and just drain what is ready.
    int result = enet_host_service(host_, &event, static_cast<enet_uint32>(timeoutMs));
    while (result > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            PeerId id = nextPeer_++;
            event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
            // Registered before the Connected handler runs, so the handler can already send to the
            // id. Starting LastHeard now gives the peer a full silence timeout.
            peers_[id] = Peer{event.peer, new Queue{}, Seconds()};
            options_.Liveness.Prepare(event.peer);
            char ip[64] = {};
            enet_address_get_host_ip(&event.peer->address, ip, sizeof ip);
            if (handlers_.Connected) handlers_.Connected(id, ip);
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            PeerId id = IdOf(event.peer);
            auto it = peers_.find(id);
            if (it != peers_.end()) {
                // Any packet counts as a sign of life, but heartbeats are not passed on to the
                // handler.
                it->second.LastHeard = Seconds();
                if (event.channelID != EnetLiveness::HEARTBEAT_CHANNEL && handlers_.Received)
                    handlers_.Received(id, std::span<const uint8_t>(event.packet->data, event.packet->dataLength));
            }
            // The span given to Received points into this packet, so a handler must copy what it
            // wants to keep.
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            PeerId id = IdOf(event.peer);
            event.peer->data = nullptr;
            // Peers dropped through CloseLater or Cut were forgotten there and had their data
            // cleared, so this reports only a peer still listed.
            if (peers_.count(id)) {
                Forget(id);
                if (handlers_.Disconnected) handlers_.Disconnected(id);
            }
            break;
        }
        case ENET_EVENT_TYPE_NONE: break;
        }
        if (handlers_.AfterEvent) handlers_.AfterEvent();
        result = enet_host_service(host_, &event, 0);
    }
    if (result < 0) Log::Warning("{} - the UDP socket reported an error", options_.Name);
    KeepAlive(Seconds());
    // Sends the heartbeats and replies queued during this pass now instead of at the next service
    // call.
    enet_host_flush(host_);
}
