/*
 * Puts the crate's network view id into its container and its instantiation data into
 * StartItemsIds during OnCreate, so that both are ready when OnBegin announces the crate to
 * listeners that read them.
 */
#include "match/AirDrop.h"

#include "character/items/LootContainer.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/rooms/NetworkView.h"

PerClient<Event<AirDrop*>> AirDrop::EventSpawn;

void AirDrop::OnCreate() {
    NetworkView* view = Get<NetworkView>();
    if (!view) return;
    if (LootContainer* container = Container.Get()) container->ContainerID = view->ViewId();
    const WireArray& data = view->InstantiationData();
    const std::vector<int32_t>* ids = data.empty() ? nullptr : data[0].Get<std::vector<int32_t>>();
    // Anything but exactly 12 ids is refused whole, leaving StartItemsIds as it was.
    if (!ids || ids->size() != ITEM_SLOTS) {
        Log::Warning("AirDrop::OnCreate - view {}: expected {} item ids, the crate stays empty", view->ViewId(), ITEM_SLOTS);
        return;
    }
    StartItemsIds = *ids;
}

void AirDrop::OnBegin() { EventSpawn->Raise(this); }
