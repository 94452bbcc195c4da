#include "platform/rooms/EnetRoomHost.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/rooms/EnetRoomConnection.h"
#include "platform/rooms/WireCodec.h"

namespace {
// ENet slots beyond the server's limit, so that a connection over it is told why instead of being ignored.
constexpr size_t REFUSAL_HEADROOM = 16;

void PacketDelivered(ENetPacket* packet) {
    auto* queue = static_cast<EnetRoomHost::Queue*>(packet->userData);
    if (!queue) return;
    queue->Bytes -= std::min(queue->Bytes, packet->dataLength);
    if (queue->Gone && queue->Bytes == 0) delete queue;
}
}  // namespace

EnetRoomHost::EnetRoomHost(Options options) : options_(std::move(options)) {
    EnsureEnetInitialized();
    ENetAddress address;
    if (enet_address_set_host(&address, options_.BindAddress.c_str()) != 0)
        throw std::runtime_error("EnetRoomHost - bad bind address " + options_.BindAddress);
    address.port = options_.Port;
    const RoomLimits& limits = options_.Server.Limits;
    host_ = enet_host_create(&address, limits.MaxPeers + REFUSAL_HEADROOM, 2, 0, 0);
    if (!host_)
        throw std::runtime_error("EnetRoomHost - cannot bind UDP port " + std::to_string(options_.Port) + " on " + options_.BindAddress);
    host_->maximumPacketSize = WireCodec::MAX_MESSAGE_BYTES;
    // A flood of connection attempts from one address takes only a few slots, refused or not.
    host_->duplicatePeers = std::max<size_t>(1, limits.MaxPeersPerAddress + 2);
    ENetAddress bound;
    port_ = enet_socket_get_address(host_->socket, &bound) == 0 ? bound.port : options_.Port;

    auto start = std::chrono::steady_clock::now();
    server_ = std::make_unique<RoomServer>(
        options_.Server, [this](RoomServer::PeerId id, const std::vector<uint8_t>& bytes, bool reliable) { Send(id, bytes, reliable); },
        [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); },
        [this](RoomServer::PeerId id) {
            auto it = peers_.find(id);
            if (it == peers_.end()) return;
            it->second->data = nullptr;
            enet_peer_disconnect_later(it->second, 0);
            Forget(id);
        });
}

EnetRoomHost::~EnetRoomHost() {
    Stop();
    server_.reset();
    for (auto& [id, queue] : queues_) queue->Gone = true;
    // Destroying the host frees the packets still queued, which frees their queues' blocks.
    if (host_) enet_host_destroy(host_);
    for (auto& [id, queue] : queues_)
        if (queue->Bytes == 0) delete queue;
}

void EnetRoomHost::Send(RoomServer::PeerId id, const std::vector<uint8_t>& bytes, bool reliable) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    Queue* queue = queues_.at(id);
    if (queue->Bytes + bytes.size() > options_.Server.Limits.MaxQueuedBytes) {
        if (std::find(overfull_.begin(), overfull_.end(), id) == overfull_.end()) overfull_.push_back(id);
        return;
    }
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return;
    packet->userData = queue;
    packet->freeCallback = PacketDelivered;
    queue->Bytes += bytes.size();
    if (enet_peer_send(it->second, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
}

void EnetRoomHost::Forget(RoomServer::PeerId id) {
    peers_.erase(id);
    auto queue = queues_.find(id);
    if (queue == queues_.end()) return;
    queue->second->Gone = true;
    if (queue->second->Bytes == 0) delete queue->second;
    queues_.erase(queue);
}

void EnetRoomHost::CutOverfullPeers() {
    auto overfull = std::move(overfull_);
    overfull_.clear();
    for (RoomServer::PeerId id : overfull) {
        auto it = peers_.find(id);
        if (it == peers_.end()) continue;
        Log::Warning("EnetRoomHost - cut off peer {}: more than {} bytes were waiting for it", id,
                     options_.Server.Limits.MaxQueuedBytes);
        ENetPeer* peer = it->second;
        peer->data = nullptr;
        // Disconnecting drops what is queued for the peer and tells it why.
        enet_peer_disconnect(peer, ROOM_DISCONNECT_QUEUE_FULL);
        Forget(id);
        server_->PeerDisconnected(id);
    }
}

void EnetRoomHost::Start() {
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] {
        while (running_.load()) HandleEvents(2);
    });
}

void EnetRoomHost::Stop() {
    if (!running_.exchange(false)) return;
    if (thread_.joinable()) thread_.join();
}

void EnetRoomHost::Service(int timeoutMs) { HandleEvents(timeoutMs); }

RoomServer::Stats EnetRoomHost::Stats() {
    std::lock_guard lock(mutex_);
    return server_->GetStats();
}

void EnetRoomHost::HandleEvents(int timeoutMs) {
    std::lock_guard lock(mutex_);
    ENetEvent event;
    int result = enet_host_service(host_, &event, static_cast<enet_uint32>(timeoutMs));
    while (result > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            RoomServer::PeerId id = nextPeer_++;
            event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
            peers_[id] = event.peer;
            queues_[id] = new Queue{};
            KeepUnreliableFlowing(event.peer);
            char ip[64] = {};
            enet_address_get_host_ip(&event.peer->address, ip, sizeof ip);
            server_->PeerConnected(id, ip);
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            auto id = static_cast<RoomServer::PeerId>(reinterpret_cast<uintptr_t>(event.peer->data));
            if (peers_.count(id)) server_->PeerMessage(id, std::span<const uint8_t>(event.packet->data, event.packet->dataLength));
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            auto id = static_cast<RoomServer::PeerId>(reinterpret_cast<uintptr_t>(event.peer->data));
            event.peer->data = nullptr;
            if (peers_.count(id)) {
                Forget(id);
                server_->PeerDisconnected(id);
            }
            break;
        }
        case ENET_EVENT_TYPE_NONE: break;
        }
        CutOverfullPeers();
        result = enet_host_service(host_, &event, 0);
    }
    if (result < 0) Log::Warning("EnetRoomHost - the UDP socket reported an error");
    enet_host_flush(host_);
}
