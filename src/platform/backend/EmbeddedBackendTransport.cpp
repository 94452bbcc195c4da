/*
 * Runs `done` before Send returns, so callers must expect the answer immediately.
 */
#include "platform/backend/EmbeddedBackendTransport.h"

#include "platform/backend/BackendDispatcher.h"

void EmbeddedBackendTransport::Send(BackendRequest request, Done done) { done(BackendDispatcher::Handle(*service_, request)); }
