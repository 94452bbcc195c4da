#pragma once

#include <span>
#include <string_view>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"

class Character;
class SceneObject;
class UIButton;

// The root of the match interface: it alone switches the screen layers and
// the pages of the in-match menu. A layer's flag says it is logically shown
// while an overlay (inventory, map, menu) keeps its object off, so closing
// the overlay restores exactly the layers that were shown.
class GameUISystem : public Component {
public:
    static PerClient<Ref<GameUISystem>> Instance;

    // Layer and page objects, given by the scene; a missing one is skipped.
    Ref<SceneObject> GameUICanvas;
    Ref<SceneObject> UILayerMain;
    Ref<SceneObject> UILayerCharacter;
    Ref<SceneObject> UILayerVehicle;
    Ref<SceneObject> UILayerSpectate;
    Ref<SceneObject> UILayerInventory;
    Ref<SceneObject> UILayerMap;
    Ref<SceneObject> UILayerMenu;
    Ref<SceneObject> UILayerLoading;
    Ref<SceneObject> UILayerEndGame;
    Ref<SceneObject> UIMenuMenu;
    Ref<SceneObject> UIMenuSettings;
    Ref<SceneObject> UIMenuCustomUI;
    Ref<SceneObject> UIMenuCustomUIVehicleCar;

    bool isShowingCharacterLayer = false;
    bool isShowingVehicleLayer = false;
    bool isShowingSpectateLayer = false;
    bool isShowingInventoryLayer = false;
    bool isShowingMapLayer = false;
    bool isShowingMenuLayer = false;

    void ShowMainLayer();
    void HideMainLayer();
    void ShowCharacterLayer();
    void HideCharacterLayer();
    void ShowVehicleLayer();
    void HideVehicleLayer();
    void ShowSpectateLayer();
    void HideSpectateLayer();
    void ShowInventoryLayer();
    void HideInventoryLayer();
    void ShowMapLayer();
    void HideMapLayer();
    void ShowMenuLayer();
    void HideMenuLayer();
    void ShowSettingsMenu();
    void HideSettingsMenu();
    void ShowCustomUI();
    void HideCustomUI();
    void ShowCustomUIVehicleCar();
    void HideCustomUIVehicleCar();
    void ShowLoadingLayer();
    void HideLoadingLayer();
    void ShowEndGameLayer();
    void HideEndGameLayer();

    // Every operation by its name, for the buttons the scene binds to them.
    struct Operation {
        std::string_view Name;
        void (GameUISystem::*Run)();
    };
    static std::span<const Operation> Operations();
    // Null for a name that is no operation.
    static const Operation* FindOperation(std::string_view name);
    // The layer and page fields by their names (the canvas apart), for the scene that fills them.
    struct LayerObject {
        std::string_view Name;
        Ref<SceneObject> GameUISystem::*Object;
    };
    static std::span<const LayerObject> LayerObjects();
    // Runs `operation` on each click of `button`, for as long as both exist.
    void Bind(UIButton& button, const Operation& operation);

private:
    void OnCreate() override;
    void OnBegin() override;
    void OnDestruction() override;

    void OnCharacterSpawn(Character* character);
    void OnEnterVehicle(Character* character);
    void OnLeaveVehicle(Character* character);
    void OnLocalPlayerEnd();
    static bool IsLocalPlayer(const Character* character);

    static void Switch(const Ref<SceneObject>& object, bool on);
    // Switches each flagged character, vehicle and spectate object.
    void SwitchFlaggedPlayLayers(bool on);
    bool AnyPlayLayerFlagged() const;
    // The inventory and the map: each covers Main and the flagged play layers while open.
    void OpenOverlay(const Ref<SceneObject>& overlay, bool& flag);
    void CloseOverlay(const Ref<SceneObject>& overlay, bool& flag);
    void SwitchMenu(bool on);

    Subscriptions subscriptions_;
};
