/*
 * Registers a builder for each loose item kind in the settings, under a name made from its number.
 */
#include "scenes/ItemTemplates.h"

#include <mutex>

#include "character/interaction/ItemInteraction.h"
#include "character/items/LootItem.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Templates.h"
#include "platform/physics/SphereCollider.h"

std::string ItemTemplates::Name(ItemId id) { return "LootItem_" + std::to_string(static_cast<int>(id)); }

void ItemTemplates::Register() {
    // The flag covers this overload alone; calling the other one directly registers again each
    // time.
    static std::once_flag once;
    std::call_once(once, [] { Register(ItemsSettings::Load()); });
}

void ItemTemplates::Register(const ItemsSettings& settings) {
    for (const ItemKindSetting& kind : settings.Kinds) {
        float radius = settings.InteractionRadius;
        // Captures copies, because the settings loaded by the overload above are a temporary that
        // is gone when a template is built later.
        Templates::Register(Name(static_cast<ItemId>(kind.Id)), [kind, radius](SceneObject& root) {
            root.SetLayer(INTERACTION_LAYER);
            auto* item = root.Add<LootItem>();
            item->ItemName = kind.Name;
            item->ItemID = static_cast<ItemId>(kind.Id);
            item->ItemType = ExpectedItemType(item->ItemID);
            item->ItemCount = kind.InitialCount;
            auto* trigger = root.Add<SphereCollider>();
            trigger->SetIsTrigger(true);
            trigger->SetRadius(radius);
            // The marker points at the LootItem, which therefore has to be added first.
            root.Add<ItemInteraction>()->item = item;
        });
    }
}
