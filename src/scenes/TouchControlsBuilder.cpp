/*
 * Builds the touch controls of the match screen and an input manager that reads them. Build places
 * each control as a child of the screen through Element, adds its pad or button component and
 * keeps a reference in the result. The manager comes last, when the controls it needs exist, and
 * receives the same references that the caller gets back. Creation order matters where controls
 * overlap, because the shooting pad and the jump button lie inside the look pad's area.
 */
#include "scenes/TouchControlsBuilder.h"

#include <string>

#include "hud/InputManager.h"
#include "hud/MovementVirtualPad.h"
#include "hud/VirtualButton.h"
#include "hud/VirtualPad.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIRect.h"

namespace {

// Anchors are fractions of the parent, from 0 to 1; position and size are canvas units. With equal
// anchors Size is the full size. With different anchors the rect stretches between them and Size
// is added to that, so a size of 0 fills the anchored area exactly.
struct Place {
    Vector2 AnchorMin, AnchorMax, Position, Size;
};

SceneObject* Element(UIRect& parent, const std::string& name, const Place& place, const std::string& sprite) {
    SceneObject* object = parent.GetScene().CreateObject(name, &parent.GetTransform());
    UIRect* rect = object->Add<UIRect>();
    rect->SetAnchors(place.AnchorMin, place.AnchorMax);
    rect->SetAnchoredPosition(place.Position);
    rect->SetSize(place.Size);
    // Without a sprite name the object has a place on the screen but no UIImage.
    if (!sprite.empty()) object->Add<UIImage>()->SpriteId = sprite;
    return object;
}

// A touch image of a pad: drawn on it, never taking the touch from it.
Ref<UIImage> TouchImage(SceneObject& pad, const std::string& name, const std::string& sprite, float size) {
    // Equal anchors of 0.5 centre the square image on the pad. The sprite name must not be empty,
    // or Element adds no UIImage for the Get below to find.
    SceneObject* object = Element(*UIRect::Of(pad), name, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {size, size}}, sprite);
    return object->Get<UIImage>();
}

void AddTouchImages(VirtualPad& pad, float size) {
    pad.SpriteStart = TouchImage(pad.Owner(), "Start", "pad_start", size);
    // The knob is half as wide as the start image: a size of 180 gives a knob of 90.
    pad.SpriteCurrent = TouchImage(pad.Owner(), "Knob", "pad_knob", size * 0.5f);
}

}  // namespace

// The defaults are the member initialisers in the header, so a file that leaves out mobileSens
// gets 0.3. The two numbers after a member are the lowest and highest value accepted.
void TouchControlsSettings::Describe(DataSchema<TouchControlsSettings>& s) {
    s.Field("desktopSens", &TouchControlsSettings::DesktopSens, 0, 100, "look factor of the mouse");
    s.Field("mobileSens", &TouchControlsSettings::MobileSens, 0, 100, "look factor of the look and shooting pads");
    s.Field("isForcedMobileInput", &TouchControlsSettings::IsForcedMobileInput, "touch controls on every platform");
    s.Field("dynamicSprites", &TouchControlsSettings::DynamicSprites, "the pads' start and knob images follow the touch");
    s.Field("moveMaxDistance", &TouchControlsSettings::MoveMaxDistance, 0, 10000,
            "the stick's knob travel; 0 for no limit");
    s.Field("runButtonDistance", &TouchControlsSettings::RunButtonDistance, 0, 10000,
            "how far above the start of the touch the stick's run zone is");
}

TouchControls TouchControlsBuilder::Build(UIRect& screen, const TouchControlsSettings& settings) {
    TouchControls controls;
    // Covers the left 35 percent and the lower 60 percent of the screen at any resolution.
    SceneObject* move = Element(screen, "MovePad", {{0, 0}, {0.35f, 0.6f}, {0, 0}, {0, 0}}, "");
    auto* stick = move->Add<MovementVirtualPad>();
    stick->MaxDistance = settings.MoveMaxDistance;
    stick->RunButtonDistance = settings.RunButtonDistance;
    stick->DynamicSprites = settings.DynamicSprites;
    AddTouchImages(*stick, 180);
    stick->SpriteRun = TouchImage(*move, "Run", "pad_run", 80);
    controls.MovePad = stick;

    // Starts at half the width, so the strip between 35 and 50 percent belongs to neither pad.
    SceneObject* look = Element(screen, "LookPad", {{0.5f, 0}, {1, 1}, {0, 0}, {0, 0}}, "");
    controls.LookPad = look->Add<VirtualPad>();
    // In front of the look pad, so a touch on them does not aim with the look pad.
    SceneObject* shoot = Element(screen, "ShootingPad", {{1, 0}, {1, 0}, {-330, 220}, {160, 160}}, "button_fire");
    controls.ShootingPad = shoot->Add<VirtualPad>();
    SceneObject* jump = Element(screen, "JumpButton", {{1, 0}, {1, 0}, {-130, 110}, {130, 130}}, "button_jump");
    controls.JumpButton = jump->Add<VirtualButton>();
    SceneObject* fire = Element(screen, "ShootingButton", {{0, 0}, {0, 0}, {150, 520}, {130, 130}}, "button_fire");
    controls.ShootingButton = fire->Add<VirtualButton>();

    // Created without a parent, so it is not part of the screen's own object tree.
    auto* manager = screen.GetScene().CreateObject("InputManager")->Add<InputManager>();
    manager->DesktopSens = settings.DesktopSens;
    manager->MobileSens = settings.MobileSens;
    manager->IsForcedMobileInput = settings.IsForcedMobileInput;
    manager->MovePad = controls.MovePad;
    manager->LookPad = controls.LookPad;
    manager->ShootingPad = controls.ShootingPad;
    manager->JumpButton = controls.JumpButton;
    manager->ShootingButton = controls.ShootingButton;
    controls.Manager = manager;
    return controls;
}
