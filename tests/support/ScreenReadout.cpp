/*
 * Reads the match interface of the current client into sets of names that tests can compare and
 * print. Both readers walk the same layer table and return an empty result when there is no
 * interface.
 */
#include "support/ScreenReadout.h"

#include "hud/GameUISystem.h"
#include "platform/engine/SceneObject.h"

ScreenReadout ScreenReadout::Current() {
    ScreenReadout r;
    GameUISystem* ui = GameUISystem::Instance->Get();
    if (!ui) return r;
    // IsActive looks at the layer's own switch, so a layer under a hidden parent still counts
    // here; Visible() leaves it out by asking IsActiveInTree.
    for (const GameUISystem::LayerObject& layer : GameUISystem::LayerObjects())
        if (SceneObject* o = (ui->*layer.Object).Get(); o && o->IsActive()) r.Shown.emplace(layer.Name);
    auto flag = [&](bool set, const char* name) {
        if (set) r.Flags.emplace(name);
    };
    flag(ui->isShowingCharacterLayer, "Character");
    flag(ui->isShowingVehicleLayer, "Vehicle");
    flag(ui->isShowingSpectateLayer, "Spectate");
    flag(ui->isShowingInventoryLayer, "Inventory");
    flag(ui->isShowingMapLayer, "Map");
    flag(ui->isShowingMenuLayer, "Menu");
    return r;
}

ScreenReadout::Names ScreenReadout::Visible() {
    Names visible;
    GameUISystem* ui = GameUISystem::Instance->Get();
    if (!ui) return visible;
    for (const GameUISystem::LayerObject& layer : GameUISystem::LayerObjects())
        if (SceneObject* o = (ui->*layer.Object).Get(); o && o->IsActiveInTree()) visible.emplace(layer.Name);
    return visible;
}

// The sets are sorted, so equal readouts print alike, for example "shown { } flags { Map Menu }".
std::ostream& operator<<(std::ostream& out, const ScreenReadout& r) {
    auto list = [&](const ScreenReadout::Names& names) {
        out << "{";
        for (const std::string& n : names) out << " " << n;
        out << " }";
    };
    out << "shown ";
    list(r.Shown);
    out << " flags ";
    list(r.Flags);
    return out;
}
