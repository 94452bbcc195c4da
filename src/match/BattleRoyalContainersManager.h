#pragma once

#include <map>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"

class AirDrop;
class Character;
class LootContainer;

// The container registry: ContainerID to the container of every character
// and airdrop crate, so that a swap can name both containers on the wire.
// Entries stay for the whole match; the first registration of an id stays.
class BattleRoyalContainersManager : public Component {
public:
    static PerClient<Ref<BattleRoyalContainersManager>> Instance;

    // Null, with the log line "Container not found. ID:" and the id, for an unregistered id.
    LootContainer* GetContainer(int containerID) const;
    // Null without a log line.
    LootContainer* FindContainer(int containerID) const;
    const std::map<int, Ref<LootContainer>>& Containers() const { return containers_; }

private:
    void OnCreate() override;
    void OnDestruction() override;
    void Add(LootContainer* container);

    std::map<int, Ref<LootContainer>> containers_;
    Subscriptions subscriptions_;
};
