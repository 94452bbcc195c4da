#include "support/ClientCluster.h"

#include <string>

ClientCluster::ClientCluster(int clients, uint64_t seed) {
    for (int i = 0; i < clients; ++i) {
        auto client = std::make_unique<Client>();
        client->Folder = std::make_unique<TempFolder>("zonefall-client" + std::to_string(i));
        client->Context = std::make_unique<ClientContext>(ClientContext::Options{
            i, "client" + std::to_string(i), seed * 1000003ULL + static_cast<uint64_t>(i), client->Folder->Path()});
        clients_.push_back(std::move(client));
        With(i, [] { Runtime::Current().SetFixedFrameTime(FRAME_TIME); });
    }
}

ClientCluster::~ClientCluster() {
    // Contexts go before their folders, last client first.
    while (!clients_.empty()) clients_.pop_back();
}

void ClientCluster::With(int i, const std::function<void()>& fn) {
    ClientContext::Scope scope(*clients_.at(i)->Context);
    fn();
}

void ClientCluster::Step() {
    for (int i = 0; i < Size(); ++i) With(i, [] { Runtime::Current().Step(); });
}

void ClientCluster::Run(double seconds) {
    int frames = static_cast<int>(seconds / FRAME_TIME + 0.5);
    for (int f = 0; f < frames; ++f) Step();
}
