#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Event.h"
#include "platform/engine/Runtime.h"
#include "platform/rooms/RoomConnection.h"
#include "platform/rooms/RoomServer.h"
#include "platform/rooms/SimulatedLinks.h"

// The room service inside the process: one RoomServer and in-memory inboxes
// for its clients. Time here is the hub's own simulated clock: whoever runs
// the clients (ClientCluster, the simulator, the embedded game) advances it
// with Advance, and a message sent at hub time t is delivered once the clock
// reaches t + latency + a random share of the jitter, never before an
// earlier message on the same path. Inboxes are thread-safe, so clients may
// run on other threads than the one that advances the hub. A client with
// more waiting in its inbox than the limits allow is refused and closed.
class InProcessRoomHub {
public:
    struct Options {
        double Latency = 0;  // one way, seconds
        double Jitter = 0;   // up to this much more, seconds
        uint64_t Seed = 1;
        std::string Cluster = "default";
        RoomLimits Limits{};
        RoomServer::TicketSigner SignTicket;
        // Loss, duplication and reordering of unreliable messages (streams, unreliable events).
        SimulatedLinks::UnreliableFaults Faults{};
    };

    explicit InProcessRoomHub(Options options);
    InProcessRoomHub() : InProcessRoomHub(Options{}) {}
    ~InProcessRoomHub();
    InProcessRoomHub(const InProcessRoomHub&) = delete;
    InProcessRoomHub& operator=(const InProcessRoomHub&) = delete;

    double Now() const;
    // Moves the clock on and lets the server handle everything that has arrived by then.
    void Advance(double seconds);
    // Lets the server handle everything that has arrived by now.
    void Pump();
    void SetLatency(double latency, double jitter);
    void SetUnreliableFaults(const SimulatedLinks::UnreliableFaults& faults);
    // For a single client that hosts the service itself (the embedded game):
    // advances the hub by the client's unscaled frame time at the start of
    // each of its frames, for as long as the subscription is kept.
    [[nodiscard]] Subscription AdvanceWith(Runtime& runtime);

    // `address` stands for the clients' network address (empty: none, so not counted per address).
    RoomConnector Connector(const std::string& address = {});
    // Runs `fn` on the server under the hub's lock.
    void WithServer(const std::function<void(RoomServer&)>& fn);

    struct State;

private:
    std::shared_ptr<State> state_;
};
