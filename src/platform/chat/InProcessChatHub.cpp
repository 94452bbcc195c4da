#include "platform/chat/InProcessChatHub.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <random>

namespace {
struct Delivery {
    double At;
    std::vector<uint8_t> Bytes;
};

struct Inbox {
    std::mutex Mutex;
    std::deque<Delivery> Queue;
    double LastAt = 0;
    size_t Bytes = 0;
    bool Closed = false;  // closed by the server; what is queued is still delivered
};

struct Incoming {
    ChatServer::PeerId Peer;
    std::vector<uint8_t> Bytes;
    bool Disconnect;
};
}  // namespace

struct InProcessChatHub::State {
    std::mutex Mutex;
    std::atomic<double> Clock{0};
    double Latency = 0;
    double Jitter = 0;
    std::mt19937_64 Random;
    std::unique_ptr<ChatServer> Server;
    std::map<ChatServer::PeerId, std::shared_ptr<Inbox>> Inboxes;
    std::map<ChatServer::PeerId, double> LastUpstream;
    std::multimap<std::pair<double, uint64_t>, Incoming> Upstream;
    uint64_t NextSequence = 0;
    ChatServer::PeerId NextPeer = 1;

    double DeliveryTime(double& last) {
        double delay = Latency;
        if (Jitter > 0) delay += std::uniform_real_distribution<double>(0, Jitter)(Random);
        double at = std::max(Clock.load() + delay, last);
        last = at;
        return at;
    }

    void Deliver(ChatServer::PeerId peer, const std::vector<uint8_t>& bytes) {
        auto it = Inboxes.find(peer);
        if (it == Inboxes.end()) return;
        std::lock_guard lock(it->second->Mutex);
        if (it->second->Closed) return;
        it->second->Queue.push_back(Delivery{DeliveryTime(it->second->LastAt), bytes});
        it->second->Bytes += bytes.size();
    }

    void CloseInbox(ChatServer::PeerId peer) {
        auto it = Inboxes.find(peer);
        if (it == Inboxes.end()) return;
        std::lock_guard lock(it->second->Mutex);
        it->second->Closed = true;
        Inboxes.erase(it);
        LastUpstream.erase(peer);
    }

    size_t Queued(ChatServer::PeerId peer) {
        auto it = Inboxes.find(peer);
        if (it == Inboxes.end()) return 0;
        std::lock_guard lock(it->second->Mutex);
        return it->second->Bytes;
    }

    void ProcessDue() {
        double now = Clock.load();
        while (!Upstream.empty() && Upstream.begin()->first.first <= now + 1e-12) {
            auto node = Upstream.extract(Upstream.begin());
            Incoming& in = node.mapped();
            if (in.Disconnect) {
                if (Inboxes.count(in.Peer)) Server->PeerDisconnected(in.Peer);
                Inboxes.erase(in.Peer);
                LastUpstream.erase(in.Peer);
            } else if (Inboxes.count(in.Peer)) {
                Server->PeerMessage(in.Peer, in.Bytes);
            }
        }
    }
};

namespace {
class HubConnection : public RoomConnection {
public:
    HubConnection(std::weak_ptr<InProcessChatHub::State> state, ChatServer::PeerId peer, std::shared_ptr<Inbox> inbox)
        : state_(std::move(state)), peer_(peer), inbox_(std::move(inbox)) {}
    ~HubConnection() override { Close(); }

    State GetState() const override {
        if (!open_ || state_.expired()) return State::Closed;
        std::lock_guard lock(inbox_->Mutex);
        return inbox_->Closed && inbox_->Queue.empty() ? State::Closed : State::Open;
    }

    void Send(const std::vector<uint8_t>& bytes, bool) override { Push(bytes, false); }

    void Poll(std::vector<std::vector<uint8_t>>& received) override {
        auto state = state_.lock();
        if (!state) return;
        double now = state->Clock.load();
        std::lock_guard lock(inbox_->Mutex);
        while (!inbox_->Queue.empty() && inbox_->Queue.front().At <= now + 1e-12) {
            bytesReceived_ += inbox_->Queue.front().Bytes.size();
            inbox_->Bytes -= inbox_->Queue.front().Bytes.size();
            received.push_back(std::move(inbox_->Queue.front().Bytes));
            inbox_->Queue.pop_front();
        }
    }

    void Close() override {
        if (!open_) return;
        Push({}, true);
        open_ = false;
    }

    double Clock() const override {
        auto state = state_.lock();
        return state ? state->Clock.load() : 0;
    }

private:
    void Push(const std::vector<uint8_t>& bytes, bool disconnect) {
        if (!open_) return;
        auto state = state_.lock();
        if (!state) return;
        std::lock_guard lock(state->Mutex);
        double at = state->DeliveryTime(state->LastUpstream[peer_]);
        state->Upstream.emplace(std::make_pair(at, state->NextSequence++), Incoming{peer_, bytes, disconnect});
        if (!disconnect) bytesSent_ += bytes.size();
    }

    std::weak_ptr<InProcessChatHub::State> state_;
    ChatServer::PeerId peer_;
    std::shared_ptr<Inbox> inbox_;
    bool open_ = true;
};
}  // namespace

InProcessChatHub::InProcessChatHub(Options options) : state_(std::make_shared<State>()) {
    state_->Latency = std::max(0.0, options.Latency);
    state_->Jitter = std::max(0.0, options.Jitter);
    state_->Random.seed(options.Seed);
    State* raw = state_.get();
    state_->Server = std::make_unique<ChatServer>(
        std::move(options.Server),
        ChatServer::Transport{[raw](ChatServer::PeerId peer, const std::vector<uint8_t>& bytes) { raw->Deliver(peer, bytes); },
                              [raw](ChatServer::PeerId peer) { raw->CloseInbox(peer); },
                              [raw](ChatServer::PeerId peer) { return raw->Queued(peer); }, [raw] { return raw->Clock.load(); }});
}

InProcessChatHub::~InProcessChatHub() {
    std::lock_guard lock(state_->Mutex);
    state_->Server.reset();
}

double InProcessChatHub::Now() const { return state_->Clock.load(); }

void InProcessChatHub::Advance(double seconds) {
    std::lock_guard lock(state_->Mutex);
    if (seconds > 0) state_->Clock.store(state_->Clock.load() + seconds);
    state_->ProcessDue();
}

RoomConnector InProcessChatHub::Connector() {
    std::weak_ptr<State> weak = state_;
    return [weak]() -> std::unique_ptr<RoomConnection> {
        auto state = weak.lock();
        if (!state) return nullptr;
        std::lock_guard lock(state->Mutex);
        ChatServer::PeerId peer = state->NextPeer++;
        auto inbox = std::make_shared<Inbox>();
        state->Inboxes[peer] = inbox;
        state->Server->PeerConnected(peer);
        return std::make_unique<HubConnection>(weak, peer, inbox);
    };
}

void InProcessChatHub::WithServer(const std::function<void(ChatServer&)>& fn) {
    std::lock_guard lock(state_->Mutex);
    fn(*state_->Server);
}
