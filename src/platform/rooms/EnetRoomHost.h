#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/rooms/RoomServer.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

// The room server on UDP through ENet: channel 0 carries reliable ordered
// messages, channel 1 the unreliable streams. Room time is the host's
// steady clock since it started. The server's limits hold here too: ENet
// itself ignores connection attempts from an address well past its share,
// and a client with more waiting to be delivered than its limit is cut off
// with ROOM_DISCONNECT_QUEUE_FULL.
class EnetRoomHost {
public:
    struct Options {
        uint16_t Port = 0;  // 0: any free port (see Port())
        std::string BindAddress = "0.0.0.0";
        RoomServer::Options Server;  // its Limits bound the peers and their queues
    };

    // Throws std::runtime_error when the port cannot be bound.
    explicit EnetRoomHost(Options options);
    ~EnetRoomHost();
    EnetRoomHost(const EnetRoomHost&) = delete;
    EnetRoomHost& operator=(const EnetRoomHost&) = delete;

    uint16_t Port() const { return port_; }
    // Serves on a thread of its own until Stop.
    void Start();
    void Stop();
    // Serves on the calling thread for up to `timeoutMs` (when not started).
    void Service(int timeoutMs);
    RoomServer::Stats Stats();

    // Bytes handed to ENet for one peer and not yet delivered; one block per
    // peer, freed when the peer is gone and its last packet is.
    struct Queue {
        size_t Bytes = 0;
        bool Gone = false;
    };

private:
    void HandleEvents(int timeoutMs);
    void Send(RoomServer::PeerId id, const std::vector<uint8_t>& bytes, bool reliable);
    void Forget(RoomServer::PeerId id);
    // Cuts off the peers whose queues went past the limit while the server ran.
    void CutOverfullPeers();

    Options options_;
    ENetHost* host_ = nullptr;
    uint16_t port_ = 0;
    std::unique_ptr<RoomServer> server_;
    std::map<RoomServer::PeerId, ENetPeer*> peers_;
    std::map<RoomServer::PeerId, Queue*> queues_;
    std::vector<RoomServer::PeerId> overfull_;
    RoomServer::PeerId nextPeer_ = 1;
    std::mutex mutex_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};
