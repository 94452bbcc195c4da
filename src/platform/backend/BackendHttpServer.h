#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BackendService;

// Serves the backend over HTTP/1.1 with JSON, as zonefall-server does on
// --backend-port: the routes of BackendDispatcher under /v1/, the session in
// an "Authorization: Bearer" header.
//
// One thread accepts and reads every connection without blocking, so slow or
// idle clients hold no worker: a request must arrive whole (headers and body)
// within RequestDeadlineMs of its connection becoming ready, or it is
// answered 408 and closed; an address may hold MaxConnectionsPerAddress
// connections at once; bodies are bounded however they are sent. Whole
// requests wait in a queue of QueueLength for the Workers threads that run
// them; when the queue is full the request is answered 503 at once.
class BackendHttpServer {
public:
    struct Options {
        size_t MaxBodyBytes = 256 * 1024;
        size_t MaxHeaderBytes = 16 * 1024;
        int RequestDeadlineMs = 10000;
        int MaxConnectionsPerAddress = 32;
        int MaxConnections = 1024;
        int Workers = 4;
        size_t QueueLength = 64;
    };
    static constexpr size_t MAX_BODY_BYTES = 256 * 1024;

    explicit BackendHttpServer(std::shared_ptr<BackendService> service);
    BackendHttpServer(std::shared_ptr<BackendService> service, Options options);
    ~BackendHttpServer();
    BackendHttpServer(const BackendHttpServer&) = delete;
    BackendHttpServer& operator=(const BackendHttpServer&) = delete;

    // Listens on host:port (0 takes a free port) and returns the port; throws when it cannot listen.
    int Start(int port, const std::string& host = "127.0.0.1");
    void Stop();
    bool Running() const { return running_.load(); }
    int Port() const { return port_; }

private:
    struct Connection;
    struct Job {
        uint64_t Connection = 0;
        std::string Method, Target, Authorization, ContentType, Body, ClientAddress;
        bool KeepAlive = true;
    };
    struct Reply {
        uint64_t Connection = 0;
        std::string Bytes;
    };

    void ReadLoop();
    void WorkLoop();
    void Accept();
    // Reads what has arrived; false when the connection is to be dropped.
    bool ReadFrom(Connection& connection);
    void TakeRequests(Connection& connection);
    void Answer(Connection& connection, int status, const std::string& message);
    bool WriteTo(Connection& connection);
    void Wake();

    std::shared_ptr<BackendService> service_;
    Options options_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::thread reader_;
    std::vector<std::thread> workers_;

    // Owned by the reading thread.
    std::map<uint64_t, std::unique_ptr<Connection>> connections_;
    std::map<std::string, int> perAddress_;
    uint64_t nextConnection_ = 1;
    std::chrono::steady_clock::time_point acceptPausedUntil_;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    std::vector<Reply> replies_;
};
