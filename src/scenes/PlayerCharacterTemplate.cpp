/*
 * Gives Templates a function that builds the player character on the root object it receives:
 * physics body, turning body with spine and model, parachute, inventory, weapons, network
 * streaming and interaction markers. The overload without arguments loads the two data files and
 * passes them to the other, which copies them into that function. Components are made first and
 * then joined by plain pointers, so whatever is pointed to has to be added before the part that
 * points to it. Layers come near the end, since a recursive pass overwrites the layer of the
 * objects made before it.
 */
#include "scenes/PlayerCharacterTemplate.h"

#include <mutex>
#include <string>

#include "character/Character.h"
#include "character/CharacterActionsSystem.h"
#include "character/CharacterNetworkView.h"
#include "character/CharacterInteractionSystem.h"
#include "character/CharacterView.h"
#include "character/ParachuteView.h"
#include "character/PlayerCharacterMovementSystem.h"
#include "character/PlayerCharacterRotationSystem.h"
#include "character/interaction/CharacterCathUpInteractionV2.h"
#include "character/interaction/CharacterInviteInteractionV2.h"
#include "character/interaction/ContainerInteraction.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootContainer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Templates.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterMovement.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/rooms/NetworkView.h"
#include "scenes/CharacterRigTemplate.h"
#include "scenes/CheckedDataFile.h"
#include "scenes/CharacterWeaponsTemplate.h"
#include "scenes/ItemTemplates.h"
#include "scenes/WeaponsSettings.h"

namespace {
// The active flag is the child's own starting state. Skins, parachutes and the chat-up and invite
// markers start inactive and need something else to switch them on.
SceneObject* Child(SceneObject& parent, const std::string& name, bool active) {
    SceneObject* child = parent.GetScene().CreateObject(name, &parent.GetTransform());
    child->SetActive(active);
    return child;
}

// A marker at body height: a trigger sphere that the interaction scan finds on the interaction layer.
template <class Marker>
Marker* AddMarker(SceneObject& object, const CharacterSettings& settings) {
    // This moves the object itself, not the sphere's centre, so pass an object made just for the
    // marker; anything else on it or under it would move up too.
    object.GetTransform().SetLocalPosition(Vector3(0, settings.MarkerHeight, 0));
    auto* sphere = object.Add<SphereCollider>();
    sphere->SetIsTrigger(true);
    sphere->SetRadius(settings.MarkerRadius);
    return object.Add<Marker>();
}
}  // namespace

void PlayerCharacterTemplate::Register() {
    static std::once_flag once;
    // If loading throws, call_once leaves the flag unset and the next call tries again. Threads
    // that arrive during the first load wait for it to finish.
    std::call_once(once, [] {
        Register(DataFile::Load<CharacterSettings>("character.json"), CheckedDataFile::Load<WeaponsSettings>(WeaponsSettings::FILE));
    });
}

