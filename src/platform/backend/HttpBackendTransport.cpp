#include "platform/backend/HttpBackendTransport.h"

#include <httplib.h>

#include "platform/backend/BackendCodec.h"
#include "platform/engine/Log.h"

HttpBackendTransport::HttpBackendTransport(std::string host, int port, int timeoutSeconds)
    : host_(std::move(host)), port_(port), timeoutSeconds_(timeoutSeconds > 0 ? timeoutSeconds : 10) {
    worker_ = std::thread([this] { Work(); });
}

HttpBackendTransport::~HttpBackendTransport() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void HttpBackendTransport::Send(const std::string& operation, const std::string& ticket, nlohmann::json body, Done done) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{operation, ticket, body.dump(), std::move(done)});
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
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        httplib::Headers headers;
        if (!job.Ticket.empty()) headers.emplace("X-Authorization", job.Ticket);
        auto response = client.Post(("/Client/" + job.Operation).c_str(), headers, job.Body, "application/json");
        nlohmann::json envelope;
        if (!response) {
            envelope = BackendCodec::Failure(BackendError{BackendErrors::CONNECTION_ERROR, "The backend cannot be reached",
                                                          httplib::to_string(response.error())});
        } else if (response->body.size() > MAX_ANSWER_BYTES) {
            envelope = BackendCodec::Failure(BackendError{BackendErrors::INVALID_RESPONSE, "The backend's answer is too large", ""});
        } else {
            envelope = nlohmann::json::parse(response->body, nullptr, false);
            if (envelope.is_discarded())
                envelope = BackendCodec::Failure(BackendError{BackendErrors::INVALID_RESPONSE, "The backend's answer is not JSON",
                                                              "HTTP " + std::to_string(response->status)});
        }
        job.Answer(std::move(envelope));
    }
}
