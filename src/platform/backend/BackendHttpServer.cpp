/*
 * Serves the backend over HTTP with one reader thread and a pool of workers. The reader alone
 * touches the sockets and the connection table: it polls, feeds bytes to each connection's request
 * reader and queues complete requests as jobs. Workers turn a job into a BackendRequest, call
 * BackendDispatcher and put the serialized answer on the reply list, then wake the reader through
 * an event descriptor so that it sends the bytes. Jobs and replies name their connection by id,
 * and the mutex guards the two lists between the threads. Start must come before any traffic, and
 * Stop joins all threads before it clears the shared state.
 */
#include "platform/backend/BackendHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendDispatcher.h"
#include "platform/backend/BackendService.h"
#include "platform/backend/HttpRequestReader.h"
#include "platform/engine/Log.h"

using Clock = std::chrono::steady_clock;

namespace {
// Limits the token alone, without the scheme in front of it.
constexpr size_t MAX_SESSION_BYTES = 256;
// ReadFrom makes up to four such reads per visit, so one connection delivers at most 64 KiB before
// the others get their turn.
constexpr size_t READ_CHUNK = 16 * 1024;
// After refusing a request the server reads and drops what the client still sends for a while, so
// that the client sees the answer rather than a reset connection.
constexpr size_t MAX_DRAIN_BYTES = 1024 * 1024;
constexpr auto DRAIN_TIME = std::chrono::milliseconds(500);

// The session of an "Authorization: Bearer <session>" header; empty when there is none or it is not of that form.
std::string BearerSession(const std::string& header) {
    // Must stay in lower case, because only the header's characters are lowered before comparing.
    // The space belongs to the scheme: with its 7 bytes, headers of 8 to 263 bytes pass the length
    // check.
    constexpr std::string_view SCHEME = "bearer ";
    if (header.size() <= SCHEME.size() || header.size() > SCHEME.size() + MAX_SESSION_BYTES) return "";
    for (size_t i = 0; i < SCHEME.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(header[i])) != SCHEME[i]) return "";
    std::string session = header.substr(SCHEME.size());
    // A second space after the scheme fails here, since the space would be part of the token. The
    // empty result makes the dispatcher answer "Not signed in" on routes that need a session.
    for (char c : session)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return "";
    return session;
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 413: return "Content Too Large";
        case 415: return "Unsupported Media Type";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return status < 500 ? "Client Error" : "Server Error";
    }
}

// "application/json", in any case, with or without parameters such as a charset.
bool JsonType(const std::string& header) {
    static constexpr std::string_view JSON = "application/json";
    std::string_view type(header);
    // Without a ";" find gives npos and the whole text is kept. " Application/JSON ;
    // charset=utf-8" is cut at the semicolon, trimmed to 16 characters and accepted;
    // "application/jsonp" has 17 and is refused.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
    if (type.size() != JSON.size()) return false;
    for (size_t i = 0; i < JSON.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(type[i])) != JSON[i]) return false;
    return true;
}

// The replacing error handler matters because the default one throws on broken UTF-8, and WorkLoop
// calls this outside its try block, where an exception would end the process.
std::string Serialize(const BackendAnswer& answer, bool keepAlive) {
    // Texts taken from a request (an unknown name in the details) may be broken UTF-8.
    std::string body = answer.Body.is_null() ? "" : answer.Body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out = fmt::format("HTTP/1.1 {} {}\r\n", answer.Status, Reason(answer.Status));
    // A 204 answer has no body and so carries neither header. Other answers state their length
    // even when it is 0, because on a connection that stays open the client finds the end of the
    // answer by it.
    if (answer.Status != 204) out += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n", body.size());
    if (answer.Status == 401) out += "WWW-Authenticate: Bearer\r\n";
    if (!keepAlive) out += "Connection: close\r\n";
    return out + "\r\n" + body;
}

// Always announces "Connection: close", so whoever sends this must also close the connection.
std::string Refusal(BackendErrorCode code, const std::string& message) {
    return Serialize(BackendCodec::Failure(BackendError{code, message, ""}), false);
}

// Gives the error code for a status chosen by the reader thread. The status finally sent is the
// one BackendCodec::Failure assigns to that code, so the two mappings have to agree.
BackendErrorCode CodeOfStatus(int status) {
    switch (status) {
        case 408: return BackendErrorCode::TooSlow;
        case 413: return BackendErrorCode::TooLarge;
        case 431: return BackendErrorCode::HeadersTooLarge;
        case 503: return BackendErrorCode::Busy;
        default: return BackendErrorCode::MalformedRequest;
    }
}

