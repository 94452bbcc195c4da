/*
 * Switches the layers of the game screen on and off as the local player spawns, drives and
 * finishes, and as buttons ask for it. Visibility lives in the scene objects, while the isShowing
 * flags remember which play layers and overlays are logically open. That split lets an overlay or
 * the menu hide layers and later restore the same ones. Character and match events enter through
 * the subscriptions made in OnCreate; buttons enter through Bind with an entry of the operation
 * table.
 */
#include "hud/GameUISystem.h"

#include <array>

#include "character/Character.h"
#include "match/BattleRoyalGameManager.h"
#include "match/GameCharacterManager.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIButton.h"

PerClient<Ref<GameUISystem>> GameUISystem::Instance;

namespace {
using G = GameUISystem;
// Maps names to the methods that Bind runs. The array size must match the list: a missing row
// would compile as an entry with a null method pointer.
constexpr std::array<G::Operation, 24> OPERATIONS{{
    {"ShowMainLayer", &G::ShowMainLayer},
    {"HideMainLayer", &G::HideMainLayer},
    {"ShowCharacterLayer", &G::ShowCharacterLayer},
    {"HideCharacterLayer", &G::HideCharacterLayer},
    {"ShowVehicleLayer", &G::ShowVehicleLayer},
    {"HideVehicleLayer", &G::HideVehicleLayer},
    {"ShowSpectateLayer", &G::ShowSpectateLayer},
    {"HideSpectateLayer", &G::HideSpectateLayer},
    {"ShowInventoryLayer", &G::ShowInventoryLayer},
    {"HideInventoryLayer", &G::HideInventoryLayer},
    {"ShowMapLayer", &G::ShowMapLayer},
    {"HideMapLayer", &G::HideMapLayer},
    {"ShowMenuLayer", &G::ShowMenuLayer},
    {"HideMenuLayer", &G::HideMenuLayer},
    {"ShowSettingsMenu", &G::ShowSettingsMenu},
    {"HideSettingsMenu", &G::HideSettingsMenu},
    {"ShowCustomUI", &G::ShowCustomUI},
    {"HideCustomUI", &G::HideCustomUI},
    {"ShowCustomUIVehicleCar", &G::ShowCustomUIVehicleCar},
    {"HideCustomUIVehicleCar", &G::HideCustomUIVehicleCar},
    {"ShowLoadingLayer", &G::ShowLoadingLayer},
    {"HideLoadingLayer", &G::HideLoadingLayer},
    {"ShowEndGameLayer", &G::ShowEndGameLayer},
    {"HideEndGameLayer", &G::HideEndGameLayer},
}};
// Holds pointers to members rather than objects, so the table is constant and needs an instance to
// reach a layer.
constexpr std::array<G::LayerObject, 13> LAYER_OBJECTS{{
    {"UILayerMain", &G::UILayerMain},
    {"UILayerCharacter", &G::UILayerCharacter},
    {"UILayerVehicle", &G::UILayerVehicle},
    {"UILayerSpectate", &G::UILayerSpectate},
    {"UILayerInventory", &G::UILayerInventory},
    {"UILayerMap", &G::UILayerMap},
    {"UILayerMenu", &G::UILayerMenu},
    {"UILayerLoading", &G::UILayerLoading},
    {"UILayerEndGame", &G::UILayerEndGame},
    {"UIMenuMenu", &G::UIMenuMenu},
    {"UIMenuSettings", &G::UIMenuSettings},
    {"UIMenuCustomUI", &G::UIMenuCustomUI},
    {"UIMenuCustomUIVehicleCar", &G::UIMenuCustomUIVehicleCar},
}};
}  // namespace

std::span<const GameUISystem::LayerObject> GameUISystem::LayerObjects() { return LAYER_OBJECTS; }

std::span<const GameUISystem::Operation> GameUISystem::Operations() { return OPERATIONS; }

// The name must match exactly, including case; an unknown one gives null.
const GameUISystem::Operation* GameUISystem::FindOperation(std::string_view name) {
    for (const Operation& operation : OPERATIONS)
        if (operation.Name == name) return &operation;
    return nullptr;
}

void GameUISystem::Bind(UIButton& button, const Operation& operation) {
    // The method pointer is copied into the handler, which therefore does not depend on the
    // operation reference. The handler does capture this, so its subscription is kept with the
    // others and cleared in OnDestruction.
    subscriptions_ += button.EventClick.Subscribe([this, run = operation.Run] { (this->*run)(); });
}

