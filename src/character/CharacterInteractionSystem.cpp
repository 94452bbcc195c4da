/*
 * Turns what the match camera looks at into selections and announces their changes. Each pass of
 * Scan first drops selections whose target no longer qualifies, then finds a marker in a capsule
 * ahead, checks the sight line to it and hands it to SelectFrom, which picks the selection by the
 * marker's type. A selection is a flag plus a reference; the flag stays set when the target goes,
 * and that mismatch tells ClearSelections to announce the loss. The getters, the selecting code
 * and the clearing code share the same tests for items, containers and characters, so they agree
 * on what counts as a valid target.
 */
#include "character/CharacterInteractionSystem.h"

#include "character/Character.h"
#include "character/ICharacterMatch.h"
#include "character/interaction/CharacterCathUpInteractionV2.h"
#include "character/interaction/CharacterInviteInteractionV2.h"
#include "character/interaction/ContainerInteraction.h"
#include "character/interaction/ItemInteraction.h"
#include "character/items/LootContainer.h"
#include "character/items/LootItem.h"
#include "platform/engine/Camera.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/rooms/NetworkView.h"

// The lists are static, shared by the components of a client, so a listener can tell whose
// selection changed only by the first argument.
PerClient<Event<Character*, LootItem*>> CharacterInteractionSystem::EventChangeSelectedItem;
PerClient<Event<Character*, LootContainer*>> CharacterInteractionSystem::EventChangeSelectedContainer;
PerClient<Event<Character*, Character*>> CharacterInteractionSystem::EventChangeSelectedCharacterForCathUp;
PerClient<Event<Character*, Character*>> CharacterInteractionSystem::EventChangeSelectedCharacterForInvite;
PerClient<Event<Character*, VehicleCar*, int>> CharacterInteractionSystem::EventChangeSelectedCar;
PerClient<Event<Character*, VehicleCar*>> CharacterInteractionSystem::EventChangeSelectedCarForFuel;
PerClient<Event<Character*, VehicleCar*>> CharacterInteractionSystem::EventChangeSelectedCarForRepair;

namespace {
// What each kind of target needs to be worth acting on.
bool Loose(const LootItem* item) { return item && item->IsLoose(); }
bool Open(const LootContainer* container) {
    return container && container->Owner().IsActiveInTree() && !container->Owner().IsDestroying();
}
bool Downed(const Character* character) { return character && character->IsLive && character->IsKnockedDown; }

// Each selection is written before its list is raised, so a listener that scans again raises nothing twice.
template <class T>
void Select(Character* self, bool& has, Ref<T>& selected, T* object, Event<Character*, T*>& list) {
    has = true;
    selected = object;
    list.Raise(self, object);
}

// Extra carries the arguments a list has beyond character and target: the car list also takes a
// seat, for which the caller passes -1.
template <class T, class... Extra>
void Unselect(Character* self, bool& has, Ref<T>& selected, Event<Character*, T*, Extra...>& list, Extra... none) {
    has = false;
    selected.Reset();
    list.Raise(self, nullptr, none...);
}
}  // namespace

// Tests the target again at the time of the call, so an item taken between two scans is already
// reported as null although its flag is still set.
LootItem* CharacterInteractionSystem::SelectedItem() const {
    LootItem* item = selectedItem.Get();
    return hasSelectedItem && Loose(item) ? item : nullptr;
}
LootContainer* CharacterInteractionSystem::SelectedContainer() const {
    LootContainer* container = selectedContainer.Get();
    return hasSelectedContainer && Open(container) ? container : nullptr;
}
Character* CharacterInteractionSystem::SelectedCharacterForCatchUp() const {
    Character* other = selectedCharacterForCatchUp.Get();
    return hasSelectedCharacterForCathUp && Downed(other) ? other : nullptr;
}
// The answer also depends on this character's own team: once it has a teammate, MayInvite fails
// and the next pass drops the selection.
Character* CharacterInteractionSystem::SelectedCharacterForInvite() const {
    Character* other = selectedCharacterForInvite.Get();
    return hasSelectedCharacterForInvite && MayInvite(other) ? other : nullptr;
}
// The three car getters rely on the reference alone; unlike the getters above they test no state
// of the target.
VehicleCar* CharacterInteractionSystem::SelectedVehicleCar() const { return hasSelectedCar ? selectedCar.Get() : nullptr; }
VehicleCar* CharacterInteractionSystem::SelectedCarForFuel() const {
    return hasSelectedCarForFuel ? selectedCarForFuel.Get() : nullptr;
}
VehicleCar* CharacterInteractionSystem::SelectedCarForRepair() const {
    return hasSelectedCarForRepair ? selectedCarForRepair.Get() : nullptr;
}

