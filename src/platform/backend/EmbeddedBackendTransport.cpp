#include "platform/backend/EmbeddedBackendTransport.h"

#include "platform/backend/BackendDispatcher.h"

void EmbeddedBackendTransport::Send(const std::string& operation, const std::string& ticket, nlohmann::json body, Done done) {
    done(BackendDispatcher::Handle(*service_, operation, ticket, body));
}