// Leaves out the port, so all connections from one host share a single entry in perAddress_. Other
// address families give an empty text.
std::string AddressOf(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

// The path, still percent-encoded so that an encoded "/" stays inside its segment, and the decoded query.
bool SplitTarget(const std::string& target, BackendRequest& request) {
    size_t question = target.find('?');
    request.Path = target.substr(0, question);
    if (question == std::string::npos) return true;
    std::string_view query = std::string_view(target).substr(question + 1);
    while (!query.empty()) {
        // Empty pairs are skipped and a missing "=" means an empty value: "a=1&&b" gives (a, 1)
        // and (b, "").
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        // Only the first "=" separates, so "k=a=b" has the value "a=b".
        size_t eq = pair.find('=');
        std::string key(pair.substr(0, eq)), value(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        // Has to come before Unescape: a "+" in the query means a space, while "%2B" must survive
        // as a real plus sign.
        for (auto* text : {&key, &value})
            for (char& c : *text)
                if (c == '+') c = ' ';
        auto k = BackendCodec::Unescape(key), v = BackendCodec::Unescape(value);
        if (!k || !v) return false;
        request.Query.emplace_back(std::move(*k), std::move(*v));
    }
    return true;
}
}  // namespace

// Used by the reader thread only. A connection is in one of three phases: reading while Out is
// empty, writing while Out holds bytes, or waiting for a worker while Busy is set.
struct BackendHttpServer::Connection {
    Connection(int fd, uint64_t id, std::string address, HttpRequestReader::Limits limits)
        : Fd(fd), Id(id), Address(std::move(address)), Reader(limits) {}
    // Not closed by a destructor. Whoever removes the connection closes it first, which is done by
    // drop in ReadLoop and by Stop.
    int Fd;
    uint64_t Id;
    std::string Address;
    HttpRequestReader Reader;
    // Bounds the current phase: the arrival of a request, the sending of an answer or the draining
    // after a refusal. It is ignored while Busy is set.
    Clock::time_point Deadline;
    bool KeepAlive = true;
    // A request of this connection is with the workers.
    bool Busy = false;
    // Whether this is empty decides if ReadLoop polls the socket for reading or for writing.
    std::string Out;
    size_t Written = 0;
    bool CloseAfterWrite = false;
    // Set together with a refusal, but it takes effect only when the refusal has been sent: from
    // then on input is counted and thrown away.
    bool Draining = false;
    size_t Drained = 0;
};

BackendHttpServer::BackendHttpServer(std::shared_ptr<BackendService> service) : BackendHttpServer(std::move(service), Options{}) {}

BackendHttpServer::BackendHttpServer(std::shared_ptr<BackendService> service, Options options)
    : service_(std::move(service)), options_(options) {}

BackendHttpServer::~BackendHttpServer() { Stop(); }

// Port 0 lets the system pick a free port; the number returned is the real one in either case.
// Throws when the server is running, the port is out of range or listening fails.
int BackendHttpServer::Start(int port, const std::string& host) {
    if (running_) throw std::logic_error("BackendHttpServer::Start - the server is already running");
    if (port < 0 || port > 65535) throw std::invalid_argument("BackendHttpServer::Start - the port must be 0 to 65535");
    // Never returns, so the code after a call to it can rely on the step having worked. It resets
    // listenFd_, which leaves the server ready for another Start.
    auto fail = [&](const char* why) {
        if (listenFd_ >= 0) close(listenFd_);
        listenFd_ = -1;
        throw std::runtime_error(fmt::format("BackendHttpServer::Start - cannot listen on {}:{}: {}", host, port, why));
    };
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) fail("unknown address");
    // Only the first address found is tried. The socket must not block, because Accept loops until
    // there is nothing left to accept.
    listenFd_ = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    // SO_REUSEADDR lets a restarted server bind its port while old connections still linger in
    // TIME_WAIT.
    bool bound = listenFd_ >= 0 && setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                 bind(listenFd_, found->ai_addr, found->ai_addrlen) == 0 && listen(listenFd_, 1024) == 0;
    freeaddrinfo(found);
    if (!bound) fail(std::strerror(errno));
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(local).sin6_port
                                               : reinterpret_cast<sockaddr_in&>(local).sin_port);
    // Needed before the threads start, since the reader polls it and the workers write to it.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) fail("no event descriptor");
    // A previous Stop leaves this true, and threads started before the reset would end at once.
    stopping_ = false;
    running_ = true;
    reader_ = std::thread([this] { ReadLoop(); });
    // At least one worker runs even if the options say 0; without one, queued requests would never
    // be answered.
    for (int i = 0; i < std::max(1, options_.Workers); ++i) workers_.emplace_back([this] { WorkLoop(); });
    Log::Info("BackendHttpServer::Start - serving the backend on {}:{}", host, port_);
    return port_;
}

