#include "platform/rooms/InProcessRoomHub.h"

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
    size_t Bytes = 0;     // waiting in Queue
    bool Closed = false;  // the server has closed this client; what is queued is still delivered
};

struct Incoming {
    RoomServer::PeerId Peer;
    std::vector<uint8_t> Bytes;
    bool Disconnect;
};
}  // namespace

struct InProcessRoomHub::State {
    std::mutex Mutex;
    std::atomic<double> Clock{0};
    double Latency = 0;
    double Jitter = 0;
    std::mt19937_64 Random;
    std::unique_ptr<RoomServer> Server;
    std::map<RoomServer::PeerId, std::shared_ptr<Inbox>> Inboxes;
    std::map<RoomServer::PeerId, double> LastUpstream;
    std::multimap<std::pair<double, uint64_t>, Incoming> Upstream;
    uint64_t NextSequence = 0;
    RoomServer::PeerId NextPeer = 1;
    size_t MaxQueuedBytes = 0;
    std::vector<RoomServer::PeerId> Overfull;

    void Deliver(RoomServer::PeerId peer, const std::vector<uint8_t>& bytes) {
        auto it = Inboxes.find(peer);
        if (it == Inboxes.end()) return;
        Inbox& inbox = *it->second;
        std::lock_guard lock(inbox.Mutex);
        if (inbox.Closed) return;
        if (inbox.Bytes + bytes.size() > MaxQueuedBytes) {
            if (std::find(Overfull.begin(), Overfull.end(), peer) == Overfull.end()) Overfull.push_back(peer);
            return;
        }
        double at = DeliveryTime(inbox.LastAt);
        inbox.Queue.push_back(Delivery{at, bytes});
        inbox.Bytes += bytes.size();
    }

    void CloseInbox(RoomServer::PeerId peer) {
        auto it = Inboxes.find(peer);
        if (it == Inboxes.end()) return;
        std::lock_guard lock(it->second->Mutex);
        it->second->Closed = true;
        Inboxes.erase(it);
    }

    // Called between server calls, never from inside one: the server may be iterating its peers.
    void CutOverfullPeers() {
        auto overfull = std::move(Overfull);
        Overfull.clear();
        for (RoomServer::PeerId peer : overfull) {
            auto it = Inboxes.find(peer);
            if (it == Inboxes.end()) continue;
            {
                Inbox& inbox = *it->second;
                std::lock_guard lock(inbox.Mutex);
                inbox.Queue.clear();
                inbox.Bytes = 0;
                double at = DeliveryTime(inbox.LastAt);
                inbox.Queue.push_back(
                    Delivery{at, RoomMessage::Encode(RoomMessages::Refused{.Reason = QUEUE_FULL_REASON})});
            }
            CloseInbox(peer);
            LastUpstream.erase(peer);
            Server->PeerDisconnected(peer);
        }
    }

    double DeliveryTime(double& last) {
        double delay = Latency;
        if (Jitter > 0) delay += std::uniform_real_distribution<double>(0, Jitter)(Random);
        double at = std::max(Clock.load() + delay, last);
        last = at;
        return at;
    }

    void ProcessDue() {
        double now = Clock.load();
        while (!Upstream.empty() && Upstream.begin()->first.first <= now + 1e-12) {
            auto node = Upstream.extract(Upstream.begin());
            Incoming& in = node.mapped();
            if (in.Disconnect) {
                Server->PeerDisconnected(in.Peer);
                Inboxes.erase(in.Peer);
                LastUpstream.erase(in.Peer);
            } else {
                Server->PeerMessage(in.Peer, in.Bytes);
            }
            CutOverfullPeers();
        }
    }
};

namespace {
class HubConnection : public RoomConnection {
public:
    HubConnection(std::weak_ptr<InProcessRoomHub::State> state, RoomServer::PeerId peer, std::shared_ptr<Inbox> inbox)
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

    std::weak_ptr<InProcessRoomHub::State> state_;
    RoomServer::PeerId peer_;
    std::shared_ptr<Inbox> inbox_;
    bool open_ = true;
};
}  // namespace

InProcessRoomHub::InProcessRoomHub(Options options) : state_(std::make_shared<State>()) {
    state_->Latency = std::max(0.0, options.Latency);
    state_->Jitter = std::max(0.0, options.Jitter);
    state_->Random.seed(options.Seed);
    state_->MaxQueuedBytes = options.Limits.MaxQueuedBytes;
    State* raw = state_.get();
    RoomServer::Options serverOptions;
    serverOptions.Cluster = options.Cluster;
    serverOptions.Seed = options.Seed;
    serverOptions.Limits = options.Limits;
    serverOptions.SignTicket = std::move(options.SignTicket);
    state_->Server = std::make_unique<RoomServer>(
        serverOptions, [raw](RoomServer::PeerId peer, const std::vector<uint8_t>& bytes, bool) { raw->Deliver(peer, bytes); },
        [raw] { return raw->Clock.load(); }, [raw](RoomServer::PeerId peer) { raw->CloseInbox(peer); });
}

InProcessRoomHub::~InProcessRoomHub() {
    std::lock_guard lock(state_->Mutex);
    state_->Server.reset();
}

double InProcessRoomHub::Now() const { return state_->Clock.load(); }

void InProcessRoomHub::Advance(double seconds) {
    std::lock_guard lock(state_->Mutex);
    if (seconds > 0) state_->Clock.store(state_->Clock.load() + seconds);
    state_->ProcessDue();
}

void InProcessRoomHub::Pump() {
    std::lock_guard lock(state_->Mutex);
    state_->ProcessDue();
}

void InProcessRoomHub::SetLatency(double latency, double jitter) {
    std::lock_guard lock(state_->Mutex);
    state_->Latency = std::max(0.0, latency);
    state_->Jitter = std::max(0.0, jitter);
}

Subscription InProcessRoomHub::AdvanceWith(Runtime& runtime) {
    std::weak_ptr<State> weak = state_;
    Runtime* r = &runtime;
    auto last = std::make_shared<double>(runtime.UnscaledTime());
    return runtime.AddSystem(FramePhase::FrameStart, [weak, r, last] {
        auto state = weak.lock();
        if (!state) return;
        std::lock_guard lock(state->Mutex);
        double now = r->UnscaledTime();
        if (now > *last) state->Clock.store(state->Clock.load() + (now - *last));
        *last = now;
        state->ProcessDue();
    });
}

RoomConnector InProcessRoomHub::Connector(const std::string& address) {
    std::weak_ptr<State> weak = state_;
    return [weak, address]() -> std::unique_ptr<RoomConnection> {
        auto state = weak.lock();
        if (!state) return nullptr;
        std::lock_guard lock(state->Mutex);
        RoomServer::PeerId peer = state->NextPeer++;
        auto inbox = std::make_shared<Inbox>();
        state->Inboxes[peer] = inbox;
        state->Server->PeerConnected(peer, address);
        state->CutOverfullPeers();
        return std::make_unique<HubConnection>(weak, peer, inbox);
    };
}

void InProcessRoomHub::WithServer(const std::function<void(RoomServer&)>& fn) {
    std::lock_guard lock(state_->Mutex);
    fn(*state_->Server);
}
