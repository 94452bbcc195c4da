/*
 * Takes a snapshot of where the items are on one client and turns it into JSON or a readable list
 * of differences. Read walks the registries of the client that is current at the call and
 * classifies items through PlaceOf. The result holds plain numbers and no pointers, so snapshots
 * of two clients can be compared later.
 */
#include "ItemMap.h"

#include <fmt/format.h>

#include "match/BattleRoyalContainersManager.h"
#include "match/BattleRoyalItemsManager.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootContainer.h"
#include "character/items/LootItem.h"
#include "platform/engine/SceneObject.h"

namespace {
// A null item counts as destroyed, with kind and count left at 0. Otherwise a holder decides
// first, and looseness matters only for an item no container holds. Slot stays -1 if the holder
// shows the item in none of its slots.
ItemPlace PlaceOf(const LootItem* item) {
    ItemPlace place;
    if (!item) {
        place.Where = ItemPlace::State::Destroyed;
        return place;
    }
    place.Kind = static_cast<int>(item->ItemID);
    place.Count = item->ItemCount;
    if (const LootContainer* holder = item->Holder()) {
        place.Where = ItemPlace::State::Held;
        place.Container = holder->ContainerID;
        for (int slot = 0; slot < holder->SlotCount(); ++slot)
            if (holder->ItemAt(slot) == item) place.Slot = slot;
    } else {
        place.Where = item->IsLoose() ? ItemPlace::State::Loose : ItemPlace::State::Hidden;
    }
    return place;
}

const char* StateName(ItemPlace::State state) {
    switch (state) {
    case ItemPlace::State::Hidden: return "hidden";
    case ItemPlace::State::Loose: return "loose";
    case ItemPlace::State::Held: return "held";
    case ItemPlace::State::Destroyed: return "destroyed";
    }
    return "?";
}

std::string Text(const ItemPlace& p) {
    if (p.Where == ItemPlace::State::Held) return fmt::format("kind {} x{} held c{} s{}", p.Kind, p.Count, p.Container, p.Slot);
    return fmt::format("kind {} x{} {}", p.Kind, p.Count, StateName(p.Where));
}
}  // namespace

ItemMap ItemMap::Read() {
    ItemMap map;
    BattleRoyalItemsManager* registry = BattleRoyalItemsManager::Instance->Get();
    if (!registry) return map;
    for (int id = 0; id < registry->SceneItemCount(); ++id) map.Items[id] = PlaceOf(registry->GetItem(id));
    // Run-time items go in after the scene items, which are numbered from 0 to SceneItemCount() -
    // 1; an equal number would replace the earlier entry.
    for (const auto& [id, item] : registry->RuntimeItems()) map.Items[id] = PlaceOf(item.Get());
    // Containers without a CharacterInventorySystem among their parents have no selected slot and
    // are left out.
    if (BattleRoyalContainersManager* containers = BattleRoyalContainersManager::Instance->Get())
        for (const auto& [id, container] : containers->Containers())
            if (LootContainer* c = container.Get())
                if (auto* inventory = c->Owner().GetInParents<CharacterInventorySystem>())
                    map.SelectedSlots[id] = inventory->characterContainerSelectedSlot;
    return map;
}

nlohmann::json ItemMap::ToJson() const {
    nlohmann::json items = nlohmann::json::array();
    for (const auto& [id, p] : Items) {
        nlohmann::json entry = {{"number", id}, {"kind", p.Kind}, {"count", p.Count}, {"state", StateName(p.Where)}};
        if (p.Where == ItemPlace::State::Held) {
            entry["container"] = p.Container;
            entry["slot"] = p.Slot;
        }
        items.push_back(std::move(entry));
    }
    nlohmann::json selected = nlohmann::json::object();
    for (const auto& [id, slot] : SelectedSlots) selected[std::to_string(id)] = slot;
    return {{"items", std::move(items)}, {"selectedSlots", std::move(selected)}};
}

// Two passes: the first finds items that differ or that b lacks, the second those that a lacks. A
// line reads like "item 7: kind 3 x30 held c2001 s3 here, kind 3 x30 loose there".
std::string ItemMap::Difference(const ItemMap& a, const ItemMap& b) {
    std::string out;
    auto add = [&](const std::string& line) {
        // The length is tested before adding, so the text can pass 2000 characters by one line;
        // later lines are dropped.
        if (out.size() < 2000) out += line + "\n";
    };
    for (const auto& [id, p] : a.Items) {
        auto found = b.Items.find(id);
        if (found == b.Items.end())
            add(fmt::format("item {}: {} here, missing there", id, Text(p)));
        else if (!(found->second == p))
            add(fmt::format("item {}: {} here, {} there", id, Text(p), Text(found->second)));
    }
    for (const auto& [id, p] : b.Items)
        if (!a.Items.count(id)) add(fmt::format("item {}: missing here, {} there", id, Text(p)));
    if (a.SelectedSlots != b.SelectedSlots) add("the selected slots differ");
    return out;
}
