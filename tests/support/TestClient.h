#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "harness/TempFolder.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Runtime.h"

// One client made current for the life of a test, stepped with a fixed frame time.
class TestClient {
public:
    static constexpr double FRAME_TIME = 1.0 / 60.0;

    explicit TestClient(uint64_t seed = 1, int id = 0);
    ~TestClient();

    ClientContext& Context() { return *context_; }
    Runtime& GetRuntime() { return Runtime::Current(); }
    Scene& GetScene() { return Runtime::Current().ActiveScene(); }
    void Step(int frames = 1);
    void Run(double seconds) { Runtime::Current().RunFor(seconds); }
    const std::filesystem::path& DataDir() const { return folder_.Path(); }

private:
    TempFolder folder_;
    std::unique_ptr<ClientContext> context_;
    std::unique_ptr<ClientContext::Scope> scope_;
};
