// What a character's weapons cost one client per shot: the bookkeeping of a
// shot (ready check, cartridge, shot sound in turn, next-shot time, muzzle
// flash, spread), for a one-ray rifle and a pellet shotgun from the shipped
// template, the spread's fall-back each frame, and a hit passed on by a hit box.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "character/Character.h"
#include "character/combat/CharacterHitBox.h"
#include "character/combat/CharacterWeaponFirearm.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/CharacterWeaponsTemplate.h"
#include "scenes/PlayerCharacterTemplate.h"

namespace {
// One offline client with one character of the shipped template.
struct OfflineCharacter {
    ClientContext context{{0, "bench", 1, std::filesystem::temp_directory_path()}};
    ClientContext::Scope scope{context};
    Character* character = nullptr;
    OfflineCharacter() {
        Log::SetPrintLevel(Log::Level::Error);
        PlayerCharacterTemplate::Register();
        Runtime::Current().SetFixedFrameTime(Runtime::PHYSICS_STEP);
        RoomClient::SetOfflineMode(true);
        SceneObject* o = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, Vector3(0, 100, 0), Math::Identity());
        Runtime::Current().Step();
        character = o->Get<Character>();
        character->HealthMaximum = 1e30f;
        character->HealthCurrent = 1e30f;
    }
    CharacterWeaponFirearm& Firearm(int kind) {
        Transform* all = character->GetTransform().Find(CharacterWeaponsTemplate::WEAPONS_OBJECT);
        return *all->GetChild(static_cast<size_t>(kind)).Owner().Get<CharacterWeaponFirearm>();
    }
};

void Shoot(benchmark::State& state, int kind) {
    OfflineCharacter c;
    CharacterWeaponFirearm& weapon = c.Firearm(kind);
    int shots = 0;
    for (auto _ : state) {
        if (weapon.AmmoCurrent() == 0) weapon.SetAmmo(weapon.AmmoMaximum());
        // The clock does not move here: the ready check is made, its answer ignored.
        benchmark::DoNotOptimize(weapon.IsReady());
        weapon.Shot();
        ++shots;
    }
    state.SetItemsProcessed(shots);
}

void BM_AssaultRifleShot(benchmark::State& state) { Shoot(state, 9); }
void BM_ShotgunShot(benchmark::State& state) { Shoot(state, 5); }

// One frame of a character's client with its 30 weapon components (the rifle's spread falling back among them).
void BM_CharacterFrameWithItsWeapons(benchmark::State& state) {
    OfflineCharacter c;
    for (auto _ : state) Runtime::Current().Step();
}

void BM_HitBoxPassesAHeadHitOn(benchmark::State& state) {
    OfflineCharacter c;
    CharacterHitBox* head = nullptr;
    for (CharacterHitBox* box : c.character->Owner().GetAllInChildren<CharacterHitBox>(true))
        if (box->type == CharacterHitBox::CharacterHitBoxType::Head) head = box;
    for (auto _ : state) head->ChangeHealth(-1, 0, Character::DamageType::Weapon);
}
}  // namespace

BENCHMARK(BM_AssaultRifleShot);
BENCHMARK(BM_ShotgunShot);
BENCHMARK(BM_CharacterFrameWithItsWeapons);
BENCHMARK(BM_HitBoxPassesAHeadHitOn);
BENCHMARK_MAIN();
