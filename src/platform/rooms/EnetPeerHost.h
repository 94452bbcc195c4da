#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/rooms/EnetLiveness.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

// The UDP end of a service host (rooms, chat): an ENet host that numbers its
// peers, keeps the liveness of each (a heartbeat out, a peer silent past the
// timeout dropped), counts the bytes handed to ENet and not yet delivered to
// each peer, and serves on a thread of its own or on the caller's. Reliable
// messages go on one ordered channel, unreliable ones on another.
class EnetPeerHost {
public:
    using PeerId = uint64_t;
    struct Options {
        uint16_t Port = 0;  // 0: any free port (see Port())
        std::string BindAddress = "0.0.0.0";
        size_t Slots = 64;              // ENet peers at once
        size_t MaxPacketBytes = 1 << 20;
        size_t SlotsPerAddress = 0;     // 0: ENet's own limit
        EnetLiveness Liveness;
        std::string Name = "EnetPeerHost";  // for log lines and errors
    };
    // Called on the serving thread under the host's lock.
    struct Handlers {
        std::function<void(PeerId, const std::string& address)> Connected;
        std::function<void(PeerId, std::span<const uint8_t>)> Received;
        // The peer disconnected or fell silent; not called for peers the owner closed or cut.
        std::function<void(PeerId)> Disconnected;
        // After each event, outside the calls above.
        std::function<void()> AfterEvent;
    };

    // Throws std::runtime_error when the port cannot be bound.
    explicit EnetPeerHost(Options options);
    ~EnetPeerHost();
    EnetPeerHost(const EnetPeerHost&) = delete;
    EnetPeerHost& operator=(const EnetPeerHost&) = delete;

    void SetHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    uint16_t Port() const { return port_; }
    bool Has(PeerId id) const { return peers_.count(id) > 0; }
    // Queues bytes for a peer; does nothing for a peer it does not know.
    void Send(PeerId id, const std::vector<uint8_t>& bytes, bool reliable);
    // Bytes handed to ENet for the peer and not yet delivered.
    size_t Queued(PeerId id) const;
    // Ends a peer's connection once what was sent to it has gone out, and forgets it now.
    void CloseLater(PeerId id);
    // Drops what waits for a peer, tells it `reason`, and forgets it now.
    void Cut(PeerId id, uint32_t reason);

    // Serves on a thread of its own until Stop.
    void Start();
    void Stop();
    // Serves on the calling thread for up to `timeoutMs` (when not started).
    void Service(int timeoutMs);
    // The lock the serving thread holds while it runs the handlers.
    std::mutex& Mutex() { return mutex_; }

    // One block per peer, freed when the peer is gone and its last packet is.
    struct Queue {
        size_t Bytes = 0;
        bool Gone = false;
    };

private:
    struct Peer {
        ENetPeer* Enet = nullptr;
        Queue* Waiting = nullptr;
        double LastHeard = 0;
    };
    void HandleEvents(int timeoutMs);
    void Forget(PeerId id);
    // Heartbeats out and silent peers dropped, at the heartbeat interval.
    void KeepAlive(double now);

    Options options_;
    Handlers handlers_;
    ENetHost* host_ = nullptr;
    uint16_t port_ = 0;
    std::map<PeerId, Peer> peers_;
    PeerId nextPeer_ = 1;
    double nextKeepAlive_ = 0;
    std::mutex mutex_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};
