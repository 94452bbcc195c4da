/*
 * Relays datagrams on one background thread that receives, schedules and sends in turns. A
 * client's datagram arrives on the listening socket and leaves through that client's own upstream
 * socket; the server's reply comes back on the upstream socket and leaves through the listening
 * one. Both directions pass through Schedule, which applies the current path and queues the copies
 * by due time. The mutex guards the path, the counts, the sessions and the queue, because SetPath
 * and GetCounts are called from other threads.
 */
#include "soak/LossyRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

namespace {
double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The address must be numeric, since inet_pton does not resolve names. The socket does not block,
// which lets the loop read until nothing is left; the caller owns it.
int OpenSocket(const std::string& address, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (fd < 0) throw std::runtime_error("LossyRelay - no UDP socket");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        throw std::runtime_error("LossyRelay - cannot bind " + address + ":" + std::to_string(port));
    }
    return fd;
}

// Packs address and port into 48 bits, both left in network byte order. The value serves only to
// tell clients apart.
uint64_t Key(const sockaddr_in& a) { return (uint64_t{a.sin_addr.s_addr} << 16) | a.sin_port; }

struct Scheduled {
    double At;
    uint64_t Order;
    int Fd;
    sockaddr_in To;
    std::vector<uint8_t> Bytes;
    // With std::greater this makes the queue give the earliest datagram first. Order settles equal
    // times, so those leave in the order they were scheduled.
    bool operator>(const Scheduled& other) const { return At != other.At ? At > other.At : Order > other.Order; }
};

// A client's upstream socket is closed after this long without traffic.
constexpr double SESSION_IDLE_SECONDS = 120;
}  // namespace

struct LossyRelay::State {
    std::mutex Mutex;
    Path Current;
    Counts Totals;
    std::mt19937_64 Random;
    int Listen = -1;
    sockaddr_in Server{};
    // Owns its upstream socket, which is closed either when the session goes idle or in the
    // relay's destructor. Traffic in either direction renews LastSeen.
    struct Session {
        int Upstream;
        sockaddr_in Client;
        double LastSeen;
    };
    std::map<uint64_t, Session> Sessions;  // by client address
    std::priority_queue<Scheduled, std::vector<Scheduled>, std::greater<>> Due;
    uint64_t NextOrder = 0;

    // Under Mutex: drops, duplicates and delays one datagram.
    void Schedule(int fd, const sockaddr_in& to, const uint8_t* data, size_t size) {
        ++Totals.Datagrams;
        std::uniform_real_distribution<double> unit(0, 1);
        // The draw lies in [0, 1), so a loss of 0 drops nothing and a loss of 1 drops everything.
        if (unit(Random) < Current.Loss) {
            ++Totals.Dropped;
            return;
        }
        int copies = unit(Random) < Current.Duplication ? 2 : 1;
        if (copies == 2) ++Totals.Duplicated;
        double now = Seconds();
        for (int c = 0; c < copies; ++c) {
            // Each copy draws its own delay: with 0.05 to 0.15 s, a draw of 0.5 gives 0.1 s. A
            // maximum below the minimum counts as no spread, so the delay is then the minimum.
            double delay = Current.DelayMin + unit(Random) * std::max(0.0, Current.DelayMax - Current.DelayMin);
            Due.push(Scheduled{now + delay, NextOrder++, fd, to, std::vector<uint8_t>(data, data + size)});
        }
    }
};

