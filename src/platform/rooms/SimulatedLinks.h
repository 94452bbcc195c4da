#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rooms/RoomConnection.h"

// The in-memory transport shared by the in-process hubs: one inbox per
// client and one upstream queue to the hub, on a simulated clock. A message
// sent at time t arrives once the clock has reached t + latency + a random
// share of the jitter, never before an earlier message on the same path.
// Unreliable messages may also be lost, duplicated or held back (then later
// ones overtake them), as UnreliableFaults says; reliable ones never are.
// Inboxes are thread-safe; everything else runs under Mutex(), which is the
// hub's lock.
class SimulatedLinks {
public:
    // What the path does to unreliable messages (streams, unreliable events), each direction.
    struct UnreliableFaults {
        double Loss = 0;            // share dropped
        double Duplication = 0;     // share delivered twice
        double Reordering = 0;      // share held back by up to ReorderDelay, so that later ones overtake them
        double ReorderDelay = 0.1;  // seconds
    };

    using PeerId = uint64_t;
    // One message from a client reaching the hub; `known` says whether the
    // hub still had an inbox for the client when it arrived.
    using ArrivalFunction = std::function<void(PeerId peer, const std::vector<uint8_t>& bytes, bool disconnect, bool known)>;

    SimulatedLinks(double latency, double jitter, uint64_t seed);

    std::mutex& Mutex();
    double Now() const;
    // The rest are called under Mutex().
    void AddTime(double seconds);
    void SetLatency(double latency, double jitter);
    void SetUnreliableFaults(const UnreliableFaults& faults);
    struct Link {
        PeerId Peer;
        std::unique_ptr<RoomConnection> Connection;  // the client's end
    };
    // A new client with an empty inbox.
    Link Open();
    // Queues `bytes` for the client unless its inbox is gone or closed, or
    // holding them would take it past `maxQueued`; false only in that last case.
    bool Deliver(PeerId peer, const std::vector<uint8_t>& bytes, size_t maxQueued = SIZE_MAX, bool reliable = true);
    // Drops what waits for the client and queues `bytes` alone in its place.
    void ReplaceQueued(PeerId peer, const std::vector<uint8_t>& bytes);
    // The hub closes the client; what is queued is still delivered.
    void CloseInbox(PeerId peer);
    // Forgets the ordering of the client's earlier upstream messages.
    void ForgetUpstream(PeerId peer);
    bool Has(PeerId peer) const;  // has an open inbox
    size_t Queued(PeerId peer);
    // Hands every upstream message that has arrived by now to `arrival`, in
    // order, forgets a disconnected client's inbox, then runs `afterEach`.
    void ProcessDue(const ArrivalFunction& arrival, const std::function<void()>& afterEach = {});

    struct State;

private:
    std::shared_ptr<State> state_;
};