void GameUISystem::OnCreate() {
    *Instance = Ref<GameUISystem>(this);
    subscriptions_ += Character::EventSpawn->Subscribe([this](Character* c) { OnCharacterSpawn(c); });
    subscriptions_ += Character::EventEnterVehicle->Subscribe([this](Character* c, VehicleCar*, int) { OnEnterVehicle(c); });
    subscriptions_ += Character::EventLeaveVehicle->Subscribe([this](Character* c, VehicleCar*, int) { OnLeaveVehicle(c); });
    subscriptions_ += BattleRoyalGameManager::EventLocalPlayerVictory->Subscribe([this] { OnLocalPlayerEnd(); });
    subscriptions_ += BattleRoyalGameManager::EventLocalPlayerDefeat->Subscribe([this] { OnLocalPlayerEnd(); });
    // The loading layer stays up until the local player's character spawns.
    ShowLoadingLayer();
}

void GameUISystem::OnBegin() { Switch(GameUICanvas, true); }

// The handlers capture this and must not run once the component is gone.
void GameUISystem::OnDestruction() { subscriptions_.Clear(); }

// Without a registry nobody is local. The null test on the character matters too: a null argument
// would otherwise equal a local player that is not set yet.
bool GameUISystem::IsLocalPlayer(const Character* character) {
    GameCharacterManager* registry = GameCharacterManager::Instance->Get();
    return character && registry && registry->SceneLocalPlayerCharacter.Get() == character;
}

void GameUISystem::OnCharacterSpawn(Character* character) {
    // Spawns of other characters must not end this player's loading screen.
    if (!IsLocalPlayer(character)) return;
    HideLoadingLayer();
    ShowMainLayer();
    ShowCharacterLayer();
}

// Any seat: the driving controls inside the vehicle layer decide for themselves.
void GameUISystem::OnEnterVehicle(Character* character) {
    if (!IsLocalPlayer(character)) return;
    HideCharacterLayer();
    ShowVehicleLayer();
}

void GameUISystem::OnLeaveVehicle(Character* character) {
    if (!IsLocalPlayer(character)) return;
    HideVehicleLayer();
    ShowCharacterLayer();
}

// These events already concern the local player, so no character is checked.
void GameUISystem::OnLocalPlayerEnd() {
    HideCharacterLayer();
    ShowEndGameLayer();
}

// An object that is unset or gone is skipped, so a screen may lack some layers. Callers update
// their flags regardless.
void GameUISystem::Switch(const Ref<SceneObject>& object, bool on) {
    if (SceneObject* o = object.Get()) o->SetActive(on);
}

// Reads the flags without changing them, so a call with false and a later one with true affect the
// same layers. With only the vehicle flag set, only the vehicle layer goes and returns.
void GameUISystem::SwitchFlaggedPlayLayers(bool on) {
    if (isShowingCharacterLayer) Switch(UILayerCharacter, on);
    if (isShowingVehicleLayer) Switch(UILayerVehicle, on);
    if (isShowingSpectateLayer) Switch(UILayerSpectate, on);
}

bool GameUISystem::AnyPlayLayerFlagged() const {
    return isShowingCharacterLayer || isShowingVehicleLayer || isShowingSpectateLayer;
}

void GameUISystem::ShowMainLayer() { Switch(UILayerMain, true); }
void GameUISystem::HideMainLayer() { Switch(UILayerMain, false); }

void GameUISystem::ShowCharacterLayer() {
    Switch(UILayerCharacter, true);
    isShowingCharacterLayer = true;
}

void GameUISystem::HideCharacterLayer() {
    Switch(UILayerCharacter, false);
    isShowingCharacterLayer = false;
}

void GameUISystem::ShowVehicleLayer() {
    Switch(UILayerVehicle, true);
    isShowingVehicleLayer = true;
}

void GameUISystem::HideVehicleLayer() {
    Switch(UILayerVehicle, false);
    isShowingVehicleLayer = false;
}

// Spectating can follow the end titles, which hid the main layer; it is therefore shown again and
// the titles are removed.
void GameUISystem::ShowSpectateLayer() {
    Switch(UILayerMain, true);
    Switch(UILayerEndGame, false);
    Switch(UILayerSpectate, true);
    isShowingSpectateLayer = true;
}

void GameUISystem::HideSpectateLayer() {
    Switch(UILayerSpectate, false);
    isShowingSpectateLayer = false;
}

