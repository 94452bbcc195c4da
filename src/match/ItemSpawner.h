#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

// One loot spot: its hidden, alternative item groups and every item object
// it holds. The roll shows a weapon group, or a medical group and maybe a
// second one, or nothing.
class ItemSpawner : public Component {
public:
    // Each a hidden group object holding one or more items.
    std::vector<Ref<SceneObject>> WeaponsAndAmmo;
    std::vector<Ref<SceneObject>> MedicalsAndAmmo1;
    std::vector<Ref<SceneObject>> MedicalsAndAmmo2;
    // Every item object of the spot, in the registry's order.
    std::vector<Ref<SceneObject>> AllItems;

    // Draws are uniform integers from 0 to 100: below 41 the spot stays empty.
    void SpawnItem();
    const std::vector<Ref<SceneObject>>& GetAllItemsGmObjs() const { return AllItems; }

    static constexpr int EMPTY_BELOW = 41;
    static constexpr int MEDICAL_BELOW = 31;
    static constexpr int SECOND_MEDICAL_FROM = 31;
};
