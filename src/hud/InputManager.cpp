/*
 * Once a local character has spawned, each frame's input of the chosen kind becomes a command
 * record that drives that character's systems. OnCreate subscribes to the spawn event, OnBegin
 * settles the input kind, and OnCharacterSpawn fills the handles that ReadTargets and Dispatch
 * share. OnFrame gathers the raw readings, lets InputMapping turn them into commands, keeps the
 * result in lastCommands_ and then dispatches it. The on-screen button methods bypass that record
 * and call the systems directly.
 */
#include "hud/InputManager.h"

#include "character/Character.h"
#include "character/CharacterInteractionSystem.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootItem.h"
#include "hud/MovementVirtualPad.h"
#include "hud/VirtualButton.h"
#include "hud/VirtualPad.h"
#include "platform/engine/SceneObject.h"
#include "platform/services/OperatingSystem.h"

namespace {

// An unassigned pad reads as untouched, with both vectors zero. IsRun is false here because a
// plain pad has no run state; ReadTouchControls adds it for the movement pad.
PadReading Read(const VirtualPad* pad) {
    if (!pad) return {};
    return {pad->IsPressed, pad->InputData, pad->InputDataDelta, false};
}

bool Pressed(const Ref<VirtualButton>& button) { return button && button->IsPressed; }

template <class T>
void SwitchOff(const Ref<T>& control) {
    // The whole owning object goes inactive, not just the control. An unassigned control is
    // skipped.
    if (T* c = control.Get()) c->Owner().SetActive(false);
}

}  // namespace

InputManager::InputType InputManager::ChooseInputType(bool forcedMobile, PlatformKind platform, InputType editorType,
                                                      InputType sceneType) {
    // Forcing comes first, so it overrides even the editor's own choice.
    if (forcedMobile) return InputType::Mobile;
    switch (platform) {
        case PlatformKind::WindowsPlayer:
        case PlatformKind::LinuxPlayer: return InputType::Desktop;
        case PlatformKind::Editor: return editorType;
        case PlatformKind::Android: return InputType::Mobile;
        case PlatformKind::OSXPlayer:
        case PlatformKind::IPhonePlayer: return sceneType;
    }
    return sceneType;
}

void InputManager::OnCreate() {
    subscriptions_ += Character::EventSpawn->Subscribe([this](Character* character) { OnCharacterSpawn(character); });
}

// The spawn handler captures this, so it must not outlive the component.
void InputManager::OnDestruction() { subscriptions_.Clear(); }

void InputManager::OnBegin() { InitInput(); }

void InputManager::InitInput() {
    // CurrentInputType goes in as the scene's value and comes out as the kind in force. On Android
    // a scene value of Desktop becomes Mobile, while on OSXPlayer it stays Desktop.
    CurrentInputType = ChooseInputType(IsForcedMobileInput, OperatingSystem::Platform(), EditorInputType, CurrentInputType);
    if (CurrentInputType != InputType::Desktop) return;
    // The fire button stays on the screen.
    SwitchOff(MovePad);
    SwitchOff(LookPad);
    SwitchOff(ShootingPad);
    SwitchOff(JumpButton);
}

void InputManager::OnCharacterSpawn(Character* character) {
    // The event also reports characters that are not the local player's, and taking one would send
    // this player's input to it. A later local spawn replaces all the handles.
    if (!character || !character->IsLocalPlayer) return;
    _character = character;
    _hasCharacter = true;
    _characterMovement.Find(character->Owner());
    _characterRotation.Find(character->Owner());
    _characterBattle.Find(character->Owner());
    _characterInventory = character->Owner().Get<CharacterInventorySystem>();
    characterInteraction_ = character->Owner().Get<CharacterInteractionSystem>();
}

InputSensitivity InputManager::Sensitivity() const { return {DesktopSens, MobileSens, GAME_SENSITIVITY}; }

