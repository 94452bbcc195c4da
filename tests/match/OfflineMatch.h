#pragma once

#include <mutex>
#include <string>

#include "character/Character.h"
#include "match/CharacterMatch.h"
#include "match/GameCharacterManager.h"
#include "match/TeamsManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Templates.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/PlayerCharacterTemplate.h"
#include "support/TestClient.h"

// One offline client with the team and character registries (wired to its
// characters as the match scene wires them) and a way to
// place players and bots with chosen teams.
class OfflineMatch {
public:
    static constexpr const char* BOT = "TestBot";

    OfflineMatch() {
        PlayerCharacterTemplate::Register();
        static std::once_flag once;
        std::call_once(once, [] {
            Templates::Register(BOT, [](SceneObject& root) {
                root.Add<NetworkView>();
                root.Add<Character>()->isAiAgent = true;
            });
        });
        RoomClient::SetOfflineMode(true);
        SceneObject* managers = client.GetScene().CreateObject("Managers");
        teams = managers->Add<TeamsManager>();
        registry = managers->Add<GameCharacterManager>();
        registry->SpawnCharacterAtStart = false;
        Character::Match->Set(managers->Add<CharacterMatch>());
    }

    // A character of `team`, spawned (its first run done).
    Character* Spawn(int team, bool bot = false, Vector3 position = Vector3(0, 100, 0)) {
        SceneObject* o = RoomClient::Instantiate(bot ? BOT : PlayerCharacterTemplate::NAME, position, Math::Identity());
        Character* c = o->Get<Character>();
        c->TeamId = team;
        client.Step();
        return c;
    }
    static void Kill(Character* c) { c->ChangeHealth(-1000, 0, Character::DamageType::Weapon); }

    TestClient client;
    TeamsManager* teams = nullptr;
    GameCharacterManager* registry = nullptr;
};
