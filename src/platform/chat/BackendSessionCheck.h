#pragma once

#include <memory>

#include "platform/chat/ChatServer.h"

class BackendService;

// The chat server's session check against a backend in the same process:
// the session must be live and belong to the claimed player id.
ChatServer::SessionCheck BackendSessionCheck(std::shared_ptr<BackendService> backend);
