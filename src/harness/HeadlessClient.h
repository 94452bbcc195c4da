#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "harness/TempFolder.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Event.h"
#include "platform/rooms/RoomConnection.h"

struct MatchSettings;

// One game client of a headless run (the simulator, the multi-client tests):
// its own context, seed, data folder and device id, a fixed frame time and a
// room connector, under a nickname and user id. Several of them are stepped
// in turn on one thread; the same seeds give the same run.
class HeadlessClient {
public:
    static constexpr double FRAME_TIME = 1.0 / 60.0;

    struct Options {
        int Index = 0;
        // The run's seed; the client's own is drawn from it and the index.
        uint64_t Seed = 1;
        RoomConnector Connector;
        // "Player<index>" and "user-<index>" when empty.
        std::string Nickname;
        std::string UserId;
        std::string FolderPrefix = "zonefall-client";
    };

    // What the player would have signed in with for a battle-royale match.
    struct MatchPlayer {
        int SkinId = 0;
        int ParachuteId = 0;
        // Players with the same team number play together; without one, the player is a team alone.
        std::optional<int> Team;
    };

    explicit HeadlessClient(Options options);
    ~HeadlessClient();
    HeadlessClient(const HeadlessClient&) = delete;
    HeadlessClient& operator=(const HeadlessClient&) = delete;

    int Index() const { return options_.Index; }
    const std::string& Nickname() const { return options_.Nickname; }
    ClientContext& Context() { return *context_; }
    const std::string& DeviceId() const { return deviceId_; }
    const std::filesystem::path& DataDir() const { return folder_.Path(); }

    // Runs `fn` as this client (its context current).
    void With(const std::function<void()>& fn);
    // One frame of this client.
    void Step();
    // Takes part in battle-royale matches as `player`: the scene is built from
    // `settings` and loaded each time the client joins a room.
    void PlayMatches(const MatchPlayer& player, const MatchSettings& settings);

    static uint64_t ClientSeed(uint64_t seed, int index) { return seed * 1000003ULL + static_cast<uint64_t>(index); }

private:
    Options options_;
    TempFolder folder_;
    std::unique_ptr<ClientContext> context_;
    std::string deviceId_;
    Subscription loadOnJoin_;
};
