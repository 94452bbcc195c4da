/*
 * Runs a ChatServer over simulated links whose traffic reaches it when Advance moves the clock.
 * Advance, new connections, WithServer and the destructor take the links' mutex before touching
 * the server. The state is shared so that a connector can hold it weakly and outlive the hub.
 */
#include "platform/chat/InProcessChatHub.h"

#include "platform/rooms/SimulatedLinks.h"

struct InProcessChatHub::State {
    SimulatedLinks Links;
    std::unique_ptr<ChatServer> Server;

    explicit State(const Options& options) : Links(options.Latency, options.Jitter, options.Seed) {}

    void CloseInbox(ChatServer::PeerId peer) {
        Links.CloseInbox(peer);
        Links.ForgetUpstream(peer);
    }

    void ProcessDue() {
        Links.ProcessDue([this](ChatServer::PeerId peer, const std::vector<uint8_t>& bytes, bool disconnect, bool known) {
            // A disconnect travels the same path as messages, so the server hears of it when it
            // falls due, not when the client closes.
            if (!known) return;
            if (disconnect) Server->PeerDisconnected(peer);
            else Server->PeerMessage(peer, bytes);
        });
    }
};

InProcessChatHub::InProcessChatHub(Options options) : state_(std::make_shared<State>(options)) {
    // The callbacks hold a plain pointer: a shared one would make the state own itself through its
    // server and never be freed.
    State* raw = state_.get();
    state_->Server = std::make_unique<ChatServer>(
        std::move(options.Server),
        ChatServer::Transport{[raw](ChatServer::PeerId peer, const std::vector<uint8_t>& bytes) { raw->Links.Deliver(peer, bytes); },
                              [raw](ChatServer::PeerId peer) { raw->CloseInbox(peer); },
                              [raw](ChatServer::PeerId peer) { return raw->Links.Queued(peer); }, [raw] { return raw->Links.Now(); }});
}

InProcessChatHub::~InProcessChatHub() {
    // state_ is released after this body, so the mutex is unlocked before the state holding it can
    // go.
    std::lock_guard lock(state_->Links.Mutex());
    state_->Server.reset();
}

double InProcessChatHub::Now() const { return state_->Links.Now(); }

void InProcessChatHub::Advance(double seconds) {
    std::lock_guard lock(state_->Links.Mutex());
    state_->Links.AddTime(seconds);
    state_->ProcessDue();
}

RoomConnector InProcessChatHub::Connector() {
    std::weak_ptr<State> weak = state_;
    return [weak]() -> std::unique_ptr<RoomConnection> {
        auto state = weak.lock();
        if (!state) return nullptr;
        std::lock_guard lock(state->Links.Mutex());
        auto link = state->Links.Open();
        state->Server->PeerConnected(link.Peer);
        return std::move(link.Connection);
    };
}

void InProcessChatHub::WithServer(const std::function<void(ChatServer&)>& fn) {
    std::lock_guard lock(state_->Links.Mutex());
    fn(*state_->Server);
}