// Jobs still queued are discarded, while a call already running is waited for, though its answer
// is no longer sent. Does nothing when the server is not running, so the destructor may call it
// again.
void BackendHttpServer::Stop() {
    if (!running_) return;
    {
        // Taking the lock keeps a worker from missing the notification between testing its
        // condition and falling asleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    // Ends the reader's poll at once; otherwise it could sleep for up to about a second.
    Wake();
    if (reader_.joinable()) reader_.join();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    // No lock is needed from here on, because both kinds of thread have been joined. The
    // descriptors are closed this late for the same reason: workers write to wakeFd_ up to their
    // end.
    for (auto& [id, connection] : connections_) close(connection->Fd);
    connections_.clear();
    perAddress_.clear();
    queue_.clear();
    replies_.clear();
    close(listenFd_);
    close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
    port_ = 0;
    running_ = false;
}

// Several wakes before the reader looks add up in the counter and cause one wake-up. The result of
// the write can be ignored, because a write refused for a full counter leaves the descriptor
// readable anyway.
void BackendHttpServer::Wake() {
    uint64_t one = 1;
    if (wakeFd_ >= 0) [[maybe_unused]] auto written = write(wakeFd_, &one, sizeof one);
}

void BackendHttpServer::Accept() {
    while (true) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        // An accepted socket does not inherit these flags from the listening one on Linux, so they
        // are given here.
        int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the waiting connection stays in the backlog, and accepting pauses
            // briefly rather than waking the loop again at once.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                acceptPausedUntil_ = Clock::now() + std::chrono::milliseconds(100);
            return;
        }
        std::string address = AddressOf(peer);
        if (static_cast<int>(connections_.size()) >= options_.MaxConnections ||
            perAddress_[address] >= options_.MaxConnectionsPerAddress) {
            std::string refusal = Refusal(BackendErrorCode::Busy, "Too many connections from this address");
            // A single attempt without waiting: the reader thread must not be held up by a client
            // it turns away.
            [[maybe_unused]] auto sent = send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            close(fd);
            // The lookup with [] creates an entry of 0 for an unknown address. It is removed
            // again, so refused clients do not make the map grow.
            if (perAddress_[address] == 0) perAddress_.erase(address);
            continue;
        }
        int on = 1;
        // Sends short answers immediately instead of holding them back to merge them with later
        // data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ++perAddress_[address];
        uint64_t id = nextConnection_++;
        auto connection = std::make_unique<Connection>(fd, id, address,
                                                       HttpRequestReader::Limits{options_.MaxHeaderBytes, options_.MaxBodyBytes});
        connection->Deadline = Clock::now() + std::chrono::milliseconds(options_.RequestDeadlineMs);
        connections_.emplace(id, std::move(connection));
    }
}

// Only prepares the refusal. The bytes leave with the next WriteTo, called by ReadLoop directly or
// once the socket can be written.
void BackendHttpServer::Answer(Connection& connection, int status, const std::string& message) {
    connection.Out = Refusal(CodeOfStatus(status), message);
    connection.Written = 0;
    connection.CloseAfterWrite = true;
    connection.Draining = true;
    connection.Deadline = Clock::now() + std::chrono::milliseconds(options_.RequestDeadlineMs);
}

// Hands over at most one request at a time, and Busy stops further reading until its reply is
// there. Requests sent back to back are therefore answered in their order.
void BackendHttpServer::TakeRequests(Connection& connection) {
    HttpRequestReader& reader = connection.Reader;
    if (reader.Current() == HttpRequestReader::State::Failed) return Answer(connection, reader.FailureStatus(), reader.FailureMessage());
    if (reader.Current() != HttpRequestReader::State::Done) return;
    const auto& request = reader.Taken();
    {
        std::lock_guard lock(mutex_);
        // A full queue leads to an immediate 503, since waiting for room would stall the reader
        // and with it every connection.
        if (queue_.size() < options_.QueueLength) {
            queue_.push_back(Job{connection.Id, request.Method, request.Target, request.Header("authorization"),
                                 request.Header("content-type"), request.Body,
                                 connection.Address, request.KeepAlive});
            connection.Busy = true;
            connection.KeepAlive = request.KeepAlive;
        }
    }
    // Notifies after the lock is released, so the woken worker does not run straight into a held
    // mutex.
    if (connection.Busy) return ready_.notify_one();
    Answer(connection, 503, "The service is overloaded; try again later");
}

