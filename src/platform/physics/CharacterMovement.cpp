#include "platform/physics/CharacterMovement.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace {
constexpr int SLIDE_ITERATIONS = 4;
constexpr float GROUNDED_GAP = CharacterMovement::SKIN * 2.5f;
constexpr float MAX_PUSH = 0.5f;
constexpr int FREE_EVERY = 10;

struct Capsule {
    Vector3 Bottom, Top;
    float Radius;
};

Capsule CapsuleAt(const Vector3& position, const Transform& t, const CapsuleCollider& c) {
    float radius = c.ScaledRadius();
    float half = c.ScaledHeight() * 0.5f - radius;
    Vector3 center = position + t.Rotation() * (c.Center() * t.LossyScale());
    return {center - Math::Up * half, center + Math::Up * half, radius};
}

Vector3 ClampLength(const Vector3& v, float limit) {
    float length = glm::length(v);
    return length > limit ? v * (limit / length) : v;
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

void CharacterMovement::OnCreate() {
    body_ = Get<RigidBody>();
    for (CapsuleCollider* c : Owner().GetAll<CapsuleCollider>())
        if (!c->IsTrigger()) {
            capsule_ = c;
            break;
        }
    detection_ = Get<GroundDetection>();
    if (!detection_) detection_ = Owner().Add<GroundDetection>();
}

void CharacterMovement::OnActivate() {
    if (RigidBody* body = body_.Get()) body->SetDriven(true);
}

void CharacterMovement::OnDeactivate() {
    if (RigidBody* body = body_.Get()) body->SetDriven(false);
    isGrounded_ = false;
}

const GroundHit& CharacterMovement::Ground() const {
    static const GroundHit NONE;
    GroundDetection* d = detection_.Get();
    return d ? d->Ground() : NONE;
}

void CharacterMovement::SetVelocity(const Vector3& velocity) {
    if (Finite(velocity)) velocity_ = velocity;
}

void CharacterMovement::ApplyJump(float upwardSpeed) {
    if (std::isfinite(upwardSpeed) && upwardSpeed > 0) pendingJump_ = upwardSpeed;
}

bool CharacterMovement::Resolve() {
    if (!body_) {
        body_ = Get<RigidBody>();
        if (body_ && IsActivated()) body_->SetDriven(true);
    }
    if (!capsule_)
        for (CapsuleCollider* c : Owner().GetAll<CapsuleCollider>())
            if (!c->IsTrigger()) capsule_ = c;
    if (!detection_) detection_ = Get<GroundDetection>();
    if (body_ && capsule_ && detection_ && capsule_->Direction() == 1) return true;
    if (!warned_) {
        Log::Error("CharacterMovement::Move - {} needs a RigidBody, an upright solid CapsuleCollider and a GroundDetection",
                   Owner().Name());
        warned_ = true;
    }
    return false;
}

Vector3 CharacterMovement::Slide(Vector3 position, Vector3 delta, bool walking) {
    PhysicsWorld& world = PhysicsWorld::Current();
    PhysicsWorld::Filter filter;
    filter.LayerMask = world.CollisionMask(Owner().Layer());
    filter.TriggerRule = Triggers::Ignore;
    filter.IgnoreBody = body_.Get();
    filter.OnlyFacing = true;
    float slopeLimit = std::clamp(SlopeLimit, 0.0f, 89.0f);
    for (int i = 0; i < SLIDE_ITERATIONS; ++i) {
        float length = glm::length(delta);
        if (length < 1e-6f) break;
        Vector3 direction = delta / length;
        Capsule c = CapsuleAt(position, GetTransform(), *capsule_);
        Hit hit;
        if (!world.CastCapsule(c.Bottom, c.Top, c.Radius, direction, length + SKIN, filter, &hit)) {
            position += delta;
            break;
        }
        float travel = std::clamp(hit.Distance - SKIN, 0.0f, length);
        if (hit.Distance < SKIN * 0.5f) pressed_ = true;
        position += direction * travel;
        Vector3 rest = direction * (length - travel);
        Vector3 normal = hit.Normal;
        float angle = Math::Angle(normal, Math::Up);
        if (walking && angle > slopeLimit) {
            // A sweep that grazes the edge between two triangles reports the
            // edge's normal; a ray towards the contact finds the face itself.
            Capsule now = CapsuleAt(position, GetTransform(), *capsule_);
            Hit face;
            if (world.CastRay(now.Bottom, -normal, now.Radius + 0.1f, filter, &face)) {
                float faceAngle = Math::Angle(face.Normal, Math::Up);
                if (faceAngle <= slopeLimit) {
                    normal = face.Normal;
                    angle = faceAngle;
                    if (glm::dot(direction, normal) > -1e-3f) {
                        // Moving along the face: step off it a little and go on.
                        position += normal * SKIN;
                        delta = rest;
                        continue;
                    }
                }
            }
        }
        // Too steep to walk up: it stops the move like a wall, unless falling onto it.
        if (angle > slopeLimit && normal.y > -0.1f && (walking || rest.y >= 0)) {
            Vector3 flat(normal.x, 0, normal.z);
            if (glm::length(flat) > 1e-4f) normal = glm::normalize(flat);
        }
        float restInto = glm::dot(rest, normal);
        if (restInto < 0) rest -= normal * restInto;
        // Walking over ground (its edges included) keeps the walking speed.
        float velocityInto = glm::dot(velocity_, normal);
        if (velocityInto < 0 && !(walking && angle <= slopeLimit)) velocity_ -= normal * velocityInto;
        delta = rest;
    }
    return position;
}

bool CharacterMovement::Supports(const GroundHit& ground, const Vector3& position, float slopeLimit) const {
    if (ground.IsValidGround && ground.Angle <= slopeLimit) return true;
    if (!ground.IsOnGround) return false;
    // The sweep meets a step's edge at a steep angle; the ray finds what is underfoot.
    PhysicsWorld& world = PhysicsWorld::Current();
    PhysicsWorld::Filter filter;
    filter.LayerMask = detection_->GroundMask & world.CollisionMask(Owner().Layer());
    filter.TriggerRule = Triggers::Ignore;
    filter.IgnoreBody = body_.Get();
    Capsule c = CapsuleAt(position, GetTransform(), *capsule_);
    Hit below;
    return world.CastRay(c.Bottom, -Math::Up, c.Radius + SnapDistance + SKIN, filter, &below) &&
           Math::Angle(below.Normal, Math::Up) <= slopeLimit;
}

void CharacterMovement::Move(Vector3 desiredVelocity, float acceleration, float deceleration, float airControl) {
    if (!Resolve()) return;
    if (!Finite(desiredVelocity) || !std::isfinite(acceleration) || !std::isfinite(deceleration) ||
        !std::isfinite(airControl)) {
        Log::Warning("CharacterMovement::Move - {} refused a move that is not finite", Owner().Name());
        desiredVelocity = Vector3(0);
        acceleration = deceleration = airControl = 0;
    }
    if (!std::isfinite(GravityScale)) {
        Log::Warning("CharacterMovement::Move - {} refused GravityScale {}, keeps {}", Owner().Name(), GravityScale,
                     goodGravityScale_);
        GravityScale = goodGravityScale_;
    }
    goodGravityScale_ = GravityScale;
    PhysicsWorld& world = PhysicsWorld::Current();
    Transform& t = GetTransform();
    float dt = Time::PhysicsStepLength();
    float slopeLimit = std::clamp(SlopeLimit, 0.0f, 89.0f);
    Vector3 position = t.Position();

    // Out of whatever it was pushed into.
    PhysicsWorld::Filter solid;
    solid.LayerMask = world.CollisionMask(Owner().Layer());
    solid.TriggerRule = Triggers::Ignore;
    solid.IgnoreBody = body_.Get();
    // Freeing the capsule is the costly test; it runs when something may have
    // pushed in: the body was moved from outside, the last move ended pressed
    // against something, or now and then.
    bool movedFromOutside = position != lastPosition_;
    bool pushed = std::exchange(body_->pushed_, false);
    if (movedFromOutside || pressed_ || pushed || ++stepsSinceFreed_ >= FREE_EVERY) {
        stepsSinceFreed_ = 0;
        Capsule start = CapsuleAt(position, t, *capsule_);
        // Deeper in static geometry than the capsule is thick, the way out may
        // well be through the floor; such an overlap is left to the sweeps,
        // which pass out of it. Bodies running into the character push it.
        Vector3 push = world.CapsuleDepenetration(start.Bottom, start.Top, start.Radius - SKIN * 0.25f, solid, start.Radius);
        position += ClampLength(push, MAX_PUSH);
        if (push != Vector3(0)) movedFromOutside = true;
    }
    pressed_ = false;

    wasGrounded_ = isGrounded_;
    // The ground found after the last move still holds when nothing moved the body since.
    GroundHit ground = movedFromOutside ? detection_->DetectGround(position, *capsule_, body_.Get()) : lastGround_;
    if (jumping_ && velocity_.y <= 0) jumping_ = false;
    bool walkable = movedFromOutside ? Supports(ground, position, slopeLimit) : lastSupported_;
    bool grounded = !jumping_ && walkable && ground.Distance <= GROUNDED_GAP;
    Vector3 groundNormal = ground.IsValidGround && ground.Angle <= slopeLimit ? ground.Normal : Math::Up;
    // A platform moved up since the last step lifts the character with it once
    // the move is done (the sweeps still see the platform where it was).
    float rise = 0;
    if (grounded && ground.HitCollider) {
        RigidBody* under = ground.HitCollider->AttachedRigidBody();
        if (under && under->BulletKinematic()) rise = std::clamp(under->Position().y - under->lastPosition_.y, 0.0f, MAX_PUSH);
    }

    Vector3 wanted(desiredVelocity.x, 0, desiredVelocity.z);
    Vector3 horizontal(velocity_.x, 0, velocity_.z);
    float rate = (glm::length(wanted) > 1e-6f ? acceleration : deceleration) * (grounded ? 1.0f : Math::Clamp01(airControl));
    horizontal = Math::MoveTowards(horizontal, wanted, std::max(rate, 0.0f) * dt);
    bool climbing = desiredVelocity.y > 1e-3f;
    float vertical = velocity_.y;
    if (pendingJump_ > 0 && grounded) {
        vertical = pendingJump_;
        grounded = false;
        jumping_ = true;
    } else if (climbing) {
        vertical = Math::MoveTowards(vertical, desiredVelocity.y, std::max(acceleration, 0.0f) * dt);
        grounded = false;
    } else if (grounded) {
        vertical = 0;
    } else {
        vertical += world.Gravity().y * GravityScale * dt;
    }
    pendingJump_ = 0;
    vertical = std::max(vertical, -std::fabs(MaxFallSpeed));
    velocity_ = horizontal + Math::Up * vertical;

    Vector3 delta = velocity_ * dt;
    if (grounded) {
        // Along the ground at the walking speed, up or down its slope, keeping the heading.
        Vector3 along = delta;
        if (groundNormal.y > 1e-3f) along.y = -(groundNormal.x * delta.x + groundNormal.z * delta.z) / groundNormal.y;
        float length = glm::length(along);
        delta = length > 1e-6f ? along * (glm::length(horizontal) * dt / length) : Vector3(0);
    }
    position = Slide(position, delta, grounded || climbing);

    lastGround_ = detection_->DetectGround(position, *capsule_, body_.Get());
    const GroundHit& after = lastGround_;
    bool walkableAfter = Supports(after, position, slopeLimit);
    if (grounded && walkableAfter && after.Distance <= SnapDistance) {
        // Walking keeps to the ground over bumps and down slopes.
        float down = after.Distance - SKIN * 0.5f;
        if (down > 0) {
            position.y -= down;
            lastGround_.Distance -= down;
        }
        isGrounded_ = true;
        velocity_.y = 0;
    } else if (!jumping_ && !climbing && walkableAfter && after.Distance <= GROUNDED_GAP && velocity_.y <= 0) {
        isGrounded_ = true;
        velocity_.y = 0;
    } else {
        isGrounded_ = false;
    }
    lastSupported_ = walkableAfter;
    if (isGrounded_) position.y += rise;
    t.SetPosition(position);
    lastPosition_ = t.Position();
}
