#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/rooms/RoomTypes.h"
#include "support/TestClient.h"

class InProcessRoomHub;
class EnetRoomHost;

// Several game clients in one process, each with its own context, runtime,
// data folder (so its own preferences) and device id, stepped in turn in a
// fixed order on one thread.
// Every client's room client is wired to one room service: the in-process
// hub (default; its clock is advanced one frame before each round of
// frames, so latency and jitter are in simulated time) or an ENet host on
// a free loopback port (real UDP; each round then also waits a little real
// time so that datagrams can move).
class ClientCluster {
public:
    static constexpr double FRAME_TIME = 1.0 / 60.0;

    enum class Transport { Hub, Enet };
    struct Options {
        uint64_t Seed = 1;
        Transport Rooms = Transport::Hub;
        double Latency = 0;  // hub: one way, simulated seconds
        double Jitter = 0;   // hub: up to this much more
        double RealSecondsPerStep = 0.001;  // ENet only
        RoomLimits Limits{};                // what the room service lets its peers hold
    };

    explicit ClientCluster(int clients, uint64_t seed = 1);
    ClientCluster(int clients, Options options);
    ~ClientCluster();

    int Size() const { return static_cast<int>(clients_.size()); }
    // Runs `fn` as client i (its context current).
    void With(int i, const std::function<void()>& fn);
    ClientContext& Context(int i) { return *clients_.at(i)->Context; }
    const std::string& DeviceId(int i) const { return clients_.at(i)->DeviceId; }
    // One frame of every client, in order.
    void Step();
    void Run(double seconds);
    // Steps until `done` holds or `maxSeconds` of simulated time pass; returns done().
    bool RunUntil(const std::function<bool()>& done, double maxSeconds = 5);
    // True when `fn` holds as every client.
    bool All(const std::function<bool()>& fn);

    Transport RoomTransport() const { return options_.Rooms; }
    InProcessRoomHub* RoomHub() { return hub_.get(); }
    EnetRoomHost* RoomHost() { return host_.get(); }

    // Connects every client and waits until each is on the master server.
    bool ConnectAll(double maxSeconds = 5);
    // Client 0 creates the room, then the others join by name, one after the
    // other; waits until every client is in it and sees all the others.
    bool JoinAll(const std::string& roomName, const RoomOptions& options = {}, double maxSeconds = 5);
    // Client i joins by name and waits until it is in the room.
    bool Join(int i, const std::string& roomName, double maxSeconds = 5);

private:
    struct Client {
        std::unique_ptr<TempFolder> Folder;
        std::unique_ptr<ClientContext> Context;
        std::string DeviceId;
    };
    Options options_;
    std::unique_ptr<InProcessRoomHub> hub_;
    std::unique_ptr<EnetRoomHost> host_;
    std::vector<std::unique_ptr<Client>> clients_;
};
