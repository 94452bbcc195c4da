#include "platform/rooms/EnetRoomConnection.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/rooms/RoomTypes.h"
#include "platform/rooms/WireCodec.h"

void KeepUnreliableFlowing(ENetPeer* peer) {
    // ENet's throttle drops unreliable packets when the round trip wobbles;
    // the streams are a few hundred bytes a second, so they are never thinned.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

void EnsureEnetInitialized() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) throw std::runtime_error("ENet could not start");
        std::atexit(enet_deinitialize);
    });
}

EnetRoomConnection::EnetRoomConnection(const std::string& host, uint16_t port, const std::string& localAddress) {
    EnsureEnetInitialized();
    ENetAddress local{ENET_HOST_ANY, 0};
    if (!localAddress.empty() && enet_address_set_host_ip(&local, localAddress.c_str()) != 0) {
        state_ = State::Closed;
        reason_ = "bad local address " + localAddress;
        return;
    }
    host_ = enet_host_create(localAddress.empty() ? nullptr : &local, 1, 2, 0, 0);
    if (!host_) {
        state_ = State::Closed;
        reason_ = "could not open a UDP socket";
        return;
    }
    host_->maximumPacketSize = WireCodec::MAX_MESSAGE_BYTES;
    ENetAddress address;
    if (enet_address_set_host(&address, host.c_str()) != 0) {
        state_ = State::Closed;
        reason_ = "unknown host " + host;
        return;
    }
    address.port = port;
    peer_ = enet_host_connect(host_, &address, 2, 0);
    if (!peer_) {
        state_ = State::Closed;
        reason_ = "could not start connecting to " + host;
        return;
    }
    enet_host_flush(host_);
}

EnetRoomConnection::~EnetRoomConnection() {
    Close();
    if (host_) enet_host_destroy(host_);
}

double EnetRoomConnection::Clock() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void EnetRoomConnection::SendNow(const std::vector<uint8_t>& bytes, bool reliable) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet || enet_peer_send(peer_, reliable ? 0 : 1, packet) != 0) {
        if (packet) enet_packet_destroy(packet);
        Log::Warning("EnetRoomConnection - could not send {} bytes", bytes.size());
        return;
    }
    bytesSent_ += bytes.size();
}

void EnetRoomConnection::Send(const std::vector<uint8_t>& bytes, bool reliable) {
    if (state_ == State::Connecting) {
        pending_.emplace_back(bytes, reliable);
        return;
    }
    if (state_ != State::Open) return;
    SendNow(bytes, reliable);
    enet_host_flush(host_);
}

void EnetRoomConnection::Poll(std::vector<std::vector<uint8_t>>& received) {
    if (!host_ || state_ == State::Closed) return;
    ENetEvent event;
    while (host_ && enet_host_service(host_, &event, 0) > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            state_ = State::Open;
            KeepUnreliableFlowing(peer_);
            for (auto& [bytes, reliable] : pending_) SendNow(bytes, reliable);
            pending_.clear();
            enet_host_flush(host_);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            bytesReceived_ += event.packet->dataLength;
            received.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            state_ = State::Closed;
            peer_ = nullptr;
            if (reason_.empty())
                reason_ = event.data == ROOM_DISCONNECT_QUEUE_FULL
                              ? std::string("refused by the server: ") + QUEUE_FULL_REASON
                              : "the server closed the connection or could not be reached";
            return;
        case ENET_EVENT_TYPE_NONE: break;
        }
    }
}

void EnetRoomConnection::Close() {
    if (peer_ && state_ != State::Closed) {
        enet_peer_disconnect_now(peer_, 0);
        enet_host_flush(host_);
    }
    peer_ = nullptr;
    state_ = State::Closed;
    pending_.clear();
}

RoomConnector EnetRoomConnection::Connector(const std::string& host, uint16_t port, const std::string& localAddress) {
    return [host, port, localAddress]() -> std::unique_ptr<RoomConnection> {
        return std::make_unique<EnetRoomConnection>(host, port, localAddress);
    };
}

uint64_t EnetRoomConnection::DatagramBytesSent() const { return host_ ? host_->totalSentData : 0; }
uint64_t EnetRoomConnection::DatagramBytesReceived() const { return host_ ? host_->totalReceivedData : 0; }
uint64_t EnetRoomConnection::DatagramsSent() const { return host_ ? host_->totalSentPackets : 0; }
uint64_t EnetRoomConnection::DatagramsReceived() const { return host_ ? host_->totalReceivedPackets : 0; }
