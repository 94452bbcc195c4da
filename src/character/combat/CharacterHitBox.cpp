/*
 * Scales a hit by the struck body part before the character takes it: a value of 10 arrives as 15
 * through the head and as 6 through an arm.
 */
#include "character/combat/CharacterHitBox.h"

#include "platform/engine/Log.h"

void CharacterHitBox::OnCreate() { character_ = character; }

float CharacterHitBox::Factor(CharacterHitBoxType type) {
    switch (type) {
        case CharacterHitBoxType::Body: return 0.8f;
        case CharacterHitBoxType::Arms: return 0.6f;
        case CharacterHitBoxType::Legs: return 0.6f;
        case CharacterHitBoxType::Head: return 1.5f;
    }
    return 0;
}

void CharacterHitBox::ChangeHealth(float value, int otherCharacterVievID, ::Character::DamageType damageType) {
    float factor = Factor(type);
    // Factor returns the literal 0 for an unknown part, so the exact comparison is reliable.
    if (factor == 0) {
        Log::Warning("CharacterHitBox::ChangeHealth - unknown body part {}", static_cast<int>(type));
        return;
    }
    if (::Character* target = Character()) target->ChangeHealth(value * factor, otherCharacterVievID, damageType);
}
