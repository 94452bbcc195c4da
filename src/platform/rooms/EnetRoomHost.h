#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rooms/EnetLiveness.h"
#include "platform/rooms/EnetPeerHost.h"
#include "platform/rooms/RoomServer.h"

// The room server on UDP through ENet: channel 0 carries reliable ordered
// messages, channel 1 the unreliable streams, channel 2 the heartbeats that
// tell a live client from a gone one. Room time is the host's steady clock
// since it started. The server's limits hold here too: ENet itself ignores
// connection attempts from an address well past its share, and a client
// with more waiting to be delivered than its limit is cut off with
// ROOM_DISCONNECT_QUEUE_FULL.
class EnetRoomHost {
public:
    struct Options {
        uint16_t Port = 0;  // 0: any free port (see Port())
        std::string BindAddress = "0.0.0.0";
        RoomServer::Options Server;  // its Limits bound the peers and their queues
        EnetLiveness Liveness;
    };

    // Throws std::runtime_error when the port cannot be bound.
    explicit EnetRoomHost(Options options);
    ~EnetRoomHost();
    EnetRoomHost(const EnetRoomHost&) = delete;
    EnetRoomHost& operator=(const EnetRoomHost&) = delete;

    uint16_t Port() const { return link_->Port(); }
    // Serves on a thread of its own until Stop.
    void Start() { link_->Start(); }
    void Stop() { link_->Stop(); }
    // Serves on the calling thread for up to `timeoutMs` (when not started).
    void Service(int timeoutMs) { link_->Service(timeoutMs); }
    RoomServer::Stats Stats();

private:
    void Send(RoomServer::PeerId id, const std::vector<uint8_t>& bytes, bool reliable);
    // Cuts off the peers whose queues went past the limit while the server ran.
    void CutOverfullPeers();

    Options options_;
    std::unique_ptr<EnetPeerHost> link_;
    std::unique_ptr<RoomServer> server_;
    std::vector<RoomServer::PeerId> overfull_;
};
