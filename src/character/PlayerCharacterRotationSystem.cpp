/*
 * Keeps the latest look input and applies it once per frame as body yaw and spine pitch on the
 * copy that controls the character. Rotate stores the input, OnFrame turns the two transforms, and
 * OnLateFrame carries the spine's pitch over to the animated bone. A running sum of the pitch
 * limits the tilt, so code that poses the spine for an exit or a delivery sets the sum as well.
 * Room events send a character's heading to players who join and store the heading received from
 * its owner.
 */
#include "character/PlayerCharacterRotationSystem.h"

#include <cmath>

#include "character/Character.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootItem.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"

namespace {
// Gives null for an unset or vanished object, which the callers test before use.
Transform* TransformOf(const Ref<SceneObject>& object) {
    SceneObject* o = object.Get();
    return o ? &o->GetTransform() : nullptr;
}
}  // namespace

Transform* PlayerCharacterRotationSystem::BodyTransform() const { return TransformOf(bodyTransform); }
Transform* PlayerCharacterRotationSystem::SpineTransform() const { return TransformOf(spineTransform); }

// The element types matter: OnEventReceived reads exactly an int32_t and then a float, and drops
// content that has anything else.
WireArray PlayerCharacterRotationSystem::NewPlayerData(int viewId, float yaw) { return WireArray{int32_t{viewId}, yaw}; }

void PlayerCharacterRotationSystem::OnCreate() {
    character_ = Get<Character>();
    view_ = Get<NetworkView>();
    // Death and knock-down level the spine on the owner's copy alone, unlike the two poses below,
    // which are applied on every copy.
    auto ownOwnerOnly = [this](Character* c) {
        if (c == character_.Get() && view_ && view_->IsMine()) SetSpinePitch(0);
    };
    subscriptions_ += Character::EventDie->Subscribe([ownOwnerOnly](Character* c, int, Character::DamageType) { ownOwnerOnly(c); });
    subscriptions_ += Character::EventKnockDown->Subscribe(
        [ownOwnerOnly](Character* c, int, Character::DamageType) { ownOwnerOnly(c); });
    subscriptions_ += Character::EventLeaveVehicle->Subscribe([this](Character* c, VehicleCar*, int) {
        if (c != character_.Get()) return;
        SetSpinePitch(LEAVE_VEHICLE_SPINE_ANGLE);
        spineAdditionalAngle_ = LEAVE_VEHICLE_SPINE_ANGLE;
    });
    // The sum is set together with the pose so that the limits count from the real pitch: from 35,
    // about 45 degrees remain downwards and 115 upwards.
    subscriptions_ += Character::EventStartDelivery->Subscribe([this](Character* c) {
        if (c != character_.Get()) return;
        SetSpinePitch(DELIVERY_SPINE_ANGLE);
        spineAdditionalAngle_ = DELIVERY_SPINE_ANGLE;
    });
    subscriptions_ += RoomClient::EventPlayerEntered->Subscribe([this](const RoomPlayer& player) { OnPlayerEntered(player); });
    subscriptions_ += RoomClient::EventReceived->Subscribe(
        [this](uint8_t code, const WireValue& content, int sender) { OnEventReceived(code, content, sender); });
}

// Later changes to SensativityNormal take effect when a scope use ends, as the value is copied.
void PlayerCharacterRotationSystem::OnBegin() { sensativity_ = SensativityNormal; }

void PlayerCharacterRotationSystem::OnDestruction() { subscriptions_.Clear(); }

void PlayerCharacterRotationSystem::SetSpinePitch(float degrees) {
    // Replaces the whole local rotation, so any yaw or roll the spine had is lost too.
    if (Transform* spine = SpineTransform()) spine->SetLocalRotation(Math::Euler(degrees, 0, 0));
}

void PlayerCharacterRotationSystem::Rotate(const Vector2& inputValue) {
    Character* c = character_.Get();
    // Look input that is not a number would spoil the body's and spine's rotations for good.
    bool finite = std::isfinite(inputValue.x) && std::isfinite(inputValue.y);
    if (!c || !c->IsLive || c->IsKnockedDown || !finite) {
        // OnFrame applies the stored input again in every frame, so a plain return would leave the
        // character turning with its last input. For the same reason a caller has to pass zero
        // when the look input stops.
        turning_ = Vector2(0);
        return;
    }
    turning_ = inputValue;
    // No pitch in the helicopter or a car.
    if (c->IsDelivery) turning_.y = 0;
}

// Outside a room, or without a view, the character turns locally; in a room a copy owned by
// someone else does not.
bool PlayerCharacterRotationSystem::TurnsHere() const { return !RoomClient::InRoom() || !view_ || view_->IsMine(); }

