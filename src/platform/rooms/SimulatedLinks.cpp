/*
 * Carries messages between clients and a server inside one process, on a clock that moves only
 * when AddTime is called. A client's Send puts a timed entry in the shared Upstream map, which
 * ProcessDue hands to the arrival callback once due; Deliver queues the other way into the peer's
 * inbox, which the client empties with Poll. Both directions take delays and faults from one
 * random generator. The hub's methods do not lock the state's mutex themselves, while Send and
 * Close do, so a caller holds Mutex() around the former and not around the latter.
 */
#include "platform/rooms/SimulatedLinks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <map>
#include <random>

namespace {
struct Delivery {
    double At;
    std::vector<uint8_t> Bytes;
};

struct Inbox {
    // Guards the fields below. Deliver takes it with the state's mutex already held by its caller;
    // the connection's methods never hold both, so the two cannot deadlock.
    std::mutex Mutex;
    std::deque<Delivery> Queue;
    // The earliest time the next message in order may arrive, moved forward by DeliveryTime.
    double LastAt = 0;
    size_t Bytes = 0;     // waiting in Queue
    bool Closed = false;  // closed by the hub; what is queued is still delivered
};

struct Incoming {
    SimulatedLinks::PeerId Peer;
    std::vector<uint8_t> Bytes;
    bool Disconnect;
};
}  // namespace

struct SimulatedLinks::State {
    std::mutex Mutex;
    // Atomic because Now, Poll and the connection's Clock read it without the mutex.
    std::atomic<double> Clock{0};
    double Latency = 0;
    double Jitter = 0;
    UnreliableFaults Faults;
    std::mt19937_64 Random;
    std::map<PeerId, std::shared_ptr<Inbox>> Inboxes;
    // The same bound as Inbox::LastAt, for what each peer sends.
    std::map<PeerId, double> LastUpstream;
    // Keyed by arrival time, then by sequence number, so that messages due at the same moment keep
    // the order they were sent in.
    std::multimap<std::pair<double, uint64_t>, Incoming> Upstream;
    uint64_t NextSequence = 0;
    PeerId NextPeer = 1;

    // Never returns less than `last`, so jitter or a lowered latency cannot reorder messages. At
    // clock 1.0 with latency 0.1, a jitter of 0.04 gives 1.14; a second message drawing 0.01 would
    // come at 1.11 and is raised to 1.14.
    double DeliveryTime(double& last) {
        double delay = Latency;
        if (Jitter > 0) delay += std::uniform_real_distribution<double>(0, Jitter)(Random);
        double at = std::max(Clock.load() + delay, last);
        last = at;
        return at;
    }

    // When the copies of one message arrive: none when it is lost, two when it is duplicated.
    std::vector<double> Arrivals(double& last, bool reliable) {
        bool faulty = Faults.Loss > 0 || Faults.Duplication > 0 || Faults.Reordering > 0;
        // Without faults an unreliable message is timed like a reliable one, and no extra random
        // numbers are drawn.
        if (reliable || !faulty) return {DeliveryTime(last)};
        std::uniform_real_distribution<double> unit(0, 1);
        if (unit(Random) < Faults.Loss) return {};
        int copies = unit(Random) < Faults.Duplication ? 2 : 1;
        std::vector<double> at;
        for (int c = 0; c < copies; ++c) {
            // Decided for each copy, so one of two duplicates may be held back while the other
            // keeps its place.
            if (unit(Random) < Faults.Reordering) {
                // Held back: it does not hold up the messages after it.
                double own = last;
                at.push_back(DeliveryTime(own) + unit(Random) * Faults.ReorderDelay);
            } else {
                at.push_back(DeliveryTime(last));
            }
        }
        return at;
    }
};

namespace {
class LinkConnection : public RoomConnection {
public:
    LinkConnection(std::weak_ptr<SimulatedLinks::State> state, SimulatedLinks::PeerId peer, std::shared_ptr<Inbox> inbox)
        : state_(std::move(state)), peer_(peer), inbox_(std::move(inbox)) {}
    ~LinkConnection() override { Close(); }

