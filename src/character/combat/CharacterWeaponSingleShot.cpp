/*
 * Widens the spread per shot and narrows it each frame.
 */
#include "character/combat/CharacterWeaponSingleShot.h"

#include <algorithm>

#include "platform/engine/Time.h"

void CharacterWeaponSingleShot::Shot() {
    // Runs first: when it throws, the spread stays as it was.
    CharacterWeaponFirearm::Shot();
    spreadCurrent = std::clamp(spreadCurrent + spreadIncrease, spreadMinimum, spreadMaximum);
}

void CharacterWeaponSingleShot::OnFrame() {
    spreadCurrent = std::clamp(spreadCurrent - spreadDecrease * Time::DeltaTime(), spreadMinimum, spreadMaximum);
}
