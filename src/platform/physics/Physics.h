#pragma once

#include <limits>
#include <span>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/Object.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RaycastHit.h"

class Collider;

// Queries and settings of the current client's physics world. Results come
// nearest first, ties by collider id. Queries hit triggers unless told not
// to (or QueriesHitTriggers is off). Non-finite input or a zero direction
// finds nothing.
class Physics {
public:
    static constexpr int IgnoreRaycastLayer = 1 << 2;
    static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
    static constexpr int AllLayers = ~0;
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    using QTI = QueryTriggerInteraction;

    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers, QTI triggers = QTI::UseGlobal);
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                        QTI triggers = QTI::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                                              QTI triggers = QTI::UseGlobal);
    // Writes up to results.size() nearest hits; returns how many.
    static int RaycastNonAlloc(const Vector3& origin, const Vector3& direction, std::span<RaycastHit> results,
                               float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                               QTI triggers = QTI::UseGlobal);
    static bool Linecast(const Vector3& start, const Vector3& end, int layerMask = DefaultRaycastLayers,
                         QTI triggers = QTI::UseGlobal);
    static bool Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit,
                         int layerMask = DefaultRaycastLayers, QTI triggers = QTI::UseGlobal);

    // The closest hit; a collider the sphere starts inside is not reported.
    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                           float maxDistance = Infinity, int layerMask = DefaultRaycastLayers,
                           QTI triggers = QTI::UseGlobal);
    // Every hit; colliders the sphere starts inside come first with point zero.
    static std::vector<RaycastHit> SphereCastAll(const Vector3& origin, float radius, const Vector3& direction,
                                                 float maxDistance = Infinity,
                                                 int layerMask = DefaultRaycastLayers,
                                                 QTI triggers = QTI::UseGlobal);
    static int SphereCastNonAlloc(const Vector3& origin, float radius, const Vector3& direction,
                                  std::span<RaycastHit> results, float maxDistance = Infinity,
                                  int layerMask = DefaultRaycastLayers, QTI triggers = QTI::UseGlobal);

    static std::vector<Collider*> OverlapSphere(const Vector3& position, float radius, int layerMask = AllLayers,
                                                QTI triggers = QTI::UseGlobal);
    // Writes up to results.size() nearest colliders; entries after the count are left as they were.
    static int OverlapSphereNonAlloc(const Vector3& position, float radius, std::span<Ref<Collider>> results,
                                     int layerMask = AllLayers, QTI triggers = QTI::UseGlobal);
    static std::vector<Collider*> OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                                 int layerMask = AllLayers, QTI triggers = QTI::UseGlobal);
    static int OverlapCapsuleNonAlloc(const Vector3& point0, const Vector3& point1, float radius,
                                      std::span<Ref<Collider>> results, int layerMask = AllLayers,
                                      QTI triggers = QTI::UseGlobal);
    static bool CheckSphere(const Vector3& position, float radius, int layerMask = DefaultRaycastLayers,
                            QTI triggers = QTI::UseGlobal);
    static bool CheckCapsule(const Vector3& point0, const Vector3& point1, float radius,
                             int layerMask = DefaultRaycastLayers, QTI triggers = QTI::UseGlobal);

    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    static Vector3 Gravity();
    static void SetGravity(const Vector3& gravity);
    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);
    static void SyncTransforms();
};