void PlayerCharacterTemplate::Register(const CharacterSettings& settings, const WeaponsSettings& weapons) {
    // Both settings are captured by value, because the function can run after the caller's objects
    // are gone. Changing those objects later does not alter the template.
    Templates::Register(NAME, [settings, weapons](SceneObject& root) {
        root.Add<NetworkView>();
        auto* body = root.Add<RigidBody>();
        body->SetMass(settings.Mass);
        // Collisions must not tip the capsule over. Turning happens on the CharacterBody child, so
        // the root's own rotation is not needed for aiming.
        body->SetFreezeRotation(true);
        auto* collider = root.Add<CapsuleCollider>();
        collider->SetRadius(settings.BodyRadius);
        collider->SetHeight(settings.BodyHeight);
        // Half the height puts the root's origin at the feet: a body 1.8 high gets its centre at
        // 0.9. The trigger capsule below follows the same rule with its own height.
        collider->SetCenter(Vector3(0, settings.BodyHeight / 2, 0));
        auto* trigger = root.Add<CapsuleCollider>();
        trigger->SetIsTrigger(true);
        trigger->SetRadius(settings.TriggerRadius);
        trigger->SetHeight(settings.TriggerHeight);
        trigger->SetCenter(Vector3(0, settings.TriggerHeight / 2, 0));

        // The body turns with the aim and carries the model; the spine pivot pitches.
        SceneObject* bodyObject = Child(root, "CharacterBody", true);
        // As a child of the body, the spine inherits the turn and adds its pitch on top. The model
        // hangs from the body and not from this pivot, so pitching the pivot does not tilt the
        // whole model.
        SceneObject* spine = Child(*bodyObject, "CharacterSpine", true);
        spine->GetTransform().SetLocalPosition(Vector3(0, settings.SpineHeight, 0));
        auto* movement = root.Add<CharacterMovement>();
        auto* locomotion = root.Add<PlayerCharacterMovementSystem>();
        locomotion->BodyTransform = bodyObject;
        locomotion->SetWalkSpeed(settings.WalkSpeed);
        locomotion->SetRunSpeed(settings.RunSpeed);
        auto* rotation = root.Add<PlayerCharacterRotationSystem>();
        rotation->bodyTransform = bodyObject;
        rotation->spineTransform = spine;

        SceneObject* model = Child(*bodyObject, "CharacterModel", true);
        auto* view = model->Add<CharacterView>();
        // A skin's index in the list equals the number in its name: a SkinCount of 3 gives Skin0,
        // Skin1 and Skin2. With a count of 0 the list stays empty.
        for (int i = 0; i < settings.SkinCount; ++i) view->skins.emplace_back(Child(*model, "Skin" + std::to_string(i), false));
        CharacterRigTemplate::BuildRig(*model, settings.BodyHeight, *view);
        CharacterWeaponsTemplate::Build(root, weapons, *view);
        // The rig and each parachute under it are both inactive, so showing one takes two steps:
        // activating the rig and activating the chosen parachute.
        SceneObject* rig = Child(root, "ParachuteRig", false);
        auto* parachute = rig->Add<ParachuteView>();
        for (int i = 0; i < settings.ParachuteCount; ++i)
            parachute->parachuteSkins.emplace_back(Child(*rig, "Parachute" + std::to_string(i), false));

        SceneObject* containerObject = Child(root, "CharacterContainer", true);
        auto* container = containerObject->Add<LootContainer>();
        container->IsCharacter = true;
        auto* inventory = root.Add<CharacterInventorySystem>();
        inventory->characterView = view;
        inventory->characterContainer = container;
        // Ids keep the order of the settings and repeats are kept too, so a list of 18, 18, 1 adds
        // three entries.
        for (int id : settings.StartItems) inventory->characterStartItemsIds.push_back(static_cast<ItemId>(id));

        root.Add<CharacterActionsSystem>();
        auto* character = root.Add<Character>();
        // The character root collects pointers to parts made above. A part added later in this
        // function has to be assigned after its creation, as the two markers are.
        character->characterRigBody = body;
        character->characterCollider = collider;
        character->characterTrigger = trigger;
        character->characterMovement = movement;
        character->characterView = view;
        character->parachuteView = parachute;
        SceneObject* chatUp = Child(root, "CharacterChatUp", false);
        SceneObject* invite = Child(root, "CharacterInvite", false);
        character->characterChatUp = chatUp;
        character->characterInvite = invite;
        character->isPlayer = true;
        auto* networkView = root.Add<CharacterNetworkView>();
        networkView->isRigBody = settings.StreamRigidBody;
        networkView->isTransform = settings.StreamTransform;
        // The marker objects were made earlier, but their components are added here because each
        // one needs the finished character pointer.
        AddMarker<CharacterCathUpInteractionV2>(*chatUp, settings)->character = character;
        AddMarker<CharacterInviteInteractionV2>(*invite, settings)->character = character;
        // The body is searched through its container's marker, shown with the container.
        SceneObject* containerMarker = Child(*containerObject, "ContainerMarker", true);
        // The marker gets a child of its own because AddMarker raises its object to marker height;
        // the container object itself stays at the root's origin.
        AddMarker<ContainerInteraction>(*containerMarker, settings)->container = container;
        root.Add<CharacterInteractionSystem>();
        // This overwrites the layer of each object built so far, so it has to run before the next
        // line. In the other order the markers would end up on the character's layer and the
        // interaction scan would miss them.
        root.SetLayerRecursively(character->livePhysLayer);
        for (SceneObject* marker : {containerObject, containerMarker, chatUp, invite}) marker->SetLayer(ItemTemplates::INTERACTION_LAYER);
        // Hit boxes are built after the recursive layer pass because they use a layer of their
        // own, which that pass would replace.
        CharacterRigTemplate::BuildHitBoxes(*model, settings.BodyHeight, *character);
        // The animated spine bone of the model's rig, when it has one.
        if (Transform* bone = model->GetTransform().FindDeep("Spine")) rotation->SpineBoneTransform = &bone->Owner();
    });
}
