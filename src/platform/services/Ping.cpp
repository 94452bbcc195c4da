/*
 * Times a TCP connection on a detached thread and hands the result over through two atomics. The
 * thread and the Ping share ownership of them, so the reader never has to wait or join.
 */
#include "platform/services/Ping.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {
// Returns whole milliseconds, or -1 for bad arguments, a failed lookup, a refused connection or a
// timeout.
int Measure(const std::string& host, int port, int timeoutMs) {
    if (host.empty() || host.size() > 255 || port <= 0 || port > 65535) return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) return -1;
    int result = -1;
    // Started after the name lookup, so the figure covers the connection alone.
    auto start = std::chrono::steady_clock::now();
    int fd = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd >= 0) {
        // Non-blocking, so that connect returns at once with EINPROGRESS and poll can limit the
        // wait to timeoutMs.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
        int rc = connect(fd, found->ai_addr, found->ai_addrlen);
        bool connected = rc == 0;
        if (!connected && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, timeoutMs) == 1) {
                int error = 0;
                socklen_t size = sizeof(error);
                // A failed connection also wakes poll, so the socket's pending error tells success
                // from refusal.
                connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            }
        }
        if (connected) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            result = static_cast<int>(elapsed < 0 ? 0 : elapsed);
        }
        close(fd);
    }
    freeaddrinfo(found);
    return result;
}
}  // namespace

Ping::Ping(const std::string& host, int port, int timeoutMs) : shared_(std::make_shared<Shared>()) {
    // The thread keeps the shared state alive, so the Ping may go before the answer.
    std::thread([shared = shared_, host, port, timeoutMs] {
        // Stored before Done: whoever sees Done as true then reads the final time.
        shared->Milliseconds = Measure(host, port, timeoutMs);
        shared->Done = true;
    }).detach();
}

Ping::~Ping() = default;

bool Ping::IsDone() const { return shared_->Done; }
int Ping::Time() const { return shared_->Done ? shared_->Milliseconds.load() : -1; }
