#pragma once

#include <nlohmann/json.hpp>

#include <string>

class BackendService;

// The one entry of the service for the wire: an operation name, the
// session ticket and a JSON body in, an answer envelope out (see
// BackendCodec). The embedded transport and the HTTP server both go
// through it, so both modes answer alike.
class BackendDispatcher {
public:
    static nlohmann::json Handle(BackendService& service, const std::string& operation, const std::string& ticket,
                                 const nlohmann::json& body);
};
