/*
 * Keeps a car's health, explosion, seats and motor in step with the room. A change of health
 * enters through ChangeHealth or through its network handler; both clamp it and pass it to
 * SetHealth, and on the owner a result of zero leads to Explode. Explode runs Blow locally and
 * then sends the call that makes the other copies run Blow too. IsLive is the gate they share:
 * once it is false, further damage and explosions are ignored. Seat events from Character fill the
 * seats and start the motor, or begin the countdown that stops it. OnPhysicsStep watches for a
 * change of owner.
 */
#include "vehicles/VehicleCar.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/RigidBody.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"

PerClient<Event<VehicleCar*, int>> VehicleCar::EventChangeHealth;
PerClient<Event<VehicleCar*, int>> VehicleCar::EventExplode;

namespace {
// A character without a network view counts as owned here, so the blast also hurts characters that
// are not networked.
bool OwnedHere(const Character& character) {
    const NetworkView* view = character.Get<NetworkView>();
    return !view || view->IsMine();
}
}  // namespace

bool VehicleCar::OwnsCar() const { return !view_ || view_->IsMine(); }

void VehicleCar::OnCreate() {
    view_ = Get<NetworkView>();
    rigidBody_ = Get<RigidBody>();
    MovementSystem.Find(Owner());
    SlotsStatus = {true, true, true, true};
    if (NetworkView* view = view_.Get()) {
        view->Register(CHANGE_HEALTH_CALL, this, &VehicleCar::OnChangeHealthNetwork);
        view->Register(EXPLODE_CALL, this, &VehicleCar::OnExplodeNetwork);
    }
    subscriptions_ += Character::EventEnterVehicle->Subscribe(
        [this](Character* character, VehicleCar* car, int seat) { OnEnterVehicle(character, car, seat); });
    subscriptions_ += Character::EventLeaveVehicle->Subscribe(
        [this](Character* character, VehicleCar* car, int seat) { OnLeaveVehicle(character, car, seat); });
}

void VehicleCar::OnBegin() {
    TakeHealthMaximum();
    if (OwnsCar() && rigidBody_) rigidBody_->Interpolation = RigidBodyInterpolation::Extrapolate;
}

// The subscribed lambdas hold a raw `this`, so they must go with the car; otherwise a later seat
// event would call into a destroyed object.
void VehicleCar::OnDestruction() { subscriptions_.Clear(); }

void VehicleCar::TakeHealthMaximum() {
    // Runs once. If a hit of 30 comes before OnBegin, the health is filled to 100 and drops to 70,
    // and OnBegin must not fill it again.
    if (healthTaken_) return;
    healthTaken_ = true;
    // A non-finite or negative template value becomes 0, because std::clamp needs an upper bound
    // that is not below its lower bound of 0.
    HealthMaximum = std::isfinite(healthMaximum) ? std::max(healthMaximum, 0.0f) : 0.0f;
    HealthCurrent = HealthMaximum;
}

void VehicleCar::OnPhysicsStep() {
    bool owns = OwnsCar();
    // Everything below runs only at a change of owner. IsMine starts false, so a car owned from
    // the start passes here once as well.
    if (owns == IsMine) return;
    // The owner draws the car ahead of its last step; a copy shows the step's pose.
    if (rigidBody_) rigidBody_->Interpolation = owns ? RigidBodyInterpolation::Extrapolate : RigidBodyInterpolation::None;
    ClearInput();
    IsMine = owns;
    // The old owner's explosion may have come after the hand-over and been dropped: the new owner decides it.
    if (owns && IsLive && healthTaken_ && HealthCurrent <= 0) Explode(lastAttacker_);
}

void VehicleCar::ClearInput() {
    if (MovementSystem) MovementSystem->SetInput(Vector2(0, 0));
}

// The attacker is kept so that a new owner can still name it when it has to decide the explosion
// after a hand-over. Listeners run inside this call and may act on the car, which is why the
// callers test IsLive again afterwards.
void VehicleCar::SetHealth(float health, int attackerId) {
    HealthCurrent = health;
    lastAttacker_ = attackerId;
    EventChangeHealth->Raise(this, attackerId);
}

