/*
 * Runs the client end of a room connection on an ENet host with a single peer. The constructor
 * starts the handshake, and Poll does the rest on the caller's thread: it finishes the handshake,
 * hands over messages, sends heartbeats and notices silence. Send holds messages back until the
 * handshake is done. The state goes from Connecting to Open to Closed, or straight to Closed, and
 * never back, so a new attempt needs a new object.
 */
#include "platform/rooms/EnetRoomConnection.h"

#include <enet/enet.h>

#include <chrono>

#include "platform/engine/Log.h"
#include "platform/rooms/RoomTypes.h"
#include "platform/rooms/WireCodec.h"

// Failures do not throw: they leave the connection Closed with a reason, which the caller finds
// through GetState and CloseReason. On success it is still Connecting, and only Poll can open it.
EnetRoomConnection::EnetRoomConnection(const std::string& host, uint16_t port, const std::string& localAddress, EnetLiveness liveness)
    : liveness_(liveness) {
    EnsureEnetInitialized();
    ENetAddress local{ENET_HOST_ANY, 0};
    // Takes a literal IP address, not a host name. Port 0 lets the system pick one.
    if (!localAddress.empty() && enet_address_set_host_ip(&local, localAddress.c_str()) != 0) {
        state_ = State::Closed;
        reason_ = "bad local address " + localAddress;
        return;
    }
    host_ = enet_host_create(localAddress.empty() ? nullptr : &local, 1, EnetLiveness::CHANNELS, 0, 0);
    if (!host_) {
        state_ = State::Closed;
        reason_ = "could not open a UDP socket";
        return;
    }
    // ENet refuses to send or receive packets above this size, so a larger message fails in
    // SendNow.
    host_->maximumPacketSize = WireCodec::MAX_MESSAGE_BYTES;
    ENetAddress address;
    // This may look the name up in DNS, so the constructor can block for a while.
    if (enet_address_set_host(&address, host.c_str()) != 0) {
        state_ = State::Closed;
        reason_ = "unknown host " + host;
        return;
    }
    address.port = port;
    peer_ = enet_host_connect(host_, &address, EnetLiveness::CHANNELS, 0);
    connectStarted_ = Clock();
    if (!peer_) {
        state_ = State::Closed;
        reason_ = "could not start connecting to " + host;
        return;
    }
    // Sends the connection request now instead of at the first Poll.
    enet_host_flush(host_);
}

EnetRoomConnection::~EnetRoomConnection() {
    // Close sends the disconnect through host_, so it has to come before the host is destroyed.
    Close();
    if (host_) enet_host_destroy(host_);
}

double EnetRoomConnection::Clock() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Needs a live peer_. It does not flush, so that a batch of pending messages can go out with one
// flush by the caller.
void EnetRoomConnection::SendNow(const std::vector<uint8_t>& bytes, bool reliable) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet ||
        enet_peer_send(peer_, reliable ? EnetLiveness::RELIABLE_CHANNEL : EnetLiveness::UNRELIABLE_CHANNEL, packet) != 0) {
        // ENet takes ownership of a packet only when the send succeeds; a refused one is still
        // ours to free.
        if (packet) enet_packet_destroy(packet);
        Log::Warning("EnetRoomConnection - could not send {} bytes", bytes.size());
        return;
    }
    bytesSent_ += bytes.size();
}

void EnetRoomConnection::Send(const std::vector<uint8_t>& bytes, bool reliable) {
    if (state_ == State::Connecting) {
        // Kept in order with its reliability and sent when the handshake completes. Once the
        // connection is Closed, messages are dropped without a log line.
        pending_.emplace_back(bytes, reliable);
        return;
    }
    if (state_ != State::Open) return;
    SendNow(bytes, reliable);
    enet_host_flush(host_);
}

