/*
 * Streams a character's position, movement, angles and gait from its owner and makes the copies
 * follow. StreamState leads to Write on the sending side and to Receive on the other; both use the
 * same network fields, as the values to send or as the targets to reach. Receive only sets
 * targets, apart from the measured gaps, and OnFrame and OnPhysicsStep then close in on them
 * between updates. The two mode flags decide which of these steps moves the position, while
 * turning is done per frame in either mode.
 */
#include "character/CharacterNetworkView.h"

#include <cmath>
#include <string>

#include "character/Character.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/physics/RigidBody.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"

namespace {
bool Sound(float value) { return std::isfinite(value) && std::fabs(value) <= CharacterNetworkView::MAX_STREAM_VALUE; }
bool Sound(const Vector3& v) { return Sound(v.x) && Sound(v.y) && Sound(v.z); }
bool Sound(const Vector2& v) { return Sound(v.x) && Sound(v.y); }

Vector2 Normalized(const Vector2& v) {
    // A standing character has a movement of zero length; dividing by it would put NaN into the
    // animation direction.
    float length = glm::length(v);
    return length > 1e-6f ? v / length : Vector2(0);
}
}  // namespace

void CharacterNetworkView::OnCreate() {
    character = Get<Character>();
    characterTransform = &GetTransform();
    characterRigBody = Get<RigidBody>();
    view_ = Get<NetworkView>();
    if (NetworkView* view = view_.Get()) view->Observe(this);
}

void CharacterNetworkView::OnBegin() {
    // Takes the starting place as the first target, so a copy that has received nothing yet stays
    // put instead of heading for the origin.
    ReadTransform();
    storedPosition = networkPosition;
}

bool CharacterNetworkView::FollowsOwner() const {
    NetworkView* view = view_.Get();
    Character* c = character.Get();
    // A character without a view, or one being carried, is left alone, so nothing here competes
    // with whatever moves it.
    return view && !view->IsMine() && c && !c->IsDelivery;
}

// ---- the owner's side

void CharacterNetworkView::ReadRotation() {
    Character* c = character.Get();
    ICharacterRotationSystem* rotation = c ? c->RotationSystem.Get() : nullptr;
    if (!rotation) return;
    if (Transform* body = rotation->BodyTransform()) {
        // The yaw is read in world space but the spine's pitch below relative to its parent, so
        // the body's turn does not enter the pitch.
        networkRotation.x = body->EulerAngles().y;
        networkBodyRotation = body->Rotation();
    }
    if (Transform* spine = rotation->SpineTransform()) {
        networkRotation.y = spine->LocalEulerAngles().x;
        networkSpineRotation = spine->LocalRotation();
    }
}

void CharacterNetworkView::ReadTransform() {
    networkPosition = characterTransform->LocalPosition();
    networkMovement = networkPosition - storedPosition;
    // Moving the stored position along on every call makes the movement the displacement since the
    // previous call: from x = 10 to x = 10.5 gives 0.5.
    storedPosition = networkPosition;
}

void CharacterNetworkView::Write(ViewStream& stream) {
    ReadRotation();
    Character* c = character.Get();
    // A carried character sends its last position, movement and status again.
    if (c && !c->IsDelivery) {
        bool read = false;
        if (isRigBody && characterRigBody) {
            networkPosition = characterRigBody->Position();
            networkMovement = characterRigBody->Velocity();
            storedPosition = networkPosition;
            read = true;
        }
        if (isTransform) {
            ReadTransform();
            read = true;
        }
        if (read) {
            ICharacterMovementSystem* movement = c->MovementSystem.Get();
            // Running is asked first, so a character that reports both running and moving is sent
            // as running.
            networkMovementStatus = !movement              ? STATUS_IDLE
                                    : movement->IsRunning() ? STATUS_RUNNING
                                    : movement->IsMoving()  ? STATUS_WALKING
                                                            : STATUS_IDLE;
        }
    }
    // Receive reads these four values in the same order and types; a change here must be made
    // there too.
    stream.Write(networkPosition);
    stream.Write(networkMovement);
    stream.Write(networkRotation);
    stream.Write(networkMovementStatus);
}

void CharacterNetworkView::StreamState(ViewStream& stream, const CallInfo& info) {
    if (stream.IsWriting())
        Write(stream);
    else
        Receive(stream, info);
}

// ---- the copies' side

double CharacterNetworkView::TravelTime(const CallInfo& info) {
    double lag = RoomClient::ServerTime() - info.SentServerTime;
    bool sound = std::isfinite(lag) && lag >= 0 && lag <= MAX_TRAVEL_TIME;
    // A lag of 0.08 s is kept, 3 s becomes 1 s, and a negative or non-finite lag becomes 0, which
    // switches extrapolation off for that update.
    double taken = sound ? lag : std::isfinite(lag) && lag > MAX_TRAVEL_TIME ? MAX_TRAVEL_TIME : 0;
    if (!sound && !oddTravelTimes_)
        Log::Warning("CharacterNetworkView::Receive - view {} from actor {}: a travel time of {:.3f} s is taken as {} s", info.ViewId,
                     info.SenderActor, lag, taken);
    // One sound travel time resets the flag, so the next odd run is logged again.
    oddTravelTimes_ = !sound;
    return taken;
}

