/*
 * Tells whether an item lies free, from its holder and scene object.
 */
#include "character/items/LootItem.h"

#include "character/items/LootContainer.h"
#include "platform/engine/SceneObject.h"

bool LootItem::IsLoose() const { return !holder_ && Owner().IsActiveInTree() && !Owner().IsDestroying(); }