void VehicleCar::ChangeHealth(float value, int characterPhViewID) {
    // NaN would pass through std::clamp unchanged, and then no test for zero health would ever be
    // true.
    if (!std::isfinite(value)) {
        Log::Warning("VehicleCar::ChangeHealth - refused a non-finite value {}", value);
        return;
    }
    TakeHealthMaximum();
    if (!IsLive) return;
    // With 30 of 100 left, -50 gives 0 and +90 gives 100.
    SetHealth(std::clamp(HealthCurrent + value, 0.0f, HealthMaximum), characterPhViewID);
    // The result is sent, not the difference, and it goes out before the explosion: a copy that
    // has blown up ignores health.
    if (RoomClient::InRoom() && view_) view_->Call(CHANGE_HEALTH_CALL, ToOthers, HealthCurrent, characterPhViewID);
    if (IsLive && OwnsCar() && HealthCurrent <= 0) Explode(characterPhViewID);
}

void VehicleCar::OnChangeHealthNetwork(const CallInfo& info, float currentHealth, int characterPhViewID) {
    TakeHealthMaximum();
    if (!IsLive) return;
    // A copy takes only the owner's word: a value from another client may be older than what the
    // owner made of it, and the owner answers every change it takes with its own.
    if (!info.SentByOwner && !OwnsCar()) return;
    SetHealth(std::clamp(currentHealth, 0.0f, HealthMaximum), characterPhViewID);
    if (!OwnsCar()) return;
    // Only another client's value is answered. The answer itself comes from the owner, so it is
    // not answered in turn and the exchange ends.
    if (!info.SentByOwner && RoomClient::InRoom() && view_)
        view_->Call(CHANGE_HEALTH_CALL, ToOthers, HealthCurrent, characterPhViewID);
    if (IsLive && HealthCurrent <= 0) Explode(characterPhViewID);
}

// The ownership test comes first, so a client that does not own the car gets the exception even
// when the car has already exploded.
void VehicleCar::Explode(int characterPhViewID) {
    if (!OwnsCar()) throw std::logic_error("This client does not own this object");
    if (!IsLive) return;
    Blow(characterPhViewID);
    if (RoomClient::IsConnected() && RoomClient::InRoom() && view_) view_->Call(EXPLODE_CALL, ToOthers, characterPhViewID);
}

void VehicleCar::OnExplodeNetwork(const CallInfo& info, int characterPhViewID) {
    // Only the owner decides an explosion (the server's stamp says who sent it).
    if (!info.SentByOwner) {
        Log::Warning("VehicleCar::OnExplodeNetwork - dropped for view {}: actor {} does not own the car", info.ViewId,
                     info.SenderActor);
        return;
    }
    if (!IsLive) return;
    Blow(characterPhViewID);
}

// Listeners of EventExplode run last: they find IsLive false, the seats closed and the damage
// dealt.
void VehicleCar::Blow(int attackerId) {
    SlotsStatus = {false, false, false, false};
    BlastDamage(attackerId);
    IsLive = false;
    EventExplode->Raise(this, attackerId);
}

// `done` has room for one entry per call: two seats and at most 30 colliders.
void VehicleCar::DamageOnce(Character* character, float damage, int attackerId,
                            std::array<Character*, BLAST_COLLIDERS + 2>& done, size_t& doneCount) {
    if (!character || !OwnedHere(*character)) return;
    auto end = done.begin() + static_cast<std::ptrdiff_t>(doneCount);
    if (std::find(done.begin(), end, character) != end) return;
    done[doneCount++] = character;
    character->ChangeHealth(-damage, attackerId, Character::DamageType::Weapon);
}

