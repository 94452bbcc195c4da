#pragma once

#include "character/ICharacterBattleSystem.h"
#include "character/ICharacterMovementSystem.h"
#include "character/ICharacterRotationSystem.h"
#include "character/SystemRef.h"
#include "hud/InputCommands.h"
#include "hud/InputMapping.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/engine/PlatformKind.h"

class Character;
class CharacterInteractionSystem;
class CharacterInventorySystem;
class MovementVirtualPad;
class VirtualButton;
class VirtualPad;

// The match scene's router from the player's hands to the local character:
// keys and mouse on a desktop, the touch pads and buttons on a phone. Every
// frame after the local character's spawn the input of the chosen kind
// becomes a command record, which is passed on to the character's systems;
// a system the character lacks is skipped, and handles to the systems read
// null once the character is gone.
class InputManager : public Component {
public:
    enum class InputType { Desktop = 0, Mobile = 1 };

    // Tuning values.
    InputType EditorInputType = InputType::Desktop;
    // The input kind in force; platforms the choice does not name keep the scene's value.
    InputType CurrentInputType = InputType::Desktop;
    bool IsForcedMobileInput = false;
    float DesktopSens = 1;
    float MobileSens = 1;
    Ref<MovementVirtualPad> MovePad;
    Ref<VirtualPad> LookPad;
    Ref<VirtualPad> ShootingPad;
    Ref<VirtualButton> JumpButton;
    Ref<VirtualButton> ShootingButton;

    // The player's own look factor; settings do not offer one yet.
    static constexpr float GAME_SENSITIVITY = 1;

    // On-screen buttons.
    void CharacterReloadWeapon();
    void CharacterUseScope();
    void CharacterOpenInventory();

    // The input kind for a platform: forced mobile, else the Windows and Linux players use the
    // desktop kind, the editor its own choice, Android the mobile kind, and any other platform
    // keeps `sceneType`.
    static InputType ChooseInputType(bool forcedMobile, PlatformKind platform, InputType editorType, InputType sceneType);

    // The commands of the last frame that had a local character (empty before it spawned).
    const InputCommands& LastCommands() const { return lastCommands_; }
    bool HasCharacter() const { return _hasCharacter; }
    TouchControlsReading ReadTouchControls() const;
    // What the local character offers the keys now.
    InputTargets ReadTargets() const;

    void OnCreate() override;
    void OnBegin() override;
    void OnFrame() override;
    void OnDestruction() override;

private:
    void InitInput();
    void OnCharacterSpawn(Character* character);
    void Dispatch(const InputCommands& commands);
    InputSensitivity Sensitivity() const;

    bool _hasCharacter = false;
    Ref<Character> _character;
    SystemRef<ICharacterMovementSystem> _characterMovement;
    SystemRef<ICharacterRotationSystem> _characterRotation;
    SystemRef<ICharacterBattleSystem> _characterBattle;
    Ref<CharacterInventorySystem> _characterInventory;
    Ref<CharacterInteractionSystem> characterInteraction_;
    InputCommands lastCommands_;
    Subscriptions subscriptions_;
};
