#include "character/CharacterInteractionSystem.h"

PerClient<Event<Character*, LootItem*>> CharacterInteractionSystem::EventChangeSelectedItem;
PerClient<Event<Character*, LootContainer*>> CharacterInteractionSystem::EventChangeSelectedContainer;
