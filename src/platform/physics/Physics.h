#pragma once

#include <limits>
#include <span>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Hit.h"

class Collider;

// Queries and settings of the current client's physics world. Results come
// nearest first, ties by collider id. Queries hit triggers unless told not
// to (or QueriesHitTriggers is off). Non-finite input or a zero direction
// finds nothing. A ray never hits a collider it starts inside; rays and
// sweeps meet meshes and the terrain from the side their faces look to
// (from above); boxes are met exactly at their faces; a cast of unbounded
// length ends where the world does.
class Physics {
public:
    static constexpr int UnqueriedLayer = 1 << 2;
    static constexpr int DefaultQueryMask = ~UnqueriedLayer;
    static constexpr int AllLayers = ~0;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    static bool CastRay(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                        int layerMask = DefaultQueryMask, Triggers triggers = Triggers::AsWorld);
    static bool CastRay(const Vector3& origin, const Vector3& direction, Hit& hit,
                        float maxDistance = Infinity, int layerMask = DefaultQueryMask,
                        Triggers triggers = Triggers::AsWorld);
    static std::vector<Hit> CastRayAll(const Vector3& origin, const Vector3& direction,
                                       float maxDistance = Infinity, int layerMask = DefaultQueryMask,
                                       Triggers triggers = Triggers::AsWorld);
    // Writes up to results.size() nearest hits; returns how many.
    static int CastRayAll(const Vector3& origin, const Vector3& direction, std::span<Hit> results,
                          float maxDistance = Infinity, int layerMask = DefaultQueryMask,
                          Triggers triggers = Triggers::AsWorld);
    static bool CastSegment(const Vector3& start, const Vector3& end, int layerMask = DefaultQueryMask,
                            Triggers triggers = Triggers::AsWorld);
    static bool CastSegment(const Vector3& start, const Vector3& end, Hit& hit,
                            int layerMask = DefaultQueryMask, Triggers triggers = Triggers::AsWorld);

    // The closest hit; a collider the sphere starts inside is not reported.
    static bool CastSphere(const Vector3& origin, float radius, const Vector3& direction, Hit& hit,
                           float maxDistance = Infinity, int layerMask = DefaultQueryMask,
                           Triggers triggers = Triggers::AsWorld);
    // Every hit; colliders the sphere starts inside come first with point zero.
    static std::vector<Hit> CastSphereAll(const Vector3& origin, float radius, const Vector3& direction,
                                          float maxDistance = Infinity,
                                          int layerMask = DefaultQueryMask,
                                          Triggers triggers = Triggers::AsWorld);
    static int CastSphereAll(const Vector3& origin, float radius, const Vector3& direction,
                             std::span<Hit> results, float maxDistance = Infinity,
                             int layerMask = DefaultQueryMask, Triggers triggers = Triggers::AsWorld);

    static std::vector<Collider*> OverlapSphere(const Vector3& position, float radius, int layerMask = AllLayers,
                                                Triggers triggers = Triggers::AsWorld);
    // Writes up to results.size() nearest colliders; entries after the count are left as they were.
    static int OverlapSphere(const Vector3& position, float radius, std::span<Ref<Collider>> results,
                             int layerMask = AllLayers, Triggers triggers = Triggers::AsWorld);
    static std::vector<Collider*> OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                                 int layerMask = AllLayers, Triggers triggers = Triggers::AsWorld);
    static int OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                              std::span<Ref<Collider>> results, int layerMask = AllLayers,
                              Triggers triggers = Triggers::AsWorld);
    static bool AnyInSphere(const Vector3& position, float radius, int layerMask = DefaultQueryMask,
                            Triggers triggers = Triggers::AsWorld);
    static bool AnyInCapsule(const Vector3& point0, const Vector3& point1, float radius,
                             int layerMask = DefaultQueryMask, Triggers triggers = Triggers::AsWorld);

    static void SetLayersIgnored(int layer1, int layer2, bool ignore = true);
    static bool LayersIgnored(int layer1, int layer2);
    static Vector3 Gravity();
    static void SetGravity(const Vector3& gravity);
    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);
    static void ApplyTransformMoves();
};
