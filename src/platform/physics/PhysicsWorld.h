#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/physics/Hit.h"

class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btBroadphaseInterface;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btCollisionObject;
class btConvexShape;
class Collider;
class RigidBody;

enum class Triggers { AsWorld, Ignore, Hit };

// The physics of one client: a Bullet world with the colliders and rigid
// bodies of its scene, stepped once per physics step, after OnPhysicsStep.
// Query results are ordered by distance, ties by collider id, so that every
// run gives the same answers.
class PhysicsWorld {
public:
    static constexpr float MAX_QUERY_DISTANCE = 100000;
    // Points closer than this count as touching.
    static constexpr float CONTACT_OFFSET = 0.01f;

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world of the current client.
    static PhysicsWorld& Current();

    Vector3 Gravity() const { return gravity_; }
    void SetGravity(const Vector3& gravity);
    bool QueriesHitTriggers = true;

    // The layer collision matrix; every pair of layers touches until told otherwise.
    void SetLayersIgnored(int layer1, int layer2, bool ignore = true);
    bool LayersIgnored(int layer1, int layer2) const;
    // Mask of the layers that touch `layer`.
    int CollisionMask(int layer) const;

    // One step: transforms moved by code reach their bodies and colliders,
    // Bullet steps, dynamic bodies write their poses back, contacts are dispatched.
    void Step(float seconds);
    // Brings every collider and body to its transform now.
    void ApplyTransformMoves();

    struct Filter {
        int LayerMask = ~0;
        Triggers TriggerRule = Triggers::AsWorld;
        // Colliders of this body are skipped (the character controller's own).
        const RigidBody* IgnoreBody = nullptr;
        // Sweeps only: hits whose normal does not face the sweep are skipped.
        bool OnlyFacing = false;
    };

    bool CastRay(const Vector3& origin, const Vector3& direction, float maxDistance, const Filter& filter,
                 Hit* hit);
    std::vector<Hit> CastRayAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                const Filter& filter);
    // Closest hit of a moving sphere; colliders it starts inside are not reported.
    bool CastSphere(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                    const Filter& filter, Hit* hit);
    // Every collider the sphere touches on its way, once each; those it starts
    // inside come first, at distance 0 with point zero.
    std::vector<Hit> CastSphereAll(const Vector3& origin, float radius, const Vector3& direction,
                                   float maxDistance, const Filter& filter);
    // Closest hit of a moving capsule (segment point0-point1, radius).
    bool CastCapsule(const Vector3& point0, const Vector3& point1, float radius, const Vector3& direction,
                     float maxDistance, const Filter& filter, Hit* hit);
    // Colliders touching a sphere or a capsule, nearest first (distance from
    // the centre or point0 to the touching point).
    std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, const Filter& filter);
    std::vector<Collider*> OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                          const Filter& filter);
    // The push that moves a capsule out of everything it overlaps (zero when
    // free). Static colliders it is deeper in than `maxStaticDepth` are left out.
    Vector3 CapsuleDepenetration(const Vector3& point0, const Vector3& point1, float radius, const Filter& filter,
                                 float maxStaticDepth = MAX_QUERY_DISTANCE);

    size_t ColliderCount() const { return colliders_.size(); }
    size_t BodyCount() const { return bodies_.size(); }
    // Contact pairs (solid and trigger) touching after the last step.
    size_t ContactPairCount() const;
    btDiscreteDynamicsWorld& Bullet() { return *world_; }

private:
    friend class Collider;
    friend class RigidBody;
    struct PairFilter;
    struct LayerDispatcher;
    struct Pair;

    // A collider given `keepId` takes that id back (its shape or place was rebuilt).
    void AddCollider(Collider& collider, int keepId = 0);
    void RemoveCollider(Collider& collider);
    // Builds the collider again where it belongs now, keeping its id and so its contacts.
    void RebuildCollider(Collider& collider);
    void AddBody(RigidBody& body);
    void RemoveBody(RigidBody& body);
    void AttachToBody(Collider& collider, RigidBody& body);
    void BuildStandalone(Collider& collider);
    void DestroyStandalone(Collider& collider);
    // Wakes the sleeping bodies that touch the object's bounds (its support goes or moves).
    void WakeAround(const btCollisionObject& object);
    void BuildBody(RigidBody& body);
    void DestroyBody(RigidBody& body);
    void MarkDirty(RigidBody& body);
    void Flush();
    void SyncCollider(Collider& collider);
    void SyncBody(RigidBody& body);
    void FollowBody(RigidBody& body);
    void WriteBack();
    void DispatchContacts();
    void RefreshPairs(btCollisionObject& object);
    bool ShouldPair(const btCollisionObject& a, const btCollisionObject& b) const;
    // Whether any layer of the first set touches any of the second (bit sets).
    bool LayersTouch(uint32_t layers1, uint32_t layers2) const;
    void DropIgnoredPoints();
    bool HitsTriggers(const Filter& filter) const;
    std::vector<Collider*> Overlap(btConvexShape& shape, const Vector3& position, const Quaternion& rotation,
                                   const Vector3& from, const Filter& filter);
    void Sweep(btConvexShape& shape, const Vector3& origin, const Quaternion& rotation, const Vector3& direction,
               float maxDistance, const Filter& filter, bool all, std::vector<Hit>& out,
               const std::vector<int>& skipIds, bool skipTouchedTriangles = false);
    // How far along the ray a sphere of `radius` can still meet something: no further than the world's extent.
    float ReachInWorld(const Vector3& origin, const Vector3& unit, float radius, float maxDistance) const;

    std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> world_;
    std::unique_ptr<PairFilter> pairFilter_;

    Vector3 gravity_{0, -9.81f, 0};
    uint32_t layerMatrix_[32];
    int nextId_ = 1;
    std::vector<Collider*> colliders_;  // in the order they entered
    std::vector<RigidBody*> bodies_;
    std::vector<RigidBody*> dirtyBodies_;
    std::vector<Pair> pairs_;  // touching after the last step, sorted by key
    Subscription stepSystem_;
};
