#pragma once

#include <memory>
#include <string>

#include "platform/chat/ChatServer.h"
#include "platform/rooms/EnetLiveness.h"
#include "platform/rooms/EnetPeerHost.h"

// The chat server on UDP through ENet, one reliable ordered channel and the
// heartbeats of the room layer's liveness. Chat clients connect with the room
// layer's EnetRoomConnection. Bytes handed to ENet and not yet delivered count
// towards a peer's queue limit.
class EnetChatHost {
public:
    struct Options {
        uint16_t Port = 0;  // 0: any free port (see Port())
        std::string BindAddress = "0.0.0.0";
        // A client silent past its silence timeout (killed, unplugged) is taken as gone and published offline.
        EnetLiveness Liveness;
        ChatServer::Options Server;
    };

    // Throws std::runtime_error when the port cannot be bound.
    explicit EnetChatHost(Options options);
    ~EnetChatHost();
    EnetChatHost(const EnetChatHost&) = delete;
    EnetChatHost& operator=(const EnetChatHost&) = delete;

    uint16_t Port() const { return link_->Port(); }
    // Serves on a thread of its own until Stop.
    void Start() { link_->Start(); }
    void Stop() { link_->Stop(); }
    // Serves on the calling thread for up to `timeoutMs` (when not started).
    void Service(int timeoutMs) { link_->Service(timeoutMs); }

private:
    Options options_;
    std::unique_ptr<EnetPeerHost> link_;
    std::unique_ptr<ChatServer> server_;
};
