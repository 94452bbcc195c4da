#pragma once

#include <memory>

#include "platform/backend/BackendTransport.h"

class BackendService;

// The service in the game's own process: every request is answered at once, in the caller's thread.
class EmbeddedBackendTransport : public BackendTransport {
public:
    explicit EmbeddedBackendTransport(std::shared_ptr<BackendService> service) : service_(std::move(service)) {}
    void Send(BackendRequest request, Done done) override;
    const std::shared_ptr<BackendService>& SharedService() const { return service_; }

private:
    std::shared_ptr<BackendService> service_;
};
