/*
 * Converts one frame of raw input into an InputCommands record, without touching the character.
 * FromInput samples the keys and mouse into a DesktopInputFrame, which Desktop combines with the
 * targets on offer; Mobile works from touch readings alone. Apart from FromInput, the functions
 * depend only on their arguments, so a frame built with Hold and Press maps just like a sampled
 * one.
 */
#include "hud/InputMapping.h"

#include <array>
#include <cmath>

#include "platform/input/Input.h"

namespace {

// A key without an index reads as up, so the bitset is never tested out of range.
bool Test(const std::bitset<KEY_CODE_COUNT>& keys, KeyCode key) {
    auto index = KeyIndex(key);
    return index && keys.test(*index);
}

float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

// Each axis is checked after scaling, so an overflow or NaN on one becomes 0 and leaves the other
// intact.
Vector2 Look(Vector2 input, float factor) { return {Finite(input.x * factor), Finite(input.y * factor)}; }

constexpr std::array<KeyCode, 5> SLOT_KEYS{KeyCode::Alpha1, KeyCode::Alpha2, KeyCode::Alpha3, KeyCode::Alpha4,
                                           KeyCode::Alpha5};

// Together with SLOT_KEYS and the short list in FromInput, these are the keys that get sampled. A
// key newly used in Desktop must be added to one of them, or it reads as up in every sampled
// frame.
constexpr std::array<KeyCode, 7> READ_KEYS{KeyCode::W, KeyCode::S, KeyCode::D, KeyCode::A,
                                           KeyCode::F, KeyCode::E, KeyCode::R};

}  // namespace

bool DesktopInputFrame::IsHeld(KeyCode key) const { return Test(Held, key); }

bool DesktopInputFrame::IsPressed(KeyCode key) const { return Test(Pressed, key); }

DesktopInputFrame& DesktopInputFrame::Hold(KeyCode key) {
    if (auto index = KeyIndex(key)) Held.set(*index);
    return *this;
}

DesktopInputFrame& DesktopInputFrame::Press(KeyCode key) {
    if (auto index = KeyIndex(key)) Pressed.set(*index);
    // A pressed key is also held, so movement and jump, which test Held, respond in the frame of
    // the press.
    return Hold(key);
}

DesktopInputFrame DesktopInputFrame::FromInput() {
    DesktopInputFrame frame;
    auto read = [&frame](KeyCode key) {
        // The index is used without a test, so every key in the lists must have one.
        auto index = KeyIndex(key);
        frame.Held.set(*index, Input::GetKey(key));
        frame.Pressed.set(*index, Input::GetKeyDown(key));
    };
    for (KeyCode key : READ_KEYS) read(key);
    for (KeyCode key : SLOT_KEYS) read(key);
    for (KeyCode key : {KeyCode::LeftShift, KeyCode::Space, KeyCode::Mouse0, KeyCode::Mouse1}) read(key);
    frame.Mouse = {Input::GetAxis("Mouse X"), Input::GetAxis("Mouse Y")};
    return frame;
}

InputCommands InputMapping::Desktop(const DesktopInputFrame& frame, const InputTargets& targets,
                                    const InputSensitivity& sensitivity) {
    InputCommands c;
    // Opposite keys cancel while the moving flag stays set; a diagonal keeps its length.
    if (frame.IsHeld(KeyCode::W)) c.MoveDirection += Vector2(0, 1);
    if (frame.IsHeld(KeyCode::S)) c.MoveDirection -= Vector2(0, 1);
    if (frame.IsHeld(KeyCode::D)) c.MoveDirection += Vector2(1, 0);
    if (frame.IsHeld(KeyCode::A)) c.MoveDirection -= Vector2(1, 0);
    c.Move = frame.IsHeld(KeyCode::W) || frame.IsHeld(KeyCode::S) || frame.IsHeld(KeyCode::D) ||
             frame.IsHeld(KeyCode::A);

    // The array position gives the slot: Alpha1 selects 15 and Alpha5 selects 19. Pressed, not
    // Held, keeps a held key from selecting again each frame.
    for (size_t i = 0; i < SLOT_KEYS.size(); ++i)
        if (frame.IsPressed(SLOT_KEYS[i])) c.SelectSlots.push_back(FIRST_QUICK_SLOT + static_cast<int>(i));

    // One F press does every one of these whose target is offered.
    const bool use = frame.IsPressed(KeyCode::F);
    c.PickUpItem = use && targets.HasSelectedItem;
    c.LeaveVehicle = use && targets.IsInVehicle;
    c.EnterVehicle = frame.IsPressed(KeyCode::E) && targets.HasSelectedCar;
    c.FillVehicleCar = use && targets.HasSelectedCarForFuel;
    c.RepairVehicleCar = use && targets.HasSelectedCarForRepair;
    // R is ignored unless the item in hand is a weapon.
    c.ReloadWeapon = frame.IsPressed(KeyCode::R) && targets.SelectedWeaponType == ItemType::Weapon;

    c.Run = frame.IsHeld(KeyCode::LeftShift);
    c.Jump = frame.IsHeld(KeyCode::Space);
    c.Rotate = Look(frame.Mouse * sensitivity.Desktop, sensitivity.Game);
    c.Attack = frame.IsHeld(KeyCode::Mouse0);
    // Only the press counts, so each press toggles the scope.
    c.UseScope = frame.IsPressed(KeyCode::Mouse1);
    return c;
}

// Commands not set here keep their defaults. UseScope stays empty rather than false, so the
// dispatcher makes no scope call at all.
InputCommands InputMapping::Mobile(const TouchControlsReading& controls, const InputSensitivity& sensitivity) {
    InputCommands c;
    c.Move = controls.MovePad.IsPressed;
    c.MoveDirection = Normalized(controls.MovePad.InputData);
    c.Run = controls.MovePad.IsRun;
    c.Jump = controls.JumpButtonPressed;
    // The shooting pad aims while it is held, whatever the look pad does.
    const PadReading& look = controls.ShootingPad.IsPressed ? controls.ShootingPad : controls.LookPad;
    // The delta is used, not the offset from the start, so a finger resting away from its start
    // point does not keep turning the view.
    c.Rotate = Look(look.InputDataDelta, sensitivity.Mobile * sensitivity.Game);
    c.Attack = controls.ShootingPad.IsPressed || controls.ShootingButtonPressed;
    return c;
}

Vector2 InputMapping::Normalized(Vector2 v) {
    // Doubles keep the length of very large float components from overflowing. For (3, 4) it is 5,
    // giving (0.6, 0.8).
    const double length = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
    // The negated comparison also catches NaN, which would pass a test for length <= 0.
    if (!(length > 0) || !std::isfinite(length)) return {0, 0};
    return {static_cast<float>(v.x / length), static_cast<float>(v.y / length)};
}
