#pragma once

#include <memory>
#include <string>
#include <thread>

class BackendService;

namespace httplib {
class Server;
}

// Serves the backend over HTTP with JSON, as zonefall-server does on
// --backend-port: the routes of BackendDispatcher under /v1/, the session in
// an "Authorization: Bearer" header, bodies of at most MAX_BODY_BYTES.
// Requests run on the server's worker threads.
class BackendHttpServer {
public:
    static constexpr size_t MAX_BODY_BYTES = 256 * 1024;

    explicit BackendHttpServer(std::shared_ptr<BackendService> service);
    ~BackendHttpServer();
    BackendHttpServer(const BackendHttpServer&) = delete;
    BackendHttpServer& operator=(const BackendHttpServer&) = delete;

    // Listens on host:port (0 takes a free port) and returns the port; throws when it cannot listen.
    int Start(int port, const std::string& host = "127.0.0.1");
    void Stop();
    bool Running() const;
    int Port() const { return port_; }

private:
    std::shared_ptr<BackendService> service_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};