void PlayerCharacterRotationSystem::OnFrame() {
    if (!TurnsHere()) return;
    float dt = Time::DeltaTime();
    if (Transform* body = BodyTransform()) body->Rotate(Vector3(0, turning_.x * sensativity_ * dt, 0));
    Transform* spine = SpineTransform();
    if (!spine) return;
    // With input 100, sensitivity 1 and a frame of 0.02 s the step is 2: the spine tilts up 2
    // degrees and the sum goes from 0 to -2.
    float step = turning_.y * sensativity_ * dt;
    // The limit is tested before the step, so the sum may pass it by one frame's step.
    if (turning_.y > 0 && spineAdditionalAngle_ > -SPINE_LIMIT) {
        spine->Rotate(Vector3(-step, 0, 0));
        spineAdditionalAngle_ -= step;
    }
    // Each direction has its own limit test, so a spine stopped at -81 can still tilt back down.
    // The step is negative here, which makes the sum grow.
    if (turning_.y < 0 && spineAdditionalAngle_ < SPINE_LIMIT) {
        spine->Rotate(Vector3(-step, 0, 0));
        spineAdditionalAngle_ -= step;
    }
}

bool PlayerCharacterRotationSystem::BendsSpine() const {
    Character* c = character_.Get();
    if (!c) return false;
    // Without an actions component this test is skipped. A missing character, inventory, container
    // or held item ends in false, which leaves the animated pose as it is.
    if (c->ActionsSystem && c->ActionsSystem->CurrentAction() == CharacterAction::CatchUpCharacter) return false;
    CharacterInventorySystem* inventory = c->InventorySystem.Get();
    LootContainer* container = inventory ? inventory->Container() : nullptr;
    LootItem* held = container ? container->ItemAt(inventory->characterContainerSelectedSlot) : nullptr;
    return held && held->ItemType == ItemType::Weapon;
}

void PlayerCharacterRotationSystem::OnLateFrame() {
    Transform* bone = TransformOf(SpineBoneTransform);
    Transform* body = BodyTransform();
    Transform* spine = SpineTransform();
    if (!bone || !body || !spine || !BendsSpine()) return;
    // The animator gives the bone its animated pose back every frame, so the bend never adds up.
    float pitch = spine->LocalEulerAngles().x;
    // Multiplying from the left turns the posed bone about the body's right axis in world space,
    // whatever way the bone itself points. A pitch read as 350 instead of -10 gives the same turn.
    bone->SetRotation(Math::AngleAxis(pitch, body->Right()) * bone->Rotation());
}

void PlayerCharacterRotationSystem::OnUsingScopeStart(Character* c) {
    Character* own = character_.Get();
    // The null test comes first because a null argument would otherwise match a missing character.
    if (!own || c != own) return;
    CharacterInventorySystem* inventory = own->InventorySystem.Get();
    LootContainer* container = inventory ? inventory->Container() : nullptr;
    LootItem* held = container ? container->ItemAt(inventory->characterContainerSelectedSlot) : nullptr;
    bool sniper = held && (held->ItemID == ItemId::Weapon_Sniper_01 || held->ItemID == ItemId::Weapon_Sniper_02);
    // Chosen from the item held at this moment; changing weapons does not alter it until the next
    // scope start or end. By default a sniper rifle turns at 0.3 and other items at 0.6.
    sensativity_ = sniper ? SensativityScopeSniper : SensativityScopeGeneral;
}

void PlayerCharacterRotationSystem::OnUsingScopeEnd(Character* c) {
    if (c == character_.Get()) sensativity_ = SensativityNormal;
}

void PlayerCharacterRotationSystem::OnPlayerEntered(const RoomPlayer& player) {
    Character* c = character_.Get();
    if (!c || !RoomClient::InRoom() || player.IsLocal) return;
    // The yaw of the character object itself (a carried character's is its carrier's), not the body's.
    RoomClient::SendEvent(NEW_PLAYER_SEND_DATA, NewPlayerData(c->ViewId(), GetTransform().EulerAngles().y),
                          ToPlayer(player.ActorNumber), true);
}

void PlayerCharacterRotationSystem::OnEventReceived(uint8_t code, const WireValue& content, int sender) {
    if (code != NEW_PLAYER_SEND_DATA) return;
    NetworkView* view = view_.Get();
    if (!view) return;
    const WireArray* data = content.Get<WireArray>();
    // The content comes from another client, so its type and length are tested before the first
    // element is read.
    const int32_t* viewId = data && !data->empty() ? (*data)[0].Get<int32_t>() : nullptr;
    if (!viewId) {
        Log::Debug("PlayerCharacterRotationSystem::OnEvent - dropped event 19 from actor {}: it names no view", sender);
        return;
    }
    // Every character's component gets the event, so those it does not name leave quietly here.
    // Checking the yaw afterwards keeps malformed content from being logged once per character.
    if (*viewId != view->ViewId()) return;
    // A view id was found, so data cannot be null here.
    const float* yaw = data->size() == 2 ? (*data)[1].Get<float>() : nullptr;
    if (!yaw || !std::isfinite(*yaw)) {
        Log::Warning("PlayerCharacterRotationSystem::OnEvent - dropped event 19 for view {} from actor {}: malformed content",
                     *viewId, sender);
        return;
    }
    // Every client sends it for every character it holds; only the owner's word is the heading.
    if (sender != view->ControllerActor()) {
        Log::Debug("PlayerCharacterRotationSystem::OnEvent - dropped event 19 for view {} from actor {}: not its owner",
                     *viewId, sender);
        return;
    }
    // Kept for NetworkBodyRotation(); the body's transform is not turned here. A yaw of 90 becomes
    // a quarter turn about the vertical axis.
    networkBodyRotation_ = Math::AngleAxis(*yaw, Math::Up);
}
