#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "character/Character.h"
#include "harness/HeadlessClient.h"
#include "match/BRPhase.h"
#include "platform/engine/ClientContext.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/EnetLiveness.h"
#include "platform/rooms/RoomClient.h"
#include "platform/rooms/RoomTypes.h"
#include "platform/rooms/SimulatedLinks.h"
#include "scenes/MatchSettings.h"

class InProcessRoomHub;
class BackendService;
class EnetRoomHost;

// Several game clients in one process (each a HeadlessClient: its own
// context, runtime, data folder, so its own preferences, and device id),
// stepped in turn in a fixed order on one thread.
// Every client's room client is wired to one room service: the in-process
// hub (default; its clock is advanced one frame before each round of
// frames, so latency and jitter are in simulated time) or an ENet host on
// a free loopback port (real UDP; each round then also waits a little real
// time so that datagrams can move).
// For matches, client i is actor i + 1 in joining order, and each client
// loads the battle-royale scene as it joins the room and gets its own
// character 0.2 s after the scene starts.
class ClientCluster {
public:
    static constexpr double FRAME_TIME = HeadlessClient::FRAME_TIME;
    static constexpr const char* MATCH_ROOM = "match";

    enum class Transport { Hub, Enet };
    struct Options {
        uint64_t Seed = 1;
        Transport Rooms = Transport::Hub;
        double Latency = 0;  // hub: one way, simulated seconds
        double Jitter = 0;   // hub: up to this much more
        SimulatedLinks::UnreliableFaults Faults{};  // hub: what happens to unreliable messages
        double RealSecondsPerStep = 0.001;  // ENet only
        EnetLiveness Liveness{};            // ENet only: heartbeats and the silence timeout, both ends
        RoomLimits Limits{};                // what the room service lets its peers hold
        // Every client uses one embedded backend, and the room service signs match tickets with its key.
        bool SharedBackend = false;
    };

    // A match: the scene's settings, the clients that join later (Join(i, MATCH_ROOM)) and the room's properties.
    struct MatchOptions {
        MatchSettings Settings = SmallMatch();
        std::vector<int> Late;
        // Replaces the game room's custom properties ("rmTp", "gmSt", "gmBz").
        std::optional<WireTable> RoomProperties;
    };

    // A client's own character in the match, known once the battle has started.
    struct Player {
        int Client = 0;
    };

    explicit ClientCluster(int clients, uint64_t seed = 1);
    ClientCluster(int clients, Options options);
    ~ClientCluster();

    int Size() const { return static_cast<int>(clients_.size()); }
    // Runs `fn` as client i (its context current).
    void With(int i, const std::function<void()>& fn);
    ClientContext& Context(int i) { return clients_.at(i)->Context(); }
    const std::string& DeviceId(int i) const { return clients_.at(i)->DeviceId(); }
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
    // The backend every client uses with SharedBackend; null otherwise.
    std::shared_ptr<BackendService> Backend() { return backend_; }

    // Connects every client and waits until each is on the master server.
    bool ConnectAll(double maxSeconds = 5);
    // Client 0 creates the room, then the others join by name, one after the
    // other; waits until every client is in it and sees all the others.
    bool JoinAll(const std::string& roomName, const RoomOptions& options = {}, double maxSeconds = 5);
    // Client i joins by name and waits until it is in the room.
    bool Join(int i, const std::string& roomName, double maxSeconds = 5);

    // Match play. Client `owner` plays in team `team` (the same number, the
    // same team); clients not spawned play alone. Call before the match opens.
    Player Spawn(int owner, int team);
    // Every client plays the match scene; client 0 creates the game room and
    // the others, but the late ones, join it.
    bool OpenMatch(const MatchOptions& options);
    bool OpenMatch() { return OpenMatch(MatchOptions{}); }
    // Opens the match if it is not yet, waits for every present client's
    // character and runs until the first zone phase.
    bool StartBattle();
    // Phases 0 to 2 last a second each, then the first stay phase runs for an hour; a small map.
    static PhaseDurations ShortPhases();
    static MatchSettings SmallMatch();

    bool InMatch(int i);
    // The clients now in the room.
    std::vector<int> Present();
    // The view id of client i's own character, 0 before it exists.
    int CharacterOf(int i);
    // Runs until every client in the room has every present client's character.
    bool WaitForCharacters(double maxSeconds = 5);
    // Runs until every present client is in phase `type` or later.
    bool RunToPhase(BRPhaseType type, double maxSeconds = 10);

    // The current client's copy of a networked object's component.
    template <class T>
    static T* Find(int viewId) {
        NetworkView* view = RoomClient::FindView(viewId);
        return view ? view->Get<T>() : nullptr;
    }
    template <class T>
    T* Find(Player player) {
        return Find<T>(CharacterOf(player.Client));
    }
    // Runs `fn` with each present client's copy of the character.
    void ForEachCopy(int viewId, const std::function<void(int client, Character&)>& fn);
    // Client `by` applies a health change to its copy of the target.
    void ChangeHealth(int by, int target, float value, int attacker,
                      Character::DamageType type = Character::DamageType::Weapon);

private:
    Options options_;
    std::unique_ptr<TempFolder> backendFolder_;
    std::shared_ptr<BackendService> backend_;
    std::unique_ptr<InProcessRoomHub> hub_;
    std::unique_ptr<EnetRoomHost> host_;
    std::vector<std::unique_ptr<HeadlessClient>> clients_;
    std::map<int, int> teams_;
    bool matchOpen_ = false;
};