void GameUISystem::ShowInventoryLayer() { OpenOverlay(UILayerInventory, isShowingInventoryLayer); }
void GameUISystem::HideInventoryLayer() { CloseOverlay(UILayerInventory, isShowingInventoryLayer); }
void GameUISystem::ShowMapLayer() { OpenOverlay(UILayerMap, isShowingMapLayer); }
void GameUISystem::HideMapLayer() { CloseOverlay(UILayerMap, isShowingMapLayer); }

// The flag is the caller's isShowing member for this overlay. The play layers are hidden but stay
// flagged, which is how CloseOverlay knows what to bring back.
void GameUISystem::OpenOverlay(const Ref<SceneObject>& overlay, bool& flag) {
    Switch(UILayerMain, false);
    SwitchFlaggedPlayLayers(false);
    Switch(overlay, true);
    flag = true;
}

// A close when the overlay is not open does nothing: a stray one after the
// end titles would otherwise put the main layer back over them.
void GameUISystem::CloseOverlay(const Ref<SceneObject>& overlay, bool& flag) {
    if (!flag) return;
    Switch(UILayerMain, true);
    SwitchFlaggedPlayLayers(true);
    Switch(overlay, false);
    flag = false;
}

void GameUISystem::ShowMenuLayer() { SwitchMenu(true); }
void GameUISystem::HideMenuLayer() { SwitchMenu(false); }

// The menu hides the open overlays, or else the play layers, and brings back what it hid.
void GameUISystem::SwitchMenu(bool on) {
    Switch(UILayerMenu, on);
    isShowingMenuLayer = on;
    // An open overlay has already hidden the main and play layers, so only the overlays are
    // switched here. With the inventory open, opening the menu hides it and closing the menu shows
    // it again.
    if (isShowingInventoryLayer) {
        Switch(UILayerInventory, !on);
        if (isShowingMapLayer) Switch(UILayerMap, !on);
    } else if (isShowingMapLayer) {
        Switch(UILayerMap, !on);
    } else if (AnyPlayLayerFlagged()) {
        Switch(UILayerMain, !on);
        SwitchFlaggedPlayLayers(!on);
    }
}

// Swaps panels within the menu; the menu layer itself and its flag are untouched.
void GameUISystem::ShowSettingsMenu() {
    Switch(UIMenuMenu, false);
    Switch(UIMenuSettings, true);
}

void GameUISystem::HideSettingsMenu() {
    Switch(UIMenuMenu, true);
    Switch(UIMenuSettings, false);
}

void GameUISystem::ShowCustomUI() {
    Switch(UIMenuCustomUI, true);
    Switch(UIMenuSettings, false);
}

// Goes back one step, to the settings panel that ShowCustomUI hid, not to the menu panel.
void GameUISystem::HideCustomUI() {
    Switch(UIMenuCustomUI, false);
    Switch(UIMenuSettings, true);
}

void GameUISystem::ShowCustomUIVehicleCar() {
    Switch(UIMenuCustomUIVehicleCar, true);
    Switch(UIMenuSettings, false);
}

void GameUISystem::HideCustomUIVehicleCar() {
    Switch(UIMenuCustomUIVehicleCar, false);
    Switch(UIMenuSettings, true);
}

// Changes visibility only; the isShowing flags keep their values.
void GameUISystem::ShowLoadingLayer() {
    for (const Ref<SceneObject>* layer : {&UILayerMain, &UILayerCharacter, &UILayerVehicle, &UILayerSpectate,
                                          &UILayerInventory, &UILayerMap, &UILayerMenu, &UILayerEndGame})
        Switch(*layer, false);
    Switch(UILayerLoading, true);
}

void GameUISystem::HideLoadingLayer() { Switch(UILayerLoading, false); }

void GameUISystem::ShowEndGameLayer() {
    Switch(UILayerMain, false);
    if (isShowingInventoryLayer) Switch(UILayerInventory, false);
    if (isShowingMapLayer) Switch(UILayerMap, false);
    // Has to come before the flags are cleared, since it hides only flagged layers.
    SwitchFlaggedPlayLayers(false);
    isShowingCharacterLayer = false;
    isShowingVehicleLayer = false;
    isShowingSpectateLayer = false;
    // With the overlay flags cleared, a late HideInventoryLayer or HideMapLayer returns early in
    // CloseOverlay instead of showing the main layer.
    isShowingInventoryLayer = false;
    isShowingMapLayer = false;
    Switch(UILayerEndGame, true);
}

// Brings no other layer back, as the play flags were cleared when the titles appeared;
// ShowSpectateLayer shows the main layer itself.
void GameUISystem::HideEndGameLayer() { Switch(UILayerEndGame, false); }