    State GetState() const override {
        // The hub owns the state and the connection only watches it, so the link reads as closed
        // once the hub is gone.
        if (!open_ || state_.expired()) return State::Closed;
        std::lock_guard lock(inbox_->Mutex);
        return inbox_->Closed && inbox_->Queue.empty() ? State::Closed : State::Open;
    }

    void Send(const std::vector<uint8_t>& bytes, bool reliable) override { Push(bytes, false, reliable); }

    void Poll(std::vector<std::vector<uint8_t>>& received) override {
        auto state = state_.lock();
        if (!state) return;
        double now = state->Clock.load();
        std::lock_guard lock(inbox_->Mutex);
        // The queue is sorted by arrival time, so the first message not yet due ends the loop. The
        // small slack admits one whose time differs from the clock only by rounding.
        while (!inbox_->Queue.empty() && inbox_->Queue.front().At <= now + 1e-12) {
            bytesReceived_ += inbox_->Queue.front().Bytes.size();
            inbox_->Bytes -= inbox_->Queue.front().Bytes.size();
            received.push_back(std::move(inbox_->Queue.front().Bytes));
            inbox_->Queue.pop_front();
        }
    }

    void Close() override {
        if (!open_) return;
        // Must come before `open_` is cleared, since Push ignores a closed connection. Sent as
        // reliable so that faults neither lose nor double the disconnect.
        Push({}, true, true);
        open_ = false;
    }

    double Clock() const override {
        auto state = state_.lock();
        return state ? state->Clock.load() : 0;
    }

private:
    void Push(const std::vector<uint8_t>& bytes, bool disconnect, bool reliable) {
        if (!open_) return;
        auto state = state_.lock();
        if (!state) return;
        std::lock_guard lock(state->Mutex);
        for (double at : state->Arrivals(state->LastUpstream[peer_], reliable))
            state->Upstream.emplace(std::make_pair(at, state->NextSequence++), Incoming{peer_, bytes, disconnect});
        if (!disconnect) bytesSent_ += bytes.size();
    }

    std::weak_ptr<SimulatedLinks::State> state_;
    SimulatedLinks::PeerId peer_;
    std::shared_ptr<Inbox> inbox_;
    bool open_ = true;
};
}  // namespace

SimulatedLinks::SimulatedLinks(double latency, double jitter, uint64_t seed) : state_(std::make_shared<State>()) {
    // With the same seed and the same order of calls, delays and faults repeat exactly.
    SetLatency(latency, jitter);
    state_->Random.seed(seed);
}

std::mutex& SimulatedLinks::Mutex() { return state_->Mutex; }

double SimulatedLinks::Now() const { return state_->Clock.load(); }

// Zero and negative steps are ignored, so time never runs backwards.
void SimulatedLinks::AddTime(double seconds) {
    if (seconds > 0) state_->Clock.store(state_->Clock.load() + seconds);
}

void SimulatedLinks::SetLatency(double latency, double jitter) {
    // With 0.0 as the first argument, a NaN also ends up as 0, because the comparison fails and
    // max returns its first argument.
    state_->Latency = std::max(0.0, latency);
    state_->Jitter = std::max(0.0, jitter);
}

void SimulatedLinks::SetUnreliableFaults(const UnreliableFaults& faults) {
    // Shares are brought into 0 to 1: 1.5 becomes 1, -0.2 becomes 0, and a NaN or infinity becomes
    // 0.
    auto share = [](double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; };
    state_->Faults = UnreliableFaults{share(faults.Loss), share(faults.Duplication), share(faults.Reordering),
                                      std::isfinite(faults.ReorderDelay) ? std::max(0.0, faults.ReorderDelay) : 0.0};
}

