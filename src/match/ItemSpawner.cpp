/*
 * Rolls one loot spot by showing hidden groups; it hides nothing, so an earlier roll's groups stay
 * shown.
 */
#include "match/ItemSpawner.h"

#include "platform/engine/Random.h"

namespace {
int Draw() { return Random::Range(0, 101); }

void ShowOne(const std::vector<Ref<SceneObject>>& groups) {
    if (groups.empty()) return;
    if (SceneObject* group = groups[static_cast<size_t>(Random::Range(0, static_cast<int>(groups.size())))].Get())
        group->SetActive(true);
}
}  // namespace

void ItemSpawner::SpawnItem() {
    if (Draw() < EMPTY_BELOW) return;
    // A fresh draw, independent of the first: 70 of 101 values lead to weapons.
    if (Draw() >= MEDICAL_BELOW) {
        ShowOne(WeaponsAndAmmo);
        return;
    }
    ShowOne(MedicalsAndAmmo1);
    if (Draw() >= SECOND_MEDICAL_FROM) ShowOne(MedicalsAndAmmo2);
}
