/*
 * Callers queue requests with Send under a mutex, and one worker thread takes them from the front,
 * so they reach the backend in the order sent. For each job the worker builds the httplib call,
 * sorts the outcome into a BackendAnswer and passes it to the job's callback. That callback runs
 * on the worker thread, so a slow one holds up the requests behind it.
 */
#include "platform/backend/HttpBackendTransport.h"

#include <httplib.h>

#include "platform/backend/BackendCodec.h"

namespace {
constexpr const char* JSON_TYPE = "application/json";

// The path with its query, every value percent-encoded.
std::string Target(const BackendRequest& request) {
    std::string target = request.Path;
    char separator = '?';
    for (const auto& [key, value] : request.Query) {
        // The first pair follows "?" and later ones "&": path "/items" with a=1 and b=2 becomes
        // "/items?a=1&b=2". Without a query the path stays as it is.
        target += separator + BackendCodec::Escape(key) + "=" + BackendCodec::Escape(value);
        separator = '&';
    }
    return target;
}

httplib::Result Deliver(httplib::Client& client, const BackendRequest& request) {
    httplib::Headers headers;
    if (!request.Session.empty()) headers.emplace("Authorization", "Bearer " + request.Session);
    std::string target = Target(request);
    // A null body is sent as no bytes at all, since dump() would send the text "null".
    std::string body = request.Body.is_null() ? std::string() : request.Body.dump();
    const std::string& method = request.Method;
    if (method == "GET") return client.Get(target, headers);
    if (method == "DELETE") return client.Delete(target, headers);
    if (method == "PUT") return client.Put(target, headers, body, JSON_TYPE);
    if (method == "PATCH") return client.Patch(target, headers, body, JSON_TYPE);
    // A method not matched above goes out as POST.
    return client.Post(target, headers, body, JSON_TYPE);
}

BackendAnswer Unreadable(const std::string& message, const std::string& details) {
    return BackendCodec::Failure(BackendError{BackendErrorCode::UnreadableAnswer, message, details});
}
}  // namespace

HttpBackendTransport::HttpBackendTransport(std::string host, int port, int timeoutSeconds)
    : host_(std::move(host)), port_(port), timeoutSeconds_(timeoutSeconds > 0 ? timeoutSeconds : 10) {
    // Started in the constructor's body, when the mutex, queue and flag that Work uses already
    // exist.
    worker_ = std::thread([this] { Work(); });
}

// Stopping goes before queued work: a request being delivered is finished and answered before join
// returns, while waiting jobs are dropped without their callback being called.
HttpBackendTransport::~HttpBackendTransport() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void HttpBackendTransport::Send(BackendRequest request, Done done) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(request), std::move(done)});
    }
    wake_.notify_one();
}

void HttpBackendTransport::Work() {
    httplib::Client client(host_, port_);
    client.set_connection_timeout(timeoutSeconds_, 0);
    client.set_read_timeout(timeoutSeconds_, 0);
    client.set_write_timeout(timeoutSeconds_, 0);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    // The paths and queries are encoded already.
    client.set_url_encode(false);
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs without the lock, so Send can queue more while the network call waits.
        auto response = Deliver(client, job.Request);
        BackendAnswer answer;
        if (!response) {
            answer = BackendCodec::Failure(
                BackendError{BackendErrorCode::Unreachable, "The backend cannot be reached", httplib::to_string(response.error())});
        } else if (response->body.size() > MAX_ANSWER_BYTES) {
            answer = Unreadable("The backend's answer is too large", "");
        } else if (response->body.empty()) {
            // An answer without a body, such as a 204, keeps its status and gets a null body
            // instead of failing as bad JSON.
            answer = BackendAnswer{response->status, nullptr};
        } else {
            // With exceptions turned off, bad JSON comes back as a discarded value, which the next
            // check looks for. An HTTP error status with a JSON body passes through as an ordinary
            // answer.
            answer = BackendAnswer{response->status, nlohmann::json::parse(response->body, nullptr, false)};
            if (answer.Body.is_discarded())
                answer = Unreadable("The backend's answer is not JSON", "HTTP " + std::to_string(response->status));
        }
        job.Answer(std::move(answer));
    }
}
