#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rooms/EnetLiveness.h"
#include "platform/rooms/RoomConnection.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

// A client's connection to an EnetRoomHost (or an EnetChatHost) over UDP. It
// sends a heartbeat at each poll when one is due and closes itself when the
// server has been silent past the silence timeout, so the client needs to
// poll often (once per frame).
class EnetRoomConnection : public RoomConnection {
public:
    // `localAddress` binds the client's own end (empty: any).
    EnetRoomConnection(const std::string& host, uint16_t port, const std::string& localAddress = {}, EnetLiveness liveness = {});
    ~EnetRoomConnection() override;

    State GetState() const override { return state_; }
    void Send(const std::vector<uint8_t>& bytes, bool reliable) override;
    void Poll(std::vector<std::vector<uint8_t>>& received) override;
    void Close() override;
    double Clock() const override;
    std::string CloseReason() const override { return reason_; }

    static RoomConnector Connector(const std::string& host, uint16_t port, const std::string& localAddress = {},
                                   EnetLiveness liveness = {});

    // What went over the socket, ENet's own headers included (IP and UDP headers not).
    uint64_t DatagramBytesSent() const;
    uint64_t DatagramBytesReceived() const;
    uint64_t DatagramsSent() const;
    uint64_t DatagramsReceived() const;

private:
    void SendNow(const std::vector<uint8_t>& bytes, bool reliable);
    // Closes this end, giving `reason` as why.
    void Lost(const std::string& reason);

    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    EnetLiveness liveness_;
    State state_ = State::Connecting;
    std::string reason_;
    std::vector<std::pair<std::vector<uint8_t>, bool>> pending_;
    static constexpr double CONNECT_TIMEOUT = 10;  // seconds for ENet's handshake
    double connectStarted_ = 0;
    double lastHeard_ = 0;
    bool heard_ = false;  // anything from the server since the handshake
    uint64_t datagramsWhenHeard_ = 0;
    double nextHeartbeat_ = 0;
};