void VehicleCar::BlastDamage(int attackerId) {
    // Each client damages the characters it owns, so every character is damaged once, by its owner.
    std::array<Character*, BLAST_COLLIDERS + 2> done{};
    size_t doneCount = 0;
    // The seats go first, so a seated character takes the fixed 200 and the sphere below cannot
    // hurt it a second time.
    DamageOnce(Passager.Get(), SEAT_BLAST_DAMAGE, attackerId, done, doneCount);
    DamageOnce(Driver.Get(), SEAT_BLAST_DAMAGE, attackerId, done, doneCount);

    Vector3 centre = GetTransform().Position();
    std::array<Ref<Collider>, BLAST_COLLIDERS> found;
    int count = Physics::OverlapSphere(centre, BLAST_RADIUS, found, LIVE_CHARACTER_MASK);
    for (int i = 0; i < count; ++i) {
        Collider* collider = found[static_cast<size_t>(i)].Get();
        if (!collider) continue;
        Character* character = collider->Owner().Get<Character>();
        if (!character || !OwnedHere(*character)) continue;
        Vector3 offset = collider->Owner().GetTransform().Position() - centre;
        // Distance is measured to the object's position, not to the collider's surface. At 5
        // metres the square is 25 and the damage 220 * 0.75 = 165.
        float squared = glm::dot(offset, offset);
        // A collider that reaches into the sphere from far away is hurt by nothing, never healed.
        float damage = BLAST_DAMAGE * std::max(0.0f, 1 - squared / BLAST_FALLOFF);
        // Skipped before DamageOnce, so that a harmless collider does not mark its character as
        // done.
        if (!(damage > 0)) continue;
        size_t before = doneCount;
        DamageOnce(character, damage, attackerId, done, doneCount);
        if (doneCount != before) Log::Info("VehicleCar::Explode - damage {} ({})", damage, std::sqrt(squared));
    }
}

Vector3 VehicleCar::GetEnterPosition() const {
    const SceneObject* point = CharacterPosition.Get();
    if (!point) return Vector3(0);
    if (point->GetTransform().Parent() == &GetTransform()) return point->GetTransform().LocalPosition();
    return GetTransform().InverseTransformPoint(point->GetTransform().Position());
}

// Slot 0 tries the left point first and the other slots the right one; an unset point is passed
// over.
Vector3 VehicleCar::GetLeavePosition(int vehicleSlot) const {
    const LeaveSphere& first = vehicleSlot == 0 ? LeaveLeftPosition : LeaveRightPosition;
    const LeaveSphere& second = vehicleSlot == 0 ? LeaveRightPosition : LeaveLeftPosition;
    for (const LeaveSphere* sphere : {&first, &second}) {
        const SceneObject* point = sphere->Point.Get();
        if (!point) continue;
        Vector3 at = point->GetTransform().Position();
        if (!Physics::AnyInSphere(at, sphere->Radius, RAYCAST_MASK)) return at;
    }
    return GetTransform().Position() + Math::Up * BLOCKED_LEAVE_HEIGHT;
}

// An event about another car is normal and gets no warning. The range test protects the index into
// SlotsStatus.
bool VehicleCar::IsSeatOfThisCar(const char* what, const Character* character, const VehicleCar* car, int seat) const {
    if (car != this || !character) return false;
    if (seat >= 0 && seat < SEAT_COUNT) return true;
    Log::Warning("VehicleCar::{} - {} named seat {}, which the car does not have", what, character->Name, seat);
    return false;
}

void VehicleCar::OnEnterVehicle(Character* character, VehicleCar* car, int seat) {
    if (!IsSeatOfThisCar("OnEnterVehicle", character, car, seat)) return;
    SlotsStatus[static_cast<size_t>(seat)] = false;
    if (seat != 0) {
        Passager = character;
        return;
    }
    Driver = character;
    // A driver who returns during the countdown finds the motor still running, so it is not
    // started twice.
    if (MovementSystem && !MovementSystem->IsLaunched()) MovementSystem->StartMotor();
}

void VehicleCar::OnLeaveVehicle(Character* character, VehicleCar* car, int seat) {
    if (!IsSeatOfThisCar("OnLeaveVehicle", character, car, seat)) return;
    SlotsStatus[static_cast<size_t>(seat)] = true;
    if (seat != 0) {
        Passager.Reset();
        return;
    }
    Driver.Reset();
    // Without this the last input would keep driving the empty car until the motor stops. Driver
    // is already reset, because the countdown ends as soon as it sees one.
    ClearInput();
    StartMotorStopTimer();
}

void VehicleCar::StartMotorStopTimer() {
    // An earlier timer would stop the motor of a driver who came back and left again since.
    StopRoutine(stopTimer_);
    stopTimer_ = StartRoutine(MotorStopTimer(Time::GameTime() + MOTOR_STOP_DELAY));
}

Routine VehicleCar::MotorStopTimer(double end) {
    while (true) {
        // The time comes first: a driver who sits in at the very step the time runs out finds the motor stopped.
        if (Time::GameTime() >= end) {
            if (MovementSystem) MovementSystem->StopMotor();
            co_return;
        }
        if (Driver) co_return;
        co_await NextPhysicsStep{};
    }
}
