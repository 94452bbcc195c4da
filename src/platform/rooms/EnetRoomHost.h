#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/rooms/RoomServer.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

// The room server on UDP through ENet: channel 0 carries reliable ordered
// messages, channel 1 the unreliable streams. Room time is the host's
// steady clock since it started.
class EnetRoomHost {
public:
    struct Options {
        uint16_t Port = 0;  // 0: any free port (see Port())
        std::string BindAddress = "0.0.0.0";
        size_t MaxPeers = 1024;
        RoomServer::Options Server;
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

private:
    void HandleEvents(int timeoutMs);

    Options options_;
    ENetHost* host_ = nullptr;
    uint16_t port_ = 0;
    std::unique_ptr<RoomServer> server_;
    std::map<RoomServer::PeerId, ENetPeer*> peers_;
    RoomServer::PeerId nextPeer_ = 1;
    std::mutex mutex_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};