LossyRelay::LossyRelay(const std::string& serverAddress, uint16_t serverPort, Path path, uint64_t seed,
                       const std::string& listenAddress, uint16_t listenPort)
    : state_(new State) {
    state_->Current = path;
    state_->Random.seed(seed);
    state_->Server.sin_family = AF_INET;
    state_->Server.sin_port = htons(serverPort);
    if (::inet_pton(AF_INET, serverAddress.c_str(), &state_->Server.sin_addr) != 1) {
        // The destructor does not run when a constructor throws, so the state is freed by hand on
        // each failing path.
        delete state_;
        throw std::runtime_error("LossyRelay - bad server address " + serverAddress);
    }
    try {
        state_->Listen = OpenSocket(listenAddress, listenPort);
    } catch (...) {
        delete state_;
        throw;
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(state_->Listen, reinterpret_cast<sockaddr*>(&bound), &length);
    // Reads the port back from the socket, because with port 0 the system picks one.
    port_ = ntohs(bound.sin_port);
    // Started last, since Run uses the state and the listening socket at once.
    thread_ = std::thread([this] { Run(); });
}

LossyRelay::~LossyRelay() {
    running_.store(false);
    // The thread must have ended before the sockets are closed and the state is freed. It notices
    // the flag within about one poll timeout; datagrams still queued are discarded.
    if (thread_.joinable()) thread_.join();
    for (auto& [key, session] : state_->Sessions) ::close(session.Upstream);
    ::close(state_->Listen);
    delete state_;
}

void LossyRelay::SetPath(const Path& path) {
    std::lock_guard lock(state_->Mutex);
    // Applies to datagrams scheduled from now on. Those already queued keep their due time and
    // still go out, even after a cut.
    state_->Current = path;
}

LossyRelay::Counts LossyRelay::GetCounts() {
    std::lock_guard lock(state_->Mutex);
    return state_->Totals;
}

void LossyRelay::Run() {
    State& s = *state_;
    uint8_t buffer[65536];
    std::vector<pollfd> fds;
    std::vector<uint64_t> keys;
    double lastTurn = Seconds();
    while (running_.load()) {
        // Slot 0 is the listening socket and its key is a placeholder; after that, fds and keys
        // run in parallel. The lock is released before the poll, so other threads do not wait for
        // it.
        fds.assign(1, pollfd{s.Listen, POLLIN, 0});
        keys.assign(1, 0);
        {
            std::lock_guard lock(s.Mutex);
            for (auto& [key, session] : s.Sessions) {
                fds.push_back(pollfd{session.Upstream, POLLIN, 0});
                keys.push_back(key);
            }
        }
        ::poll(fds.data(), fds.size(), 1);
        std::lock_guard lock(s.Mutex);
        double now = Seconds();
        // Measured from turn to turn, so it includes the poll and shows when the relay itself was
        // held up.
        s.Totals.LongestPause = std::max(s.Totals.LongestPause, now - lastTurn);
        lastTurn = now;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            while (true) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                ssize_t n = ::recvfrom(fds[i].fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
                // A negative result normally means the socket is empty. An empty datagram gives 0
                // and is relayed like any other.
                if (n < 0) break;
                if (i == 0) {
                    auto it = s.Sessions.find(Key(from));
                    if (it == s.Sessions.end()) {
                        // Port 0 gives the new client a port of its own towards the server. The
                        // socket joins the poll list on the next turn.
                        int upstream = OpenSocket("127.0.0.1", 0);
                        it = s.Sessions.emplace(Key(from), State::Session{upstream, from, now}).first;
                    }
                    it->second.LastSeen = now;
                    s.Schedule(it->second.Upstream, s.Server, buffer, static_cast<size_t>(n));
                } else {
                    auto it = s.Sessions.find(keys[i]);
                    if (it == s.Sessions.end()) continue;
                    it->second.LastSeen = now;
                    s.Schedule(s.Listen, it->second.Client, buffer, static_cast<size_t>(n));
                }
            }
        }
        // Compares with the time taken at the start of the turn, so a datagram with no delay
        // usually leaves one turn later, about a millisecond.
        while (!s.Due.empty() && s.Due.top().At <= now) {
            const Scheduled& next = s.Due.top();
            ::sendto(next.Fd, next.Bytes.data(), next.Bytes.size(), 0, reinterpret_cast<const sockaddr*>(&next.To), sizeof next.To);
            // Popped only after sending, because `next` refers to the entry inside the queue.
            s.Due.pop();
        }
        for (auto it = s.Sessions.begin(); it != s.Sessions.end();) {
            if (now - it->second.LastSeen > SESSION_IDLE_SECONDS) {
                ::close(it->second.Upstream);
                it = s.Sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
}
