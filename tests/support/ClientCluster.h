#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "support/TestClient.h"

// Several game clients in one process, each with its own context, runtime
// and data folder, stepped in turn in a fixed order on one thread.
class ClientCluster {
public:
    static constexpr double FRAME_TIME = 1.0 / 60.0;

    explicit ClientCluster(int clients, uint64_t seed = 1);
    ~ClientCluster();

    int Size() const { return static_cast<int>(clients_.size()); }
    // Runs `fn` as client i (its context current).
    void With(int i, const std::function<void()>& fn);
    ClientContext& Context(int i) { return *clients_.at(i)->Context; }
    // One frame of every client, in order.
    void Step();
    void Run(double seconds);

private:
    struct Client {
        std::unique_ptr<TempFolder> Folder;
        std::unique_ptr<ClientContext> Context;
    };
    std::vector<std::unique_ptr<Client>> clients_;
};