void CharacterInteractionSystem::OnCreate() {
    character = Get<Character>();
    // An early try at caching the camera's object; when it fails, Scan tries again through Eye.
    if (character && character->IsPlayer()) Eye();
}

void CharacterInteractionSystem::OnBegin() {
    NetworkView* view = Get<NetworkView>();
    // Bots and the copies of other players never scan.
    if (character && character->IsPlayer() && (!view || view->IsMine())) StartRoutine(ScanRoutine());
}

Routine CharacterInteractionSystem::ScanRoutine() {
    while (true) {
        // The scan comes before the wait, so the first pass is not held back by a period.
        Scan();
        co_await Seconds{SCAN_PERIOD};
    }
}

SceneObject* CharacterInteractionSystem::Eye() {
    if (!interactionAreaPosition)
        if (ICharacterMatch* match = Character::Match->Get())
            if (Camera* camera = match->MatchCamera()) interactionAreaPosition = &camera->Owner();
    return interactionAreaPosition.Get();
}

void CharacterInteractionSystem::Scan() {
    // Runs ahead of the early returns below, so a target that has gone is dropped even while this
    // character is knocked down or carried.
    ClearSelections(Which::Gone);
    Character* self = character.Get();
    // Down, landing or carried: the selections stay as they are.
    if (!self || !self->IsLive || self->IsKnockedDown || self->IsLanding || self->IsDelivery) return;
    SceneObject* eye = Eye();
    // Without a camera nothing can be said about what lies ahead, so the selections that remain
    // are kept.
    if (!eye) return;
    const Transform& view = eye->GetTransform();
    Vector3 from = view.Position();
    // The capsule runs 6 units along the view with a radius of 0.6: a marker 5 ahead and 0.5 to
    // the side is inside, one 1 to the side is reached only if its collider is wide enough.
    Collider* found = FindMarker(from, from + view.Forward() * SCAN_DISTANCE);
    if (!found) return ClearSelections(Which::All);
    SceneObject& marker = found->Owner();
    // The cast tests map geometry only, so other characters and loot do not block the sight line.
    // Its raised end keeps a surface level with the marker's position from cutting the line at its
    // very end.
    if (Physics::CastSegment(from, marker.GetTransform().Position() + Math::Up * SIGHT_HEIGHT, MapLayer))
        return ClearSelections(Which::All);
    SelectFrom(marker);
}

// Returns the first foreign marker in the order the overlap query delivers them. The query writes
// into a member array of four, so its contents hold only until the next call.
Collider* CharacterInteractionSystem::FindMarker(const Vector3& from, const Vector3& to) {
    int count = Physics::OverlapCapsule(from, to, SCAN_RADIUS, overlapResult, InteractionLayer);
    // The camera looks past its own character, whose markers would otherwise hide what lies ahead.
    for (int i = 0; i < count; ++i) {
        Collider* collider = overlapResult[static_cast<size_t>(i)].Get();
        // A marker that lies under no character yields null here, which differs from this
        // character, so loose items and crates pass.
        if (collider && collider->Owner().GetInParents<Character>() != character.Get()) return collider;
    }
    return nullptr;
}

