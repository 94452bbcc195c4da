#include "platform/rooms/EnetRoomHost.h"

#include <enet/enet.h>

#include <chrono>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/rooms/EnetRoomConnection.h"
#include "platform/rooms/WireCodec.h"

EnetRoomHost::EnetRoomHost(Options options) : options_(std::move(options)) {
    EnsureEnetInitialized();
    ENetAddress address;
    if (enet_address_set_host(&address, options_.BindAddress.c_str()) != 0)
        throw std::runtime_error("EnetRoomHost - bad bind address " + options_.BindAddress);
    address.port = options_.Port;
    host_ = enet_host_create(&address, options_.MaxPeers, 2, 0, 0);
    if (!host_) throw std::runtime_error("EnetRoomHost - cannot bind UDP port " + std::to_string(options_.Port));
    host_->maximumPacketSize = WireCodec::MAX_MESSAGE_BYTES;
    ENetAddress bound;
    port_ = enet_socket_get_address(host_->socket, &bound) == 0 ? bound.port : options_.Port;

    auto start = std::chrono::steady_clock::now();
    server_ = std::make_unique<RoomServer>(
        options_.Server,
        [this](RoomServer::PeerId id, const std::vector<uint8_t>& bytes, bool reliable) {
            auto it = peers_.find(id);
            if (it == peers_.end()) return;
            ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
            if (packet && enet_peer_send(it->second, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
        },
        [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); });
}

EnetRoomHost::~EnetRoomHost() {
    Stop();
    server_.reset();
    if (host_) enet_host_destroy(host_);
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
            KeepUnreliableFlowing(event.peer);
            server_->PeerConnected(id);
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
            if (peers_.erase(id)) server_->PeerDisconnected(id);
            break;
        }
        case ENET_EVENT_TYPE_NONE: break;
        }
        result = enet_host_service(host_, &event, 0);
    }
    if (result < 0) Log::Warning("EnetRoomHost - the UDP socket reported an error");
    enet_host_flush(host_);
}