// Returns false when the connection is to be dropped: the client closed its side, the read failed
// or too much was drained.
bool BackendHttpServer::ReadFrom(Connection& connection) {
    char buffer[READ_CHUNK];
    // A few reads at a time, so one fast sender cannot starve the others.
    for (int round = 0; round < 4; ++round) {
        ssize_t got = recv(connection.Fd, buffer, sizeof buffer, 0);
        if (got == 0) return false;
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (connection.Draining) {
            // Counts all drained bytes of the connection. With full reads of 16384 bytes, 64 reach
            // the limit exactly and the 65th ends the connection.
            connection.Drained += static_cast<size_t>(got);
            if (connection.Drained > MAX_DRAIN_BYTES) return false;
            continue;
        }
        connection.Reader.Feed(std::string_view(buffer, static_cast<size_t>(got)));
        TakeRequests(connection);
        // Stops once there is a request to work on or a refusal to send. Unread bytes stay in the
        // socket, which slows down a client that sends ahead.
        if (connection.Busy || !connection.Out.empty()) return true;
    }
    return true;
}

// Returns false when the connection is to be dropped. A full socket buffer counts as success:
// Written keeps the position, and ReadLoop calls again when there is room.
bool BackendHttpServer::WriteTo(Connection& connection) {
    while (connection.Written < connection.Out.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would end the process by default.
        ssize_t sent = send(connection.Fd, connection.Out.data() + connection.Written, connection.Out.size() - connection.Written,
                            MSG_NOSIGNAL);
        if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        connection.Written += static_cast<size_t>(sent);
    }
    connection.Out.clear();
    connection.Written = 0;
    if (connection.CloseAfterWrite) {
        if (!connection.Draining) return false;
        // Ends only the sending side, which tells the client that the answer is complete while its
        // remaining input can still be read and dropped.
        shutdown(connection.Fd, SHUT_WR);
        connection.Deadline = Clock::now() + DRAIN_TIME;
        return true;
    }
    connection.Deadline = Clock::now() + std::chrono::milliseconds(options_.RequestDeadlineMs);
    // The next request may already lie in the reader, received along with the last one. Poll would
    // not report those bytes again, so they are taken up here.
    connection.Reader.Next();
    TakeRequests(connection);
    return true;
}