// Replaces only the selection of the marker's own kind; the other kinds stay until a pass clears
// them. An object without a marker component makes every cast null and selects nothing.
void CharacterInteractionSystem::SelectFrom(SceneObject& object) {
    Character* self = character.Get();
    CharacterInteraction* marker = object.Get<CharacterInteraction>();
    if (auto* m = dynamic_cast<ItemInteraction*>(marker)) {
        LootItem* item = m->Item();
        // Comparing with the current selection keeps the list quiet while the player goes on
        // looking at the same item, as the scan would otherwise raise it on every pass. A
        // different item replaces the old one directly, with no null raised in between.
        if (Loose(item) && item != selectedItem.Get()) Select(self, hasSelectedItem, selectedItem, item, *EventChangeSelectedItem);
    } else if (auto* m = dynamic_cast<ContainerInteraction*>(marker)) {
        LootContainer* container = m->Container();
        if (Open(container) && container != selectedContainer.Get())
            Select(self, hasSelectedContainer, selectedContainer, container, *EventChangeSelectedContainer);
    } else if (auto* m = dynamic_cast<CharacterCathUpInteractionV2*>(marker)) {
        Character* other = m->Character();
        if (other != self && Downed(other) && other != selectedCharacterForCatchUp.Get())
            Select(self, hasSelectedCharacterForCathUp, selectedCharacterForCatchUp, other, *EventChangeSelectedCharacterForCathUp);
    } else if (auto* m = dynamic_cast<CharacterInviteInteractionV2*>(marker)) {
        Character* other = m->Character();
        if (MayInvite(other) && other != selectedCharacterForInvite.Get())
            Select(self, hasSelectedCharacterForInvite, selectedCharacterForInvite, other, *EventChangeSelectedCharacterForInvite);
    }
    // Car seats, fuel and repair select nothing until cars can tell which seats are free.
}

// Allows an invitation to another live character whose invite marker is active, provided this
// character has no teammates: a team count of 1 passes, 2 does not. With no match to ask, the team
// condition is waived.
bool CharacterInteractionSystem::MayInvite(const Character* other) const {
    const Character* self = character.Get();
    if (!self || !other || other == self || !other->IsLive) return false;
    const SceneObject* marker = other->characterInvite.Get();
    if (!marker || !marker->IsActiveInTree()) return false;
    ICharacterMatch* match = Character::Match->Get();
    return !match || match->TeamMembersCount(*self) <= 1;
}

void CharacterInteractionSystem::ClearSelections(Which which) {
    Character* self = character.Get();
    // A selection that is not set is never cleared, so listeners do not get null again on each
    // empty pass. Example: with the item flag set and the item just taken, SelectedItem() is null,
    // stillThere is false, and Which::Gone clears it.
    auto clear = [&](bool has, bool stillThere) { return has && (which == Which::All || !stillThere); };
    if (clear(hasSelectedItem, SelectedItem())) Unselect(self, hasSelectedItem, selectedItem, *EventChangeSelectedItem);
    if (clear(hasSelectedContainer, SelectedContainer()))
        Unselect(self, hasSelectedContainer, selectedContainer, *EventChangeSelectedContainer);
    if (clear(hasSelectedCharacterForCathUp, SelectedCharacterForCatchUp()))
        Unselect(self, hasSelectedCharacterForCathUp, selectedCharacterForCatchUp, *EventChangeSelectedCharacterForCathUp);
    if (clear(hasSelectedCharacterForInvite, SelectedCharacterForInvite()))
        Unselect(self, hasSelectedCharacterForInvite, selectedCharacterForInvite, *EventChangeSelectedCharacterForInvite);
    // A seat that the character itself now sits in stays selected: of a car only its going drops it.
    if (clear(hasSelectedCar, selectedCar.Get())) {
        // The seat is reset before the list is raised, so a listener finds the stored seat in line
        // with the -1 it receives.
        selectedCarSlot = -1;
        Unselect(self, hasSelectedCar, selectedCar, *EventChangeSelectedCar, -1);
    }
    if (clear(hasSelectedCarForFuel, selectedCarForFuel.Get()))
        Unselect(self, hasSelectedCarForFuel, selectedCarForFuel, *EventChangeSelectedCarForFuel);
    if (clear(hasSelectedCarForRepair, selectedCarForRepair.Get()))
        Unselect(self, hasSelectedCarForRepair, selectedCarForRepair, *EventChangeSelectedCarForRepair);
}
