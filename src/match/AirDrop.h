#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"

class LootContainer;

// An airdrop crate: a room object whose container holds the 12 item kinds
// of its instantiation data. Only what the item and container registries
// need exists so far: the container, the ids and the spawn callback list.
class AirDrop : public Component {
public:
    static constexpr size_t ITEM_SLOTS = 12;

    Ref<LootContainer> Container;
    std::vector<int32_t> StartItemsIds;

    // (crate), raised on every client when the crate first runs.
    static PerClient<Event<AirDrop*>> EventSpawn;

private:
    void OnCreate() override;
    void OnBegin() override;
};