void EnetRoomConnection::Poll(std::vector<std::vector<uint8_t>>& received) {
    if (!host_ || state_ == State::Closed) return;
    EnetLiveness::KeepRetransmissionsPrompt(peer_);
    ENetEvent event;
    // A timeout of 0 never waits; the loop ends when no event is left.
    while (host_ && enet_host_service(host_, &event, 0) > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            state_ = State::Open;
            liveness_.Prepare(peer_);
            lastHeard_ = Clock();
            // Until the first message arrives the silence limit is doubled, counted from this
            // moment.
            heard_ = false;
            for (auto& [bytes, reliable] : pending_) SendNow(bytes, reliable);
            pending_.clear();
            enet_host_flush(host_);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            lastHeard_ = Clock();
            heard_ = true;
            datagramsWhenHeard_ = host_->totalReceivedPackets;
            // A heartbeat proves that the server is alive, but it is neither counted as message
            // bytes nor passed to the caller.
            if (event.channelID != EnetLiveness::HEARTBEAT_CHANNEL) {
                bytesReceived_ += event.packet->dataLength;
                received.emplace_back(event.packet->data, event.packet->data + event.packet->dataLength);
            }
            // ENet gives a received packet to the receiver to free; its bytes were copied above.
            enet_packet_destroy(event.packet);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            state_ = State::Closed;
            // ENet has already reset the peer by the time it reports this, so Close must not find
            // it here.
            peer_ = nullptr;
            if (reason_.empty())
                reason_ = event.data == ROOM_DISCONNECT_QUEUE_FULL ? std::string("refused by the server: ") + QUEUE_FULL_REASON
                          : event.data == ROOM_DISCONNECT_SILENT
                              ? "the server heard nothing from this client for too long"
                              : "the server closed the connection or could not be reached";
            return;
        case ENET_EVENT_TYPE_NONE: break;
        }
    }
    double now = Clock();
    if (state_ == State::Connecting) {
        // This limit applies even while ENet itself is still retrying the handshake.
        if (now - connectStarted_ > CONNECT_TIMEOUT) {
            Log::Info("EnetRoomConnection - no answer to the connection for {:.0f} s", CONNECT_TIMEOUT);
            Lost("the server could not be reached");
        }
        return;
    }
    if (state_ != State::Open) return;
    // The server hears of the connection a little after this end does, and only then starts its heartbeats.
    double allowed = heard_ ? liveness_.SilenceTimeout : 2 * liveness_.SilenceTimeout;
    // With a SilenceTimeout of 5 s, the server has 10 s to send its first message and 5 s after
    // each later one. The datagram count in the log tells a dead network (0) from a server whose
    // ENet still answers while no messages come.
    if (now - lastHeard_ > allowed) {
        Log::Info("EnetRoomConnection - nothing from the server for {:.1f} s ({} datagrams came meanwhile)", now - lastHeard_,
                  host_->totalReceivedPackets - datagramsWhenHeard_);
        Lost("the server stopped answering");
        return;
    }
    if (now >= nextHeartbeat_) {
        // Counted from now, not from the missed time, so a late poll sends one heartbeat and not a
        // burst: with an interval of 1 s, one due at 10.0 and polled at 12.5 is followed by the
        // next at 13.5.
        nextHeartbeat_ = now + liveness_.HeartbeatInterval;
        EnetLiveness::SendHeartbeat(peer_);
        enet_host_flush(host_);
    }
}

void EnetRoomConnection::Lost(const std::string& reason) {
    reason_ = reason;
    Close();
}

// May be called repeatedly. disconnect_now notifies the server once and raises no event here, so
// state and peer are reset by hand. reason_ is left alone, which lets Lost set it first.
void EnetRoomConnection::Close() {
    if (peer_ && state_ != State::Closed) {
        enet_peer_disconnect_now(peer_, 0);
        enet_host_flush(host_);
    }
    peer_ = nullptr;
    state_ = State::Closed;
    pending_.clear();
}

RoomConnector EnetRoomConnection::Connector(const std::string& host, uint16_t port, const std::string& localAddress,
                                            EnetLiveness liveness) {
    // Each call of the connector makes a fresh connection from its own copies of the arguments.
    // The result is never null, but it may already be Closed.
    return [host, port, localAddress, liveness]() -> std::unique_ptr<RoomConnection> {
        return std::make_unique<EnetRoomConnection>(host, port, localAddress, liveness);
    };
}

// The host outlives Close, so these totals can still be read until the connection is destroyed;
// they are 0 if no socket was opened.
uint64_t EnetRoomConnection::DatagramBytesSent() const { return host_ ? host_->totalSentData : 0; }
uint64_t EnetRoomConnection::DatagramBytesReceived() const { return host_ ? host_->totalReceivedData : 0; }
uint64_t EnetRoomConnection::DatagramsSent() const { return host_ ? host_->totalSentPackets : 0; }
uint64_t EnetRoomConnection::DatagramsReceived() const { return host_ ? host_->totalReceivedPackets : 0; }
