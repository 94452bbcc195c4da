#pragma once

#include "character/interaction/CharacterInteraction.h"
#include "platform/engine/Object.h"

class LootContainer;

// Marks a body or an airdrop crate to search.
class ContainerInteraction : public CharacterInteraction {
public:
    Ref<LootContainer> container;

    LootContainer* Container() const { return container.Get(); }
};
