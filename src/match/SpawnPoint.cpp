/*
 * Keeps a running count of the spawns that land near a spawn point, from its creation until its
 * destruction.
 */
#include "match/SpawnPoint.h"

#include "character/Character.h"
#include "platform/engine/SceneObject.h"

void SpawnPoint::OnCreate() {
    subscriptions_ += Character::EventSpawn->Subscribe([this](Character* c) { OnSpawn(c); });
}

void SpawnPoint::OnDestruction() { subscriptions_.Clear(); }

void SpawnPoint::OnSpawn(Character* character) {
    Vector3 offset = character->GetTransform().Position() - GetTransform().Position();
    // Squared lengths avoid a square root; a spawn 12 m and 16 m off gives 400, not below 400, so
    // it is not counted.
    if (glm::dot(offset, offset) < GATHER_RADIUS * GATHER_RADIUS) ++CharactersCount;
}