void BackendHttpServer::ReadLoop() {
    std::vector<pollfd> polled;
    std::vector<uint64_t> ids;
    // Looks the connection up by id and does nothing if it is gone. The address count is lowered
    // before the erase, because the address text belongs to the connection.
    auto drop = [&](uint64_t id) {
        auto found = connections_.find(id);
        if (found == connections_.end()) return;
        close(found->second->Fd);
        if (--perAddress_[found->second->Address] <= 0) perAddress_.erase(found->second->Address);
        connections_.erase(found);
    };
    while (!stopping_) {
        polled.clear();
        ids.clear();
        auto now = Clock::now();
        auto nearest = now + std::chrono::seconds(1);
        const bool accepting = acceptPausedUntil_ <= now;
        if (!accepting) nearest = std::min(nearest, acceptPausedUntil_);
        // Poll skips an entry with descriptor -1, so pausing does not shift the list: the listener
        // stays at 0, the event descriptor at 1, and ids[i] belongs to polled[i + 2].
        polled.push_back(pollfd{accepting ? listenFd_ : -1, POLLIN, 0});
        polled.push_back(pollfd{wakeFd_, POLLIN, 0});
        // Collected first and handled afterwards, since dropping a connection inside the loop
        // would invalidate its iterator.
        std::vector<uint64_t> late;
        for (auto& [id, connection] : connections_) {
            // Left out of the poll, because unread input would wake the loop again and again. The
            // deadline does not apply either, so a slow service call is not cut off.
            if (connection->Busy) continue;
            if (connection->Deadline <= now) {
                late.push_back(id);
                continue;
            }
            nearest = std::min(nearest, connection->Deadline);
            polled.push_back(pollfd{connection->Fd, static_cast<short>(connection->Out.empty() ? POLLIN : POLLOUT), 0});
            ids.push_back(id);
        }
        for (uint64_t id : late) {
            Connection& connection = *connections_.at(id);
            // A request still arriving when its time is up is answered; an idle connection or a stalled answer is just closed.
            if (connection.Out.empty() && !connection.Draining && connection.Reader.Started()) {
                Answer(connection, 408, "The request did not arrive in time");
                if (!WriteTo(connection)) drop(id);
            } else {
                drop(id);
            }
        }
        // Builds the poll list anew, so that connections just given a 408 are polled with their
        // new state and deadline.
        if (!late.empty()) continue;
        // The cast cuts off fractions, so 0.4 ms would become 0 and the loop would spin until the
        // deadline. Adding 1 makes it wait just past it.
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - now).count() + 1;
        if (poll(polled.data(), polled.size(), static_cast<int>(wait)) < 0 && errno != EINTR) break;
        if (polled[1].revents & POLLIN) {
            uint64_t count = 0;
            // Resets the counter, without which poll would return immediately from then on. It has
            // to happen before the replies are fetched: a reply added later then brings its own
            // wake-up.
            [[maybe_unused]] auto got = read(wakeFd_, &count, sizeof count);
        }
        std::vector<Reply> replies;
        {
            std::lock_guard lock(mutex_);
            // Swapping keeps the lock short, so workers are not blocked while answers are sent.
            replies.swap(replies_);
        }
        for (auto& reply : replies) {
            auto found = connections_.find(reply.Connection);
            if (found == connections_.end()) continue;
            Connection& connection = *found->second;
            connection.Busy = false;
            connection.Out = std::move(reply.Bytes);
            connection.Written = 0;
            // Serialize was given the same flag through the job, so the "Connection: close" header
            // and the actual closing agree.
            connection.CloseAfterWrite = !connection.KeepAlive;
            connection.Deadline = Clock::now() + std::chrono::milliseconds(options_.RequestDeadlineMs);
            if (!WriteTo(connection)) drop(reply.Connection);
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            short events = polled[i + 2].revents;
            if (!events) continue;
            auto found = connections_.find(ids[i]);
            if (found == connections_.end()) continue;
            Connection& connection = *found->second;
            // With an answer pending, a hang-up without room to write ends the connection.
            // Otherwise even a hang-up is read first, as the last bytes may still be waiting, and
            // a refusal that arises from them is sent straight away.
            bool keep = true;
            if (events & (POLLERR | POLLNVAL)) keep = false;
            else if (!connection.Out.empty()) keep = (events & POLLOUT) ? WriteTo(connection) : !(events & POLLHUP);
            else if (events & (POLLIN | POLLHUP)) keep = ReadFrom(connection) && (connection.Out.empty() || WriteTo(connection));
            if (!keep) drop(ids[i]);
        }
        // Comes last, so connections dropped in this round no longer count against the limits.
        if (polled[0].revents & POLLIN) Accept();
    }
}

void BackendHttpServer::WorkLoop() {
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // The condition guards against spurious wake-ups and against jobs queued before this
            // worker began to wait.
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        BackendRequest call;
        call.Method = job.Method;
        call.Session = BearerSession(job.Authorization);
        call.ClientAddress = job.ClientAddress;
        BackendAnswer answer;
        // The checks run from cheap to costly, and the first that fails gives the answer. With an
        // empty body neither type nor syntax is checked and call.Body stays null, which the
        // dispatcher treats like {}. The parser is told not to throw, so broken JSON shows up as a
        // discarded value.
        if (!SplitTarget(job.Target, call)) {
            answer = BackendCodec::Failure(BackendError{BackendErrorCode::MalformedRequest, "The query is malformed", ""});
        } else if (!job.Body.empty() && !JsonType(job.ContentType)) {
            answer = BackendCodec::Failure(BackendError{BackendErrorCode::NotJson, "The request body must be sent as application/json",
                                                        job.ContentType.substr(0, 64)});
        } else if (!job.Body.empty() && (call.Body = nlohmann::json::parse(job.Body, nullptr, false)).is_discarded()) {
            answer = BackendCodec::Failure(BackendError{BackendErrorCode::MalformedRequest, "The request body is not JSON", ""});
        } else {
            // Handle already catches standard exceptions from the route functions; this one covers
            // its own steps, such as matching the path. An exception leaving the thread would end
            // the process.
            try {
                answer = BackendDispatcher::Handle(*service_, call);
            } catch (const std::exception& error) {
                Log::Error("BackendHttpServer - {} {} failed: {}", job.Method, call.Path.substr(0, 128), error.what());
                answer = BackendCodec::Failure(BackendError{BackendErrorCode::Busy, "The service cannot answer now", ""});
            }
        }
        {
            std::lock_guard lock(mutex_);
            // Must be in the list before Wake, otherwise the reader could wake up, find nothing
            // and go back to sleep.
            replies_.push_back(Reply{job.Connection, Serialize(answer, job.KeepAlive)});
        }
        Wake();
    }
}
