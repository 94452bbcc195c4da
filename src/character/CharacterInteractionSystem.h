#pragma once

#include <array>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

class Character;
class Collider;
class LootContainer;
class LootItem;
class SceneObject;
class VehicleCar;

// The local player's interaction scan: ten times a second it looks for an
// interaction marker straight ahead of the match camera and publishes what
// it selects (an item, a container, a teammate to revive, a player to
// invite, a car seat, a car to refuel or repair) through the callback lists,
// raised on this client only, with the local player's character first.
// Only a player character owned by this client scans. A selection whose
// object has been taken, hidden or destroyed since is dropped, and the
// getters answer only for targets that are still there and free.
class CharacterInteractionSystem : public Component {
public:
    // Layer masks of the markers (layer 17) and of map geometry (layer 10).
    static constexpr int InteractionLayer = 131072;
    static constexpr int MapLayer = 1024;
    static constexpr double SCAN_PERIOD = 0.1;
    static constexpr float SCAN_DISTANCE = 6;
    static constexpr float SCAN_RADIUS = 0.6f;
    // The sight line to a marker ends this far above the marker's position.
    static constexpr float SIGHT_HEIGHT = 0.2f;

    LootItem* SelectedItem() const;
    LootContainer* SelectedContainer() const;
    Character* SelectedCharacterForCatchUp() const;
    Character* SelectedCharacterForInvite() const;
    VehicleCar* SelectedVehicleCar() const;
    int SelectedVehicleCarSlot() const { return hasSelectedCar ? selectedCarSlot : -1; }
    VehicleCar* SelectedCarForFuel() const;
    VehicleCar* SelectedCarForRepair() const;

    // One pass of the scan; the routine runs it every SCAN_PERIOD.
    void Scan();

    // (character, the item it looks at or null)
    static PerClient<Event<Character*, LootItem*>> EventChangeSelectedItem;
    // (character, the body or crate container it looks at or null)
    static PerClient<Event<Character*, LootContainer*>> EventChangeSelectedContainer;
    // (character, the knocked-down teammate it looks at or null)
    static PerClient<Event<Character*, Character*>> EventChangeSelectedCharacterForCathUp;
    // (character, the lone player it looks at or null)
    static PerClient<Event<Character*, Character*>> EventChangeSelectedCharacterForInvite;
    // (character, the car or null, the free seat or -1)
    static PerClient<Event<Character*, VehicleCar*, int>> EventChangeSelectedCar;
    static PerClient<Event<Character*, VehicleCar*>> EventChangeSelectedCarForFuel;
    static PerClient<Event<Character*, VehicleCar*>> EventChangeSelectedCarForRepair;

private:
    void OnCreate() override;
    void OnBegin() override;

    Routine ScanRoutine();
    // The camera's object; looked up again while there is none (the camera may come after the character).
    SceneObject* Eye();
    // The nearest marker collider in the scan capsule that is not on this character itself.
    Collider* FindMarker(const Vector3& from, const Vector3& to);
    void SelectFrom(SceneObject& marker);
    enum class Which { All, Gone };
    // Clears every selection that is set, or only those whose target is gone or no longer free.
    void ClearSelections(Which which);
    bool MayInvite(const Character* other) const;

    bool hasSelectedItem = false;
    bool hasSelectedContainer = false;
    bool hasSelectedCharacterForCathUp = false;
    bool hasSelectedCharacterForInvite = false;
    bool hasSelectedCar = false;
    bool hasSelectedCarForFuel = false;
    bool hasSelectedCarForRepair = false;
    Ref<LootItem> selectedItem;
    Ref<LootContainer> selectedContainer;
    Ref<Character> selectedCharacterForCatchUp;
    Ref<Character> selectedCharacterForInvite;
    Ref<VehicleCar> selectedCar;
    int selectedCarSlot = -1;
    Ref<VehicleCar> selectedCarForFuel;
    Ref<VehicleCar> selectedCarForRepair;

    Ref<SceneObject> interactionAreaPosition;
    Ref<Character> character;
    // Room for the character's own markers (revive, invite, body) ahead of the one that counts.
    std::array<Ref<Collider>, 4> overlapResult;
};
