#include "support/TestClient.h"

#include <atomic>
#include <unistd.h>

namespace {
std::atomic<int> folderCounter{0};
}

TempFolder::TempFolder(const std::string& prefix) {
    path_ = std::filesystem::temp_directory_path() /
            (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(folderCounter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

TestClient::TestClient(uint64_t seed, int id) {
    context_ = std::make_unique<ClientContext>(
        ClientContext::Options{id, "client" + std::to_string(id), seed, folder_.Path()});
    scope_ = std::make_unique<ClientContext::Scope>(*context_);
    Runtime::Current().SetFixedFrameTime(FRAME_TIME);
}

TestClient::~TestClient() {
    scope_.reset();
    context_.reset();
}

void TestClient::Step(int frames) {
    for (int i = 0; i < frames; ++i) Runtime::Current().Step();
}
