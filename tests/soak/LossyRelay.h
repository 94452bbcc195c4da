#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// A bad network on loopback: a UDP relay between clients and one server
// that drops, duplicates and delays datagrams, each copy by its own random
// delay (so they also arrive out of order). Each client address gets an
// upstream socket of its own, so the server sees one address per client.
// The path can be changed while the relay runs (a cut is Loss = 1).
class LossyRelay {
public:
    struct Path {
        double Loss = 0;         // share of datagrams dropped, each direction
        double Duplication = 0;  // share of datagrams sent twice
        double DelayMin = 0;     // seconds, each copy
        double DelayMax = 0;
    };
    struct Counts {
        uint64_t Datagrams = 0;  // that reached the relay
        uint64_t Dropped = 0;
        uint64_t Duplicated = 0;
        double LongestPause = 0;  // seconds between two turns of the relay's loop
    };

    // Listens on `listenAddress` (port 0: any free port) and relays to the server at `serverAddress`:`serverPort`.
    // Throws std::runtime_error when a socket cannot be opened.
    LossyRelay(const std::string& serverAddress, uint16_t serverPort, Path path, uint64_t seed = 1,
               const std::string& listenAddress = "127.0.0.1", uint16_t listenPort = 0);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    uint16_t Port() const { return port_; }
    void SetPath(const Path& path);
    Counts GetCounts();

    struct State;

private:
    void Run();

    State* state_;
    uint16_t port_ = 0;
    std::atomic<bool> running_{true};
    std::thread thread_;
};
