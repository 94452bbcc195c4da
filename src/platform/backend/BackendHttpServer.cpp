#include "platform/backend/BackendHttpServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendDispatcher.h"
#include "platform/backend/BackendService.h"
#include "platform/engine/Log.h"

namespace {
constexpr size_t MAX_TICKET_BYTES = 256;
constexpr const char* JSON_TYPE = "application/json";

void Reply(httplib::Response& response, int status, const nlohmann::json& envelope) {
    response.status = status;
    response.set_content(envelope.dump(), JSON_TYPE);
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
    server_->Post(R"(/Client/([A-Za-z]{1,64}))", [weakService](const httplib::Request& request, httplib::Response& response) {
        auto service = weakService.lock();
        if (!service) {
            Reply(response, 503, BackendCodec::Failure(BackendError{BackendErrors::SERVICE_UNAVAILABLE, "The service is stopping", ""}));
            return;
        }
        std::string ticket = request.get_header_value("X-Authorization");
        if (ticket.size() > MAX_TICKET_BYTES) ticket.clear();
        nlohmann::json body = request.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_discarded()) {
            Reply(response, 400, BackendCodec::Failure(BackendError{BackendErrors::INVALID_ARGUMENTS, "The request body is not JSON", ""}));
            return;
        }
        Reply(response, 200, BackendDispatcher::Handle(*service, request.matches[1].str(), ticket, body));
    });
    server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.body.empty())
            Reply(response, response.status,
                  BackendCodec::Failure(BackendError{BackendErrors::UNKNOWN_OPERATION, "No such address", std::to_string(response.status)}));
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
