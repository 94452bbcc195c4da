/*
 * Publishes itself through Instance and, on request, picks the object where a character appears.
 * Points whose object is gone are dropped first, so "first" means the first that remains.
 */
#include "match/BattleRoyalSpawnManager.h"

#include "match/BattleRoyalGameManager.h"
#include "match/SpawnPoint.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/SceneObject.h"

PerClient<Ref<BattleRoyalSpawnManager>> BattleRoyalSpawnManager::Instance;

void BattleRoyalSpawnManager::OnCreate() { *Instance = Ref<BattleRoyalSpawnManager>(this); }

SceneObject* BattleRoyalSpawnManager::GetSpawnPoint() const {
    std::vector<SpawnPoint*> points;
    for (auto& point : spawnPoints)
        if (point) points.push_back(point.Get());
    if (points.empty()) {
        Log::Error("BattleRoyalSpawnManager::GetSpawnPoint - the scene has no spawn point");
        return nullptr;
    }
    BattleRoyalGameManager* clock = BattleRoyalGameManager::Instance->Get();
    // Without a game manager the Free rule is skipped and the choices below apply.
    if (clock && clock->CurrentMode == BRModeType::Free) return &points.front()->Owner();
    for (SpawnPoint* point : points)
        if (point->CharactersCount > 0) return &point->Owner();
    // Range leaves out its upper bound, so the index stays below size().
    return &points[static_cast<size_t>(Random::Range(0, static_cast<int>(points.size())))]->Owner();
}
