#pragma once

#include <memory>
#include <vector>

#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendService.h"

// How a test's client reaches the service: in the process, or over HTTP to
// a server running in the process on a free loopback port.
enum class BackendSuiteMode { Embedded, Http };

inline std::vector<BackendSuiteMode> BackendSuiteModes() { return {BackendSuiteMode::Embedded}; }
inline const char* BackendSuiteModeName(BackendSuiteMode mode) { return mode == BackendSuiteMode::Embedded ? "Embedded" : "Http"; }

class BackendSuiteTransport {
public:
    BackendSuiteTransport(BackendSuiteMode mode, std::shared_ptr<BackendService> service) : mode_(mode), service_(std::move(service)) {}

    void Attach(BackendClient& client) { client.UseService(service_); }

private:
    BackendSuiteMode mode_;
    std::shared_ptr<BackendService> service_;
};
