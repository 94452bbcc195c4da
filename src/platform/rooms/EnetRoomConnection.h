#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rooms/RoomConnection.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

// A room client's connection to an EnetRoomHost over UDP.
class EnetRoomConnection : public RoomConnection {
public:
    // `localAddress` binds the client's own end (empty: any).
    EnetRoomConnection(const std::string& host, uint16_t port, const std::string& localAddress = {});
    ~EnetRoomConnection() override;

    State GetState() const override { return state_; }
    void Send(const std::vector<uint8_t>& bytes, bool reliable) override;
    void Poll(std::vector<std::vector<uint8_t>>& received) override;
    void Close() override;
    double Clock() const override;
    std::string CloseReason() const override { return reason_; }

    static RoomConnector Connector(const std::string& host, uint16_t port, const std::string& localAddress = {});

    // What went over the socket, ENet's own headers included (IP and UDP headers not).
    uint64_t DatagramBytesSent() const;
    uint64_t DatagramBytesReceived() const;
    uint64_t DatagramsSent() const;
    uint64_t DatagramsReceived() const;

private:
    void SendNow(const std::vector<uint8_t>& bytes, bool reliable);

    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
    State state_ = State::Connecting;
    std::string reason_;
    std::vector<std::pair<std::vector<uint8_t>, bool>> pending_;
};

// The value an EnetRoomHost's disconnection carries when it cut a client off
// because too much was waiting to be delivered to it.
inline constexpr uint32_t ROOM_DISCONNECT_QUEUE_FULL = 1;

// ENet's process-wide start-up, done once.
void EnsureEnetInitialized();
// Sets a peer's throttle so that unreliable packets are never dropped on purpose.
void KeepUnreliableFlowing(ENetPeer* peer);
