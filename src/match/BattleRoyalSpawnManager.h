#pragma once

#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

class SceneObject;
class SpawnPoint;

// Chooses where a new character (player or bot) appears: in Free mode the
// first point, otherwise the first point that anyone used, else a random one.
class BattleRoyalSpawnManager : public Component {
public:
    static PerClient<Ref<BattleRoyalSpawnManager>> Instance;

    // Tuning value, in scene order; at least one is required.
    std::vector<Ref<SpawnPoint>> spawnPoints;

    // The chosen point's object, or null (with a log line) when the scene has no spawn point.
    SceneObject* GetSpawnPoint() const;

private:
    void OnCreate() override;
};
