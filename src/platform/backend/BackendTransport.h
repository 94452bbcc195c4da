#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

// Carries one request to the service and its answer envelope back. `done`
// may run on another thread; the client moves the answer into its own frame.
class BackendTransport {
public:
    using Done = std::function<void(nlohmann::json envelope)>;
    virtual ~BackendTransport() = default;
    virtual void Send(const std::string& operation, const std::string& ticket, nlohmann::json body, Done done) = 0;
};