TouchControlsReading InputManager::ReadTouchControls() const {
    TouchControlsReading controls;
    if (const MovementVirtualPad* move = MovePad.Get()) {
        controls.MovePad = Read(move);
        // This must follow the assignment above, which overwrites the whole reading with IsRun
        // false.
        controls.MovePad.IsRun = move->IsRun;
    }
    controls.LookPad = Read(LookPad.Get());
    controls.ShootingPad = Read(ShootingPad.Get());
    controls.JumpButtonPressed = Pressed(JumpButton);
    controls.ShootingButtonPressed = Pressed(ShootingButton);
    return controls;
}

InputTargets InputManager::ReadTargets() const {
    // The defaults offer nothing. If the inventory, its container or the item in the selected slot
    // is absent, the weapon type stays NoType and the reload key does nothing.
    InputTargets targets;
    if (const CharacterInteractionSystem* interaction = characterInteraction_.Get()) {
        targets.HasSelectedItem = interaction->SelectedItem() != nullptr;
        targets.HasSelectedCar = interaction->SelectedVehicleCar() != nullptr;
        targets.HasSelectedCarForFuel = interaction->SelectedCarForFuel() != nullptr;
        targets.HasSelectedCarForRepair = interaction->SelectedCarForRepair() != nullptr;
    }
    // Seats wait for the character's car operations. The kind of weapon in hand is the item in hand's.
    if (CharacterInventorySystem* inventory = _characterInventory.Get())
        if (LootContainer* container = inventory->Container())
            if (LootItem* inHand = container->ItemAt(inventory->characterContainerSelectedSlot))
                targets.SelectedWeaponType = inHand->ItemType;
    return targets;
}

void InputManager::OnFrame() {
    if (!_hasCharacter) return;
    if (CurrentInputType == InputType::Desktop) {
        // Targets are read before any command runs. If a number key and R go down in the same
        // frame, the reload is judged by the item held before the slot change, although
        // ReloadWeapon is called after SelectSlot.
        lastCommands_ = InputMapping::Desktop(DesktopInputFrame::FromInput(), ReadTargets(), Sensitivity());
        Dispatch(lastCommands_);
    }
    if (CurrentInputType == InputType::Mobile) {
        lastCommands_ = InputMapping::Mobile(ReadTouchControls(), Sensitivity());
        Dispatch(lastCommands_);
    }
}

// Slots come first and in key order: with 1 and 3 pressed in one frame, SelectSlot(15) runs before
// SelectSlot(17).
void InputManager::Dispatch(const InputCommands& c) {
    // Each call looks its system up again: an earlier one may have destroyed the character.
    for (int slot : c.SelectSlots)
        if (auto* inventory = _characterInventory.Get()) inventory->SelectSlot(slot);
    if (c.PickUpItem)
        if (auto* inventory = _characterInventory.Get()) inventory->PickUpItem();
    // Leaving and entering a car wait for the character's seat operations.
    if (c.FillVehicleCar)
        if (auto* battle = _characterBattle.Get()) battle->FillVehicleCar();
    if (c.RepairVehicleCar)
        if (auto* battle = _characterBattle.Get()) battle->RepairVehicleCar();
    if (c.ReloadWeapon)
        if (auto* battle = _characterBattle.Get()) battle->ReloadWeapon();
    // Movement and rotation are called every frame, even with false or zero values, because that
    // is how a released key or stick reaches the systems.
    if (auto* movement = _characterMovement.Get()) movement->Move(c.Move, c.MoveDirection);
    if (auto* movement = _characterMovement.Get()) movement->Run(c.Run);
    if (auto* movement = _characterMovement.Get()) movement->Jump(c.Jump);
    if (auto* rotation = _characterRotation.Get()) rotation->Rotate(c.Rotate);
    // The fire input waits for automatic firing, which has no system yet.
    if (c.UseScope)
        if (auto* battle = _characterBattle.Get()) battle->UseScope(*c.UseScope);
}

void InputManager::CharacterReloadWeapon() {
    if (auto* battle = _characterBattle.Get()) battle->ReloadWeapon();
}

void InputManager::CharacterUseScope() {
    // Passes the same value as a right mouse press on a desktop.
    if (auto* battle = _characterBattle.Get()) battle->UseScope(true);
}

void InputManager::CharacterOpenInventory() {
    if (auto* inventory = _characterInventory.Get()) inventory->OpenCharacterInventory();
}