SimulatedLinks::Link SimulatedLinks::Open() {
    PeerId peer = state_->NextPeer++;
    auto inbox = std::make_shared<Inbox>();
    // The map and the connection share the inbox, so the client can still read it after the hub
    // drops its entry.
    state_->Inboxes[peer] = inbox;
    return Link{peer, std::make_unique<LinkConnection>(state_, peer, std::move(inbox))};
}

// Returns false only when the message would take the inbox past `maxQueued`, and then queues
// nothing: with 90 bytes waiting and a limit of 100, 10 more fit and 11 do not. For an unknown or
// closed peer the message is discarded and the result is true.
bool SimulatedLinks::Deliver(PeerId peer, const std::vector<uint8_t>& bytes, size_t maxQueued, bool reliable) {
    auto it = state_->Inboxes.find(peer);
    if (it == state_->Inboxes.end()) return true;
    Inbox& inbox = *it->second;
    std::lock_guard lock(inbox.Mutex);
    if (inbox.Closed) return true;
    if (inbox.Bytes + bytes.size() > maxQueued) return false;
    for (double at : state_->Arrivals(inbox.LastAt, reliable)) {
        // In arrival order: a message held back is overtaken by the ones after it.
        auto place = std::upper_bound(inbox.Queue.begin(), inbox.Queue.end(), at,
                                      [](double t, const Delivery& d) { return t < d.At; });
        inbox.Queue.insert(place, Delivery{at, bytes});
        // Counted per copy, because Poll subtracts each copy as it hands it over.
        inbox.Bytes += bytes.size();
    }
    return true;
}

// Discards what the client has not polled yet and leaves this one message, without checking a
// limit. LastAt is kept, so it arrives no earlier than the ordered messages it replaces.
void SimulatedLinks::ReplaceQueued(PeerId peer, const std::vector<uint8_t>& bytes) {
    auto it = state_->Inboxes.find(peer);
    if (it == state_->Inboxes.end()) return;
    Inbox& inbox = *it->second;
    std::lock_guard lock(inbox.Mutex);
    inbox.Queue.clear();
    inbox.Bytes = 0;
    double at = state_->DeliveryTime(inbox.LastAt);
    inbox.Queue.push_back(Delivery{at, bytes});
}

// The peer becomes unknown to the hub at once, but its connection stays open until Poll has taken
// the last queued message.
void SimulatedLinks::CloseInbox(PeerId peer) {
    auto it = state_->Inboxes.find(peer);
    if (it == state_->Inboxes.end()) return;
    std::lock_guard lock(it->second->Mutex);
    it->second->Closed = true;
    state_->Inboxes.erase(it);
}

void SimulatedLinks::ForgetUpstream(PeerId peer) { state_->LastUpstream.erase(peer); }

bool SimulatedLinks::Has(PeerId peer) const { return state_->Inboxes.count(peer) > 0; }

size_t SimulatedLinks::Queued(PeerId peer) {
    auto it = state_->Inboxes.find(peer);
    if (it == state_->Inboxes.end()) return 0;
    std::lock_guard lock(it->second->Mutex);
    return it->second->Bytes;
}

void SimulatedLinks::ProcessDue(const ArrivalFunction& arrival, const std::function<void()>& afterEach) {
    State& s = *state_;
    double now = s.Clock.load();
    while (!s.Upstream.empty() && s.Upstream.begin()->first.first <= now + 1e-12) {
        // Taken out of the map before the callback runs, so the callback may change Upstream
        // without invalidating the entry in use.
        auto node = s.Upstream.extract(s.Upstream.begin());
        Incoming& in = node.mapped();
        // False after CloseInbox or an earlier disconnect; such messages are still passed on, and
        // the callback decides what to do with them.
        bool known = s.Inboxes.count(in.Peer) > 0;
        arrival(in.Peer, in.Bytes, in.Disconnect, known);
        if (in.Disconnect) {
            s.Inboxes.erase(in.Peer);
            s.LastUpstream.erase(in.Peer);
        }
        if (afterEach) afterEach();
    }
}
