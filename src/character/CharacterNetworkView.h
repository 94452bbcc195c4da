#pragma once

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/rooms/StreamObserver.h"

class Character;
class NetworkView;
class RigidBody;
class Transform;

// Keeps the copies of a character on other clients in step with its owner.
// At each serialisation tick the owner streams the position, the movement,
// the body's yaw and the spine's pitch and whether it walks or runs; a copy
// extrapolates the position over the message's travel time, glides towards
// it (or snaps when far off), turns body and spine towards the received
// angles over as many frames as the serialisation rate, and replays walking
// and running into its movement system so that animation and footsteps follow.
class CharacterNetworkView : public Component, public StreamObserver {
public:
    // Positions are taken from and applied to the rigid body, in physics steps.
    bool isRigBody = true;
    // Positions are taken from and applied to the transform, in frames.
    bool isTransform = false;

    Ref<Character> character;
    Transform* characterTransform = nullptr;
    Ref<RigidBody> characterRigBody;
    // Copy to extrapolated position at the last receipt; 0 after a snap.
    float distance = 0;
    // Degrees between the current and the received rotations at the last receipt.
    float angleBody = 0;
    float angleSpine = 0;
    Vector3 networkPosition{0};
    Vector3 storedPosition{0};
    Vector3 networkMovement{0};
    // The received movement in the body's frame (x right, y forward), normalised.
    Vector2 animationMovement{0};
    // x body yaw, y spine pitch, degrees.
    Vector2 networkRotation{0};
    Quaternion networkBodyRotation = Math::Identity();
    Quaternion networkSpineRotation = Math::Identity();
    // 0 idle, 1 walking, 2 running.
    uint8_t networkMovementStatus = 0;

    static constexpr uint8_t STATUS_IDLE = 0;
    static constexpr uint8_t STATUS_WALKING = 1;
    static constexpr uint8_t STATUS_RUNNING = 2;
    // A copy further than this from the extrapolated position jumps there (m).
    static constexpr float SNAP_DISTANCE = 3;
    // Share of the gap a copy closes each frame, or each physics step in rigid-body mode.
    static constexpr float FRAME_SHARE = 0.2f;
    static constexpr float PHYSICS_STEP_SHARE = 0.25f;
    // The position is extrapolated over this many times the travel time.
    static constexpr float TRAVEL_FACTOR = 1.2f;
    // Longer travel times are taken as this (s): a stale clock must not throw a copy far ahead.
    static constexpr double MAX_TRAVEL_TIME = 1.0;
    // Streamed values beyond this are refused (m, m/s, degrees).
    static constexpr float MAX_STREAM_VALUE = 100000;

    void StreamState(ViewStream& stream, const CallInfo& info) override;

private:
    void OnCreate() override;
    void OnBegin() override;
    void OnFrame() override;
    void OnPhysicsStep() override;

    // Another client owns the character and it is not carried.
    bool FollowsOwner() const;
    void ReadRotation();
    void ReadTransform();
    void Write(ViewStream& stream);
    void Receive(ViewStream& stream, const CallInfo& info);
    double TravelTime(const CallInfo& info);
    // Puts the copy at the received position when it is too far off to glide there; false otherwise.
    bool SnapWhenFar(const Vector3& current);
    void FollowTransform();
    void FollowRigidBody();
    void ReplayMovement();
    void TurnTowardsReceived();

    Ref<NetworkView> view_;
    // A run of odd travel times (a skewed clock) is logged once, at its start.
    bool oddTravelTimes_ = false;
};
