#include "platform/chat/EnetChatHost.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/chat/ChatMessage.h"
#include "platform/engine/Log.h"
#include "platform/rooms/EnetRoomConnection.h"

namespace {
void PacketFreed(ENetPacket* packet) {
    auto* queue = static_cast<EnetChatHost::Queue*>(packet->userData);
    if (!queue) return;
    queue->Bytes -= std::min(queue->Bytes, packet->dataLength);
    if (queue->Gone && queue->Bytes == 0) delete queue;
}

ChatServer::PeerId IdOf(const ENetPeer* peer) {
    return static_cast<ChatServer::PeerId>(reinterpret_cast<uintptr_t>(peer->data));
}
}  // namespace

EnetChatHost::EnetChatHost(Options options) : options_(std::move(options)) {
    EnsureEnetInitialized();
    ENetAddress address;
    if (enet_address_set_host(&address, options_.BindAddress.c_str()) != 0)
        throw std::runtime_error("EnetChatHost - bad bind address " + options_.BindAddress);
    address.port = options_.Port;
    // A few slots past the limit, so that a connection over it is told why instead of being ignored.
    size_t slots = std::min<size_t>(options_.Server.Limits.MaxPeers + 16, ENET_PROTOCOL_MAXIMUM_PEER_ID);
    host_ = enet_host_create(&address, slots, 2, 0, 0);
    if (!host_)
        throw std::runtime_error("EnetChatHost - cannot bind UDP port " + std::to_string(options_.Port) + " on " + options_.BindAddress);
    host_->maximumPacketSize = ChatMessage::MAX_WIRE_BYTES;
    ENetAddress bound;
    port_ = enet_socket_get_address(host_->socket, &bound) == 0 ? bound.port : options_.Port;

    auto start = std::chrono::steady_clock::now();
    server_ = std::make_unique<ChatServer>(
        options_.Server,
        ChatServer::Transport{[this](ChatServer::PeerId id, const std::vector<uint8_t>& bytes) { Send(id, bytes); },
                              [this](ChatServer::PeerId id) {
                                  auto it = peers_.find(id);
                                  if (it == peers_.end()) return;
                                  it->second->data = nullptr;
                                  enet_peer_disconnect_later(it->second, 0);
                                  Forget(id);
                              },
                              [this](ChatServer::PeerId id) {
                                  auto it = queues_.find(id);
                                  return it == queues_.end() ? size_t{0} : it->second->Bytes;
                              },
                              [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }});
}

EnetChatHost::~EnetChatHost() {
    Stop();
    server_.reset();
    for (auto& [id, queue] : queues_) queue->Gone = true;
    // Destroying the host frees the packets still queued, and with the last one each queue's block.
    if (host_) enet_host_destroy(host_);
    for (auto& [id, queue] : queues_)
        if (queue->Bytes == 0) delete queue;
}

void EnetChatHost::Send(ChatServer::PeerId id, const std::vector<uint8_t>& bytes) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return;
    Queue* queue = queues_.at(id);
    packet->userData = queue;
    packet->freeCallback = PacketFreed;
    queue->Bytes += bytes.size();
    if (enet_peer_send(it->second, 0, packet) != 0) enet_packet_destroy(packet);
}

void EnetChatHost::Forget(ChatServer::PeerId id) {
    peers_.erase(id);
    auto queue = queues_.find(id);
    if (queue == queues_.end()) return;
    queue->second->Gone = true;
    if (queue->second->Bytes == 0) delete queue->second;
    queues_.erase(queue);
}

void EnetChatHost::Start() {
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] {
        while (running_.load()) HandleEvents(2);
    });
}

void EnetChatHost::Stop() {
    if (!running_.exchange(false)) return;
    if (thread_.joinable()) thread_.join();
}

void EnetChatHost::Service(int timeoutMs) { HandleEvents(timeoutMs); }

void EnetChatHost::HandleEvents(int timeoutMs) {
    std::lock_guard lock(mutex_);
    ENetEvent event;
    int result = enet_host_service(host_, &event, static_cast<enet_uint32>(timeoutMs));
    while (result > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            ChatServer::PeerId id = nextPeer_++;
            event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
            peers_[id] = event.peer;
            queues_[id] = new Queue{};
            enet_peer_timeout(event.peer, 0, options_.TimeoutMs, options_.TimeoutMs);
            server_->PeerConnected(id);
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            ChatServer::PeerId id = IdOf(event.peer);
            if (peers_.count(id)) server_->PeerMessage(id, std::span<const uint8_t>(event.packet->data, event.packet->dataLength));
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            ChatServer::PeerId id = IdOf(event.peer);
            event.peer->data = nullptr;
            if (peers_.count(id)) {
                Forget(id);
                server_->PeerDisconnected(id);
            }
            break;
        }
        case ENET_EVENT_TYPE_NONE: break;
        }
        result = enet_host_service(host_, &event, 0);
    }
    if (result < 0) Log::Warning("EnetChatHost - the UDP socket reported an error");
    enet_host_flush(host_);
}
