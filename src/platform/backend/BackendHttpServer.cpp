#include "platform/backend/BackendHttpServer.h"

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <string_view>
#include <stdexcept>

#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendDispatcher.h"
#include "platform/backend/BackendService.h"
#include "platform/engine/Log.h"

namespace {
constexpr size_t MAX_SESSION_BYTES = 256;
constexpr const char* JSON_TYPE = "application/json";

void Reply(httplib::Response& response, const BackendAnswer& answer) {
    response.status = answer.Status;
    if (answer.Status == 401) response.set_header("WWW-Authenticate", "Bearer");
    if (!answer.Body.is_null()) response.set_content(answer.Body.dump(), JSON_TYPE);
}

void Refuse(httplib::Response& response, BackendErrorCode code, const char* message) {
    Reply(response, BackendCodec::Failure(BackendError{code, message, ""}));
}

// The session of an "Authorization: Bearer <session>" header; empty when there is none or it is not of that form.
std::string BearerSession(const std::string& header) {
    constexpr std::string_view SCHEME = "bearer ";
    if (header.size() <= SCHEME.size() || header.size() > SCHEME.size() + MAX_SESSION_BYTES) return "";
    for (size_t i = 0; i < SCHEME.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(header[i])) != SCHEME[i]) return "";
    std::string session = header.substr(SCHEME.size());
    for (char c : session)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return "";
    return session;
}

// What httplib refuses by itself (an oversized body, a request it cannot read) gets the same small error body.
BackendErrorCode CodeOfStatus(int status) {
    switch (status) {
        case 401: return BackendErrorCode::NotSignedIn;
        case 404: return BackendErrorCode::NoSuchRoute;
        case 405: return BackendErrorCode::MethodNotAllowed;
        case 413: return BackendErrorCode::TooLarge;
        default: return status >= 500 ? BackendErrorCode::Busy : BackendErrorCode::MalformedRequest;
    }
}
}  // namespace

BackendHttpServer::BackendHttpServer(std::shared_ptr<BackendService> service) : service_(std::move(service)) {}

BackendHttpServer::~BackendHttpServer() { Stop(); }

int BackendHttpServer::Start(int port, const std::string& host) {
    if (server_) throw std::logic_error("BackendHttpServer::Start - the server is already running");
    if (port < 0 || port > 65535) throw std::invalid_argument("BackendHttpServer::Start - the port must be 0 to 65535");
    server_ = std::make_unique<httplib::Server>();
    server_->set_payload_max_length(MAX_BODY_BYTES);
    server_->set_read_timeout(10, 0);
    server_->set_write_timeout(10, 0);
    // A stop waits for idle kept-alive connections, so they are not kept long.
    server_->set_keep_alive_timeout(1);
    server_->set_tcp_nodelay(true);
    std::weak_ptr<BackendService> weakService = service_;
    auto handle = [weakService](const httplib::Request& request, httplib::Response& response) {
        auto service = weakService.lock();
        if (!service) return Refuse(response, BackendErrorCode::Busy, "The service is stopping");
        BackendRequest call;
        call.Method = request.method;
        // The path as sent, still percent-encoded, so that an encoded "/" stays inside its segment.
        call.Path = request.target.substr(0, request.target.find('?'));
        for (const auto& [key, value] : request.params) call.Query.emplace_back(key, value);
        call.Session = BearerSession(request.get_header_value("Authorization"));
        if (!request.body.empty()) {
            call.Body = nlohmann::json::parse(request.body, nullptr, false);
            if (call.Body.is_discarded()) return Refuse(response, BackendErrorCode::MalformedRequest, "The request body is not JSON");
        }
        Reply(response, BackendDispatcher::Handle(*service, call));
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    server_->Put(".*", handle);
    server_->Patch(".*", handle);
    server_->Delete(".*", handle);
    server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty()) Refuse(response, CodeOfStatus(response.status), "The request was refused");
    });
    int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        server_.reset();
        throw std::runtime_error("BackendHttpServer::Start - cannot listen on " + host + ":" + std::to_string(port));
    }
    port_ = bound;
    thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Log::Info("BackendHttpServer::Start - serving the backend on {}:{}", host, port_);
    return port_;
}

void BackendHttpServer::Stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    port_ = 0;
}

bool BackendHttpServer::Running() const { return server_ && server_->is_running(); }
