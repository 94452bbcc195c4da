#pragma once

#include "platform/backend/BackendTransport.h"

class BackendService;

// The service's HTTP interface (docs/backend-api.md): finds the route of a
// request, checks that it carries a session where one is needed, reads its
// body and query with BackendCodec, calls the service and turns the result
// into an answer with its status. The embedded transport and the HTTP server
// both go through it, so both modes answer alike.
class BackendDispatcher {
public:
    static BackendAnswer Handle(BackendService& service, const BackendRequest& request);
};
