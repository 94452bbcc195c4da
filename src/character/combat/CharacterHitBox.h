#pragma once

#include "character/Character.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

// The collider of one body part of a character (layer 16): a hit that
// reaches it is scaled by the body part before it reaches the character.
class CharacterHitBox : public Component {
public:
    enum class CharacterHitBoxType { Body = 0, Arms = 1, Legs = 2, Head = 3 };
    static constexpr int LayerCharacterHitBox = 16;

    Ref<::Character> character;
    CharacterHitBoxType type = CharacterHitBoxType::Body;

    // The owning character, taken from `character` at creation (or later, when set after it).
    ::Character* Character() const { return character_ ? character_.Get() : character.Get(); }

    // The damage factor of a body part; 0 for a value outside the four parts.
    static float Factor(CharacterHitBoxType type);
    // Passes value x the part's factor on to the character; a part outside the four passes nothing.
    void ChangeHealth(float value, int otherCharacterVievID, ::Character::DamageType damageType);

private:
    void OnCreate() override;

    Ref<::Character> character_;
};
