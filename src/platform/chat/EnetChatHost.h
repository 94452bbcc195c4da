#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/chat/ChatServer.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

// The chat server on UDP through ENet, one reliable ordered channel. Chat
// clients connect with the room layer's EnetRoomConnection. Bytes handed to
// ENet and not yet delivered count towards a peer's queue limit.
class EnetChatHost {
public:
    struct Options {
        uint16_t Port = 0;  // 0: any free port (see Port())
        std::string BindAddress = "0.0.0.0";
        // A client silent this long (killed, unplugged) is taken as gone and published offline.
        uint32_t TimeoutMs = 5000;
        ChatServer::Options Server;
    };

    // Throws std::runtime_error when the port cannot be bound.
    explicit EnetChatHost(Options options);
    ~EnetChatHost();
    EnetChatHost(const EnetChatHost&) = delete;
    EnetChatHost& operator=(const EnetChatHost&) = delete;

    uint16_t Port() const { return port_; }
    // Serves on a thread of its own until Stop.
    void Start();
    void Stop();
    // Serves on the calling thread for up to `timeoutMs` (when not started).
    void Service(int timeoutMs);

    // Bytes waiting for one peer; outlives the peer until its last packet is freed.
    struct Queue {
        size_t Bytes = 0;
        bool Gone = false;
    };

private:
    void HandleEvents(int timeoutMs);
    void Send(ChatServer::PeerId id, const std::vector<uint8_t>& bytes);
    void Forget(ChatServer::PeerId id);

    Options options_;
    ENetHost* host_ = nullptr;
    uint16_t port_ = 0;
    std::unique_ptr<ChatServer> server_;
    std::map<ChatServer::PeerId, ENetPeer*> peers_;
    std::map<ChatServer::PeerId, Queue*> queues_;
    ChatServer::PeerId nextPeer_ = 1;
    std::mutex mutex_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};