void CharacterNetworkView::Receive(ViewStream& stream, const CallInfo& info) {
    Vector3 position, movement;
    Vector2 rotation;
    uint8_t status = 0;
    // Reading into locals means that an update cut short leaves the previous targets whole.
    if (!(stream.Read(position) && stream.Read(movement) && stream.Read(rotation) && stream.Read(status))) return;
    // A copy never extrapolates from values that are not numbers or are far outside any map.
    if (!Sound(position) || !Sound(movement) || !Sound(rotation) || status > STATUS_RUNNING) {
        Log::Warning("CharacterNetworkView::Receive - dropped a stream update of view {} from actor {}: position ({}, {}, {}), "
                     "movement ({}, {}, {}), angles ({}, {}), status {}",
                     info.ViewId, info.SenderActor, position.x, position.y, position.z, movement.x, movement.y, movement.z,
                     rotation.x, rotation.y, static_cast<int>(status));
        return;
    }
    // A travel time of 0.1 s gives a factor of 0.12, so a character moving at 5 m/s is placed 0.6
    // m ahead of its streamed position.
    float factor = static_cast<float>(TRAVEL_FACTOR * TravelTime(info));

    Character* c = character.Get();
    ICharacterRotationSystem* rotationSystem = c ? c->RotationSystem.Get() : nullptr;
    Transform* body = rotationSystem ? rotationSystem->BodyTransform() : nullptr;
    Transform* spine = rotationSystem ? rotationSystem->SpineTransform() : nullptr;
    // Without a body transform the character's own axes serve to split the movement into right and
    // forward.
    Transform& frame = body ? *body : *characterTransform;
    networkMovement = movement;
    // With the body facing along +x, a movement of (3, 0, 0) has 0 to the right and 3 forward,
    // which normalises to (0, 1): straight ahead, whatever the world direction.
    animationMovement = Normalized(Vector2(glm::dot(movement, frame.Right()), glm::dot(movement, frame.Forward())));
    networkPosition = position + factor * movement;
    Vector3 current = isRigBody && characterRigBody ? characterRigBody->Position() : characterTransform->LocalPosition();
    distance = Math::Distance(current, networkPosition);

    networkRotation = rotation;
    networkBodyRotation = Math::AngleAxis(rotation.x, Math::Up);
    networkSpineRotation = Math::AngleAxis(rotation.y, Math::Right);
    // The gaps are measured once per update and stay fixed until the next, which gives
    // TurnTowardsReceived a constant step; they start at 0, so nothing turns before the first
    // update.
    angleBody = body ? Math::Angle(body->LocalRotation(), networkBodyRotation) : 0;
    angleSpine = spine ? Math::Angle(spine->LocalRotation(), networkSpineRotation) : 0;
    networkMovementStatus = status;
}

void CharacterNetworkView::ReplayMovement() {
    Character* c = character.Get();
    ICharacterMovementSystem* movement = c ? c->MovementSystem.Get() : nullptr;
    if (!movement) return;
    // Both calls are made on each pass, also with false, so that a change to idle stops walking as
    // well as running. While running, Move gets false but still receives the direction.
    movement->Move(networkMovementStatus == STATUS_WALKING, animationMovement);
    movement->Run(networkMovementStatus == STATUS_RUNNING);
}

bool CharacterNetworkView::SnapWhenFar(const Vector3& current) {
    // A gap of 2.9 m is left to gliding, while exactly 3 m already jumps.
    if (Math::Distance(current, networkPosition) < SNAP_DISTANCE) return false;
    // The character's object is a root, so its local position is its world position (and the rigid body's).
    characterTransform->SetLocalPosition(networkPosition);
    storedPosition = networkPosition;
    distance = 0;
    return true;
}

void CharacterNetworkView::FollowTransform() {
    Vector3 current = characterTransform->LocalPosition();
    // Closes a fifth of the remaining gap per frame: 1 m shrinks to 0.8 m, then 0.64 m, so the
    // copy slows as it nears the target.
    if (!SnapWhenFar(current)) characterTransform->SetLocalPosition(current + (networkPosition - current) * FRAME_SHARE);
}

void CharacterNetworkView::FollowRigidBody() {
    RigidBody* rigidBody = characterRigBody.Get();
    if (!rigidBody) return;
    Vector3 current = rigidBody->Position();
    // Goes through the body's MovePosition rather than the transform; each physics step leaves
    // three quarters of the gap, so 1 m becomes 0.75 m, then about 0.56 m.
    if (!SnapWhenFar(current)) rigidBody->MovePosition(current + (networkPosition - current) * PHYSICS_STEP_SHARE);
}

void CharacterNetworkView::TurnTowardsReceived() {
    Character* c = character.Get();
    ICharacterRotationSystem* rotation = c ? c->RotationSystem.Get() : nullptr;
    if (!rotation) return;
    // At a serialisation rate of 10, a gap of 30 degrees is turned in steps of 3 degrees per
    // frame, so it takes ten frames however long those frames last.
    float rate = static_cast<float>(RoomClient::SerializationRate());
    if (Transform* body = rotation->BodyTransform())
        body->SetRotation(Math::RotateTowards(body->Rotation(), networkBodyRotation, angleBody / rate));
    if (Transform* spine = rotation->SpineTransform())
        spine->SetLocalRotation(Math::RotateTowards(spine->LocalRotation(), networkSpineRotation, angleSpine / rate));
}

void CharacterNetworkView::OnFrame() {
    if (!FollowsOwner()) return;
    // In rigid-body mode alone the position is left to OnPhysicsStep, and a frame only turns body
    // and spine.
    if (isTransform) {
        FollowTransform();
        ReplayMovement();
    }
    TurnTowardsReceived();
}

void CharacterNetworkView::OnPhysicsStep() {
    if (!FollowsOwner() || !isRigBody) return;
    FollowRigidBody();
    ReplayMovement();
}
