#pragma once

#include <array>
#include <cstddef>

#include "character/Character.h"
#include "character/SystemRef.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"
#include "platform/rooms/RemoteCall.h"
#include "vehicles/IVehicleCarMovementSystem.h"

class NetworkView;
class RigidBody;
class SceneObject;
struct CallInfo;

// The root of a drivable car, on every client of the room: four seats, the
// car's health and its single explosion with the blast it deals. Whichever
// client changes the health sends the result; the owner (the driver's
// client, else the master) answers a change from another client with its own
// value, which settles every copy, and alone decides the explosion. The blast
// runs on every client, each damaging only the characters it owns.
class VehicleCar : public Component {
public:
    static constexpr int SEAT_COUNT = 4;
    // A leave point: where a character may step out, free while no map geometry is within its radius.
    struct LeaveSphere {
        Ref<SceneObject> Point;
        float Radius = 0.5f;
    };

    // The sibling driving component, found at creation; absent until it is built.
    SystemRef<IVehicleCarMovementSystem> MovementSystem;
    // This client owned the car's network object at the last physics step.
    bool IsMine = false;
    Ref<Character> Driver;
    // The character that last took one of seats 1-3: one reference for the three passenger seats.
    Ref<Character> Passager;
    // Per seat (0 = the driver's), true while it is free.
    std::array<bool, SEAT_COUNT> SlotsStatus{true, true, true, true};
    float HealthMaximum = 100;
    float HealthCurrent = 100;
    bool IsLive = true;

    // Template fields, set by the template builder.
    float healthMaximum = 100;
    // Where every seated character sits; a child of the car.
    Ref<SceneObject> CharacterPosition;
    LeaveSphere LeaveLeftPosition;
    LeaveSphere LeaveRightPosition;
    // The map layer (10), which blocks a leave point.
    static constexpr int RAYCAST_MASK = 1024;

    // The blast: seated characters take SEAT_BLAST_DAMAGE; a character whose object lies d metres
    // from the car takes BLAST_DAMAGE * (1 - d^2 / BLAST_FALLOFF), never less than nothing.
    static constexpr float SEAT_BLAST_DAMAGE = 200;
    static constexpr float BLAST_RADIUS = 7;
    static constexpr float BLAST_DAMAGE = 220;
    static constexpr float BLAST_FALLOFF = 100;
    static constexpr size_t BLAST_COLLIDERS = 30;
    static constexpr int LIVE_CHARACTER_MASK = 0x8000;
    // Seconds a car stays running without a driver.
    static constexpr double MOTOR_STOP_DELAY = 10;
    // Where a character goes when both leave points are blocked: this high above the car.
    static constexpr float BLOCKED_LEAVE_HEIGHT = 4;

    bool IsSlotFree(int seat) const { return seat >= 0 && seat < SEAT_COUNT && SlotsStatus[static_cast<size_t>(seat)]; }

    // Adds `value` (negative = damage, positive = repair) on this copy; the attacker is a character's view id.
    void ChangeHealth(float value, int characterPhViewID);
    // Owner only (throws elsewhere): the car explodes here and on every other client.
    void Explode(int characterPhViewID);
    // The seat point relative to the car.
    Vector3 GetEnterPosition() const;
    // The world position where a character leaving `vehicleSlot` is put.
    Vector3 GetLeavePosition(int vehicleSlot) const;

    // (car, attacker view id)
    static PerClient<Event<VehicleCar*, int>> EventChangeHealth;
    static PerClient<Event<VehicleCar*, int>> EventExplode;

    // The health after a change (absolute) and the attacker; the explosion and its attacker.
    static constexpr RemoteCall<float, int> CHANGE_HEALTH_CALL{"ChangeHealthNetwork", {}, Character::ATTACKER_ID};
    static constexpr RemoteCall<int> EXPLODE_CALL{"ExplodeNetwork", Character::ATTACKER_ID};

private:
    void OnCreate() override;
    void OnBegin() override;
    void OnPhysicsStep() override;
    void OnDestruction() override;

    bool OwnsCar() const;
    // The health starts full at the first run, or at the first change when one comes earlier.
    void TakeHealthMaximum();
    void SetHealth(float health, int attackerId);
    // Steps of the explosion that every copy runs.
    void Blow(int attackerId);
    void BlastDamage(int attackerId);
    // Damages `character` once per blast, and only on the client that owns it.
    void DamageOnce(Character* character, float damage, int attackerId, std::array<Character*, BLAST_COLLIDERS + 2>& done,
                    size_t& doneCount);

    void OnChangeHealthNetwork(const CallInfo& info, float currentHealth, int characterPhViewID);
    void OnExplodeNetwork(const CallInfo& info, int characterPhViewID);
    // The seat callback lists are raised for every car: only a seat of this one counts.
    bool IsSeatOfThisCar(const char* what, const Character* character, const VehicleCar* car, int seat) const;
    void OnEnterVehicle(Character* character, VehicleCar* car, int seat);
    void OnLeaveVehicle(Character* character, VehicleCar* car, int seat);
    void StartMotorStopTimer();
    Routine MotorStopTimer(double end);
    void ClearInput();

    Ref<NetworkView> view_;
    Ref<RigidBody> rigidBody_;
    bool healthTaken_ = false;
    int lastAttacker_ = 0;
    RoutineId stopTimer_ = 0;
    Subscriptions subscriptions_;
};
