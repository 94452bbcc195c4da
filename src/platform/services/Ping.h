#pragma once

#include <atomic>
#include <memory>
#include <string>

// A round-trip measurement to a host: the time a TCP connection to host:port
// takes (the operating system's ICMP ping needs privileges a game does not
// have). It runs on its own thread from the moment it is made; IsDone and
// Time are read each frame. Time is -1 while running and when the host
// cannot be reached within the timeout.
class Ping {
public:
    Ping(const std::string& host, int port = 443, int timeoutMs = 2000);
    ~Ping();
    Ping(const Ping&) = delete;
    Ping& operator=(const Ping&) = delete;

    bool IsDone() const;
    int Time() const;

private:
    struct Shared {
        std::atomic<bool> Done{false};
        std::atomic<int> Milliseconds{-1};
    };
    std::shared_ptr<Shared> shared_;
};
