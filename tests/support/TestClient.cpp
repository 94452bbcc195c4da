/*
 * Owns one client context and keeps it current from construction to destruction, so
 * Runtime::Current() is this client's.
 */
#include "support/TestClient.h"

TestClient::TestClient(uint64_t seed, int id) {
    context_ = std::make_unique<ClientContext>(
        ClientContext::Options{id, "client" + std::to_string(id), seed, folder_.Path()});
    scope_ = std::make_unique<ClientContext::Scope>(*context_);
    Runtime::Current().SetFixedFrameTime(FRAME_TIME);
}

TestClient::~TestClient() {
    // The scope refers to the context, so it ends first.
    scope_.reset();
    context_.reset();
}

void TestClient::Step(int frames) {
    for (int i = 0; i < frames; ++i) Runtime::Current().Step();
}
