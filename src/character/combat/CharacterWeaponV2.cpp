/*
 * Judges ownership by the network view found among the weapon's parents.
 */
#include "character/combat/CharacterWeaponV2.h"

#include "platform/engine/SceneObject.h"
#include "platform/rooms/NetworkView.h"

bool CharacterWeaponV2::OnOwnersCopy() const {
    const NetworkView* view = GetInParents<NetworkView>();
    return !view || view->IsMine();
}
