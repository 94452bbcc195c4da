#pragma once

#include <functional>
#include <memory>

#include "platform/chat/ChatServer.h"
#include "platform/rooms/RoomConnection.h"

// The chat service inside the process: one ChatServer and in-memory inboxes
// for its clients, on the hub's own simulated clock like the room hub's: a
// message sent at hub time t arrives once Advance has brought the clock to
// t + latency + a random share of the jitter, never before an earlier
// message on the same path. Clients reach it through the room layer's
// connection interface, so a chat client runs on either transport.
class InProcessChatHub {
public:
    struct Options {
        double Latency = 0;  // one way, seconds
        double Jitter = 0;   // up to this much more, seconds
        uint64_t Seed = 1;
        ChatServer::Options Server;
    };

    explicit InProcessChatHub(Options options);
    ~InProcessChatHub();
    InProcessChatHub(const InProcessChatHub&) = delete;
    InProcessChatHub& operator=(const InProcessChatHub&) = delete;

    double Now() const;
    // Moves the clock on and lets the server handle everything that has arrived by then.
    void Advance(double seconds);
    RoomConnector Connector();
    // Runs `fn` on the server under the hub's lock.
    void WithServer(const std::function<void(ChatServer&)>& fn);

    struct State;

private:
    std::shared_ptr<State> state_;
};
