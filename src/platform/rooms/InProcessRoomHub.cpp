/*
 * Runs a RoomServer against simulated links in memory. Clients' messages wait in the links until
 * the clock passes their delivery time; ProcessDue then feeds them to the server, whose answers go
 * back through Deliver. The hub owns the shared State, while connectors and the frame system hold
 * it weakly and so do not keep it alive. Whatever touches the server does so under the links'
 * mutex.
 */
#include "platform/rooms/InProcessRoomHub.h"

#include <algorithm>

#include "platform/rooms/SimulatedLinks.h"

struct InProcessRoomHub::State {
    SimulatedLinks Links;
    std::unique_ptr<RoomServer> Server;
    size_t MaxQueuedBytes = 0;
    std::vector<RoomServer::PeerId> Overfull;

    explicit State(const Options& options)
        : Links(options.Latency, options.Jitter, options.Seed), MaxQueuedBytes(options.Limits.MaxQueuedBytes) {
        Links.SetUnreliableFaults(options.Faults);
    }

    // A false result from the links marks the peer as overfull, once however many messages fail.
    // It is cut later, since this runs inside a server call.
    void Deliver(RoomServer::PeerId peer, const std::vector<uint8_t>& bytes, bool reliable) {
        if (Links.Deliver(peer, bytes, MaxQueuedBytes, reliable)) return;
        if (std::find(Overfull.begin(), Overfull.end(), peer) == Overfull.end()) Overfull.push_back(peer);
    }

    // Called between server calls, never from inside one: the server may be iterating its peers.
    void CutOverfullPeers() {
        // PeerDisconnected may send to other peers and mark them overfull too, so the loop works
        // on its own list and new entries wait for the next call.
        auto overfull = std::move(Overfull);
        Overfull.clear();
        for (RoomServer::PeerId peer : overfull) {
            if (!Links.Has(peer)) continue;
            // The refusal takes the place of the backlog, so the client learns why before its
            // inbox closes.
            Links.ReplaceQueued(peer, RoomMessage::Encode(RoomMessages::Refused{.Reason = QUEUE_FULL_REASON}));
            Links.CloseInbox(peer);
            Links.ForgetUpstream(peer);
            Server->PeerDisconnected(peer);
        }
    }

    void ProcessDue() {
        Links.ProcessDue(
            [this](RoomServer::PeerId peer, const std::vector<uint8_t>& bytes, bool disconnect, bool) {
                if (disconnect) Server->PeerDisconnected(peer);
                else Server->PeerMessage(peer, bytes);
            },
            [this] { CutOverfullPeers(); });
    }
};

InProcessRoomHub::InProcessRoomHub(Options options) : state_(std::make_shared<State>(options)) {
    // The server belongs to State, so its callbacks hold a plain pointer; a shared one would form
    // a cycle and keep both alive.
    State* raw = state_.get();
    RoomServer::Options serverOptions;
    serverOptions.Cluster = options.Cluster;
    serverOptions.Seed = options.Seed;
    serverOptions.Limits = options.Limits;
    serverOptions.SignTicket = std::move(options.SignTicket);
    state_->Server = std::make_unique<RoomServer>(
        serverOptions, [raw](RoomServer::PeerId peer, const std::vector<uint8_t>& bytes, bool reliable) { raw->Deliver(peer, bytes, reliable); },
        [raw] { return raw->Links.Now(); }, [raw](RoomServer::PeerId peer) { raw->Links.CloseInbox(peer); });
}

InProcessRoomHub::~InProcessRoomHub() {
    // Waits for a server call on another thread to finish. The guard is released at the end of
    // this body, before state_ and the mutex in it are let go.
    std::lock_guard lock(state_->Links.Mutex());
    state_->Server.reset();
}

double InProcessRoomHub::Now() const { return state_->Links.Now(); }

void InProcessRoomHub::Advance(double seconds) {
    std::lock_guard lock(state_->Links.Mutex());
    state_->Links.AddTime(seconds);
    state_->ProcessDue();
}

void InProcessRoomHub::Pump() {
    std::lock_guard lock(state_->Links.Mutex());
    state_->ProcessDue();
}

void InProcessRoomHub::SetLatency(double latency, double jitter) {
    std::lock_guard lock(state_->Links.Mutex());
    state_->Links.SetLatency(latency, jitter);
}

void InProcessRoomHub::SetUnreliableFaults(const SimulatedLinks::UnreliableFaults& faults) {
    std::lock_guard lock(state_->Links.Mutex());
    state_->Links.SetUnreliableFaults(faults);
}

Subscription InProcessRoomHub::AdvanceWith(Runtime& runtime) {
    std::weak_ptr<State> weak = state_;
    Runtime* r = &runtime;
    // Starts at the present time, so time that passed before the subscription is not added to the
    // hub.
    auto last = std::make_shared<double>(runtime.UnscaledTime());
    return runtime.AddSystem(FramePhase::FrameStart, [weak, r, last] {
        auto state = weak.lock();
        if (!state) return;
        std::lock_guard lock(state->Links.Mutex());
        double now = r->UnscaledTime();
        // Going from 10.00 to 10.02 adds 0.02 s. If the runtime's clock goes back, nothing is
        // added and counting resumes from the new value.
        if (now > *last) state->Links.AddTime(now - *last);
        *last = now;
        state->ProcessDue();
    });
}

// The connector may outlive the hub and then returns null.
RoomConnector InProcessRoomHub::Connector(const std::string& address) {
    std::weak_ptr<State> weak = state_;
    return [weak, address]() -> std::unique_ptr<RoomConnection> {
        auto state = weak.lock();
        if (!state) return nullptr;
        std::lock_guard lock(state->Links.Mutex());
        // The link has to be open before PeerConnected, because the server may answer the new peer
        // from inside that call.
        auto link = state->Links.Open();
        state->Server->PeerConnected(link.Peer, address);
        // Those answers may already have overfilled an inbox.
        state->CutOverfullPeers();
        return std::move(link.Connection);
    };
}

void InProcessRoomHub::WithServer(const std::function<void(RoomServer&)>& fn) {
    std::lock_guard lock(state_->Links.Mutex());
    // Peers that become overfull during `fn` stay listed until a later connection or pump cuts
    // them.
    fn(*state_->Server);
}
