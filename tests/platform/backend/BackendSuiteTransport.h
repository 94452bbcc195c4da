#pragma once

#include <memory>
#include <vector>

#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendHttpServer.h"
#include "platform/backend/BackendService.h"

// How a test's client reaches the service: in the process, or over HTTP to
// a server running in the process on a free loopback port.
enum class BackendSuiteMode { Embedded, Http };

inline std::vector<BackendSuiteMode> BackendSuiteModes() { return {BackendSuiteMode::Embedded, BackendSuiteMode::Http}; }
inline const char* BackendSuiteModeName(BackendSuiteMode mode) { return mode == BackendSuiteMode::Embedded ? "Embedded" : "Http"; }

class BackendSuiteTransport {
public:
    BackendSuiteTransport(BackendSuiteMode mode, std::shared_ptr<BackendService> service) : mode_(mode), service_(std::move(service)) {
        if (mode_ == BackendSuiteMode::Http) {
            server_ = std::make_unique<BackendHttpServer>(service_);
            server_->Start(0);
        }
    }

    void Attach(BackendClient& client) {
        if (mode_ == BackendSuiteMode::Http)
            client.UseHttp("127.0.0.1", server_->Port());
        else
            client.UseService(service_);
    }

    BackendHttpServer* Server() { return server_.get(); }

private:
    BackendSuiteMode mode_;
    std::shared_ptr<BackendService> service_;
    std::unique_ptr<BackendHttpServer> server_;
};
