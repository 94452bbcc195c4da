#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/UserManager.h"
#include "character/Character.h"
#include "match/BattleRoyalGameManager.h"
#include "match/GameCharacterManager.h"
#include "menu/GameRoomOptions.h"
#include "menu/MatchmakerManagerV2.h"
#include "platform/engine/Runtime.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/BattleRoyalScene.h"
#include "support/ClientCluster.h"

// Clients in one game room, each loading the battle-royale scene as it
// joins, with short phases and a small map. Client i is actor i + 1 in
// joining order; its character is created 0.2 s after its scene starts.
class MatchHarness {
public:
    struct Options {
        int Clients = 3;
        // Team key per client (same key, same team); empty: every player alone.
        std::vector<int> Teams;
        // Clients that do not join at the start (JoinLate brings them in).
        std::vector<int> Late;
        PhaseDurations Phases = ShortPhases();
        std::string Mode = "BattleRoyal";
        double Latency = 0;
        double Jitter = 0;
        uint64_t Seed = 7;
        // Replaces the game room's custom properties ("rmTp", "gmSt", "gmBz").
        std::optional<WireTable> RoomProperties;
        // The map's loot spots (none by default).
        std::vector<LootSpotSetting> LootSpots;
    };

    // Phases 0 to 2 last a second each, then the first stay phase runs for an hour.
    static PhaseDurations ShortPhases() {
        PhaseDurations p;
        p.WaitingPlayersTime = 1;
        p.StartingGameTime = 1;
        p.DeliveryTime = 1;
        p.Zone1StayTime = 3600;
        return p;
    }

    static MatchSettings SmallMap(const Options& options) {
        MatchSettings settings;
        settings.Mode = options.Mode;
        settings.Phases = options.Phases;
        settings.SpawnPoints = {{40, 40}, {120, 120}};
        settings.Terrain.Size = 200;
        settings.Terrain.Samples = 17;
        settings.LootSpots = options.LootSpots;
        return settings;
    }

    explicit MatchHarness(Options options) : options_(std::move(options)), cluster_(options_.Clients, ClusterOptions(options_)) {
        BattleRoyalScene::Register();
        MatchSettings settings = SmallMap(options_);
        subscriptions_.resize(static_cast<size_t>(options_.Clients));
        for (int i = 0; i < options_.Clients; ++i)
            cluster_.With(i, [&] {
                *BattleRoyalScene::SettingsOverride = settings;
                *UserManager::UserNickname = RoomClient::Nickname();
                *UserManager::UserCharacterSkinID = i % 12;
                *UserManager::UserParachuteSkinID = i % 6;
                int team = i < static_cast<int>(options_.Teams.size()) ? options_.Teams[static_cast<size_t>(i)] : -1;
                *MatchmakerManagerV2::TeamID = team >= 0 ? MatchmakerManagerV2::TeamIdHash("Team-" + std::to_string(team))
                                                         : MatchmakerManagerV2::TeamIdHash(RoomClient::Nickname());
                subscriptions_[static_cast<size_t>(i)] =
                    RoomClient::EventJoinedRoom->Subscribe([] { RoomClient::LoadLevel(BattleRoyalScene::NAME); });
            });
        ok_ = cluster_.ConnectAll();
        bool created = false;
        cluster_.With(0, [&] {
            RoomType type = options_.Teams.empty() ? RoomType::BattleRoyalSoloGame : RoomType::BattleRoyalTeamGame;
            RoomOptions room = GameRoomOptions::Make(type, 16);
            if (options_.RoomProperties) room.Properties = *options_.RoomProperties;
            RoomClient::CreateRoom("match", room);
        });
        ok_ = ok_ && cluster_.RunUntil([&] {
            cluster_.With(0, [&] { created = RoomClient::InRoom(); });
            return created;
        });
        for (int i = 1; i < options_.Clients && ok_; ++i)
            if (!IsLate(i)) ok_ = cluster_.Join(i, "match");
    }

    bool Ok() const { return ok_; }
    ClientCluster& Cluster() { return cluster_; }
    int Size() const { return options_.Clients; }
    bool IsLate(int i) const {
        for (int late : options_.Late)
            if (late == i) return true;
        return false;
    }
    bool InMatch(int i) {
        bool in = false;
        cluster_.With(i, [&] { in = RoomClient::InRoom(); });
        return in;
    }
    std::vector<int> Present() {
        std::vector<int> present;
        for (int i = 0; i < Size(); ++i)
            if (InMatch(i)) present.push_back(i);
        return present;
    }

    bool JoinLate(int i) { return cluster_.Join(i, "match"); }

    // Runs until every client in the room has every present client's character.
    bool WaitForCharacters(double maxSeconds = 5) {
        return cluster_.RunUntil([&] {
            std::vector<int> present = Present();
            std::vector<int> ids;
            for (int i : present) ids.push_back(CharacterOf(i));
            for (int id : ids)
                if (id == 0) return false;
            for (int i : present) {
                bool all = true;
                cluster_.With(i, [&] {
                    for (int id : ids) all = all && Find(id) != nullptr;
                });
                if (!all) return false;
            }
            return true;
        }, maxSeconds);
    }

    // Runs until every present client is in phase `type` or later.
    bool RunToPhase(BRPhaseType type, double maxSeconds = 10) {
        return cluster_.RunUntil([&] {
            for (int i : Present()) {
                bool reached = false;
                cluster_.With(i, [&] {
                    BattleRoyalGameManager* clock = BattleRoyalGameManager::Instance->Get();
                    reached = clock && clock->CurrentPhase() && clock->CurrentPhase()->Type >= type;
                });
                if (!reached) return false;
            }
            return true;
        }, maxSeconds);
    }

    // Characters, connected and in the battle.
    bool StartBattle() { return Ok() && WaitForCharacters() && RunToPhase(BRPhaseType::Zone1Stay); }

    // The view id of client i's own character, 0 before it exists.
    int CharacterOf(int i) {
        int id = 0;
        cluster_.With(i, [&] {
            GameCharacterManager* registry = GameCharacterManager::Instance->Get();
            if (registry && registry->SceneLocalPlayerCharacter) id = registry->SceneLocalPlayerCharacter->ViewId();
        });
        return id;
    }

    // The current client's copy of a character.
    static Character* Find(int viewId) {
        NetworkView* view = RoomClient::FindView(viewId);
        return view ? view->Get<Character>() : nullptr;
    }

    // Runs `fn` with each present client's copy of the character.
    void ForEachCopy(int viewId, const std::function<void(int client, Character&)>& fn) {
        for (int i : Present())
            cluster_.With(i, [&] {
                Character* c = Find(viewId);
                ASSERT_NE(c, nullptr) << "client " << i << " has no character " << viewId;
                fn(i, *c);
            });
    }

    // Client `by` applies a health change to its copy of the target.
    void ChangeHealth(int by, int target, float value, int attacker,
                      Character::DamageType type = Character::DamageType::Weapon) {
        cluster_.With(by, [&] {
            Character* c = Find(target);
            ASSERT_NE(c, nullptr);
            c->ChangeHealth(value, attacker, type);
        });
    }

private:
    static ClientCluster::Options ClusterOptions(const Options& o) {
        ClientCluster::Options c;
        c.Seed = o.Seed;
        c.Latency = o.Latency;
        c.Jitter = o.Jitter;
        return c;
    }

    Options options_;
    ClientCluster cluster_;
    std::vector<Subscription> subscriptions_;
    bool ok_ = false;
};
