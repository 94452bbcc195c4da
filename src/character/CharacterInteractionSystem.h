#pragma once

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

class Character;
class LootContainer;
class LootItem;

// The local player's interaction scan. Only its callback lists exist so far:
// the inventory listens to them, and tools set the viewed item and container
// by raising them.
class CharacterInteractionSystem : public Component {
public:
    // (character, the loose item it looks at or null)
    static PerClient<Event<Character*, LootItem*>> EventChangeSelectedItem;
    // (character, the body or crate container it looks at or null)
    static PerClient<Event<Character*, LootContainer*>> EventChangeSelectedContainer;
};
