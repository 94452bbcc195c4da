#include "platform/physics/Physics.h"

#include <algorithm>

#include "platform/physics/Collider.h"

namespace {
PhysicsWorld::Filter MakeFilter(int layerMask, QueryTriggerInteraction triggers) {
    PhysicsWorld::Filter filter;
    filter.LayerMask = layerMask;
    filter.Triggers = triggers;
    return filter;
}

int CopyHits(const std::vector<RaycastHit>& hits, std::span<RaycastHit> results) {
    size_t n = std::min(hits.size(), results.size());
    std::copy_n(hits.begin(), n, results.begin());
    return static_cast<int>(n);
}

int CopyColliders(const std::vector<Collider*>& found, std::span<Ref<Collider>> results) {
    size_t n = std::min(found.size(), results.size());
    for (size_t i = 0; i < n; ++i) results[i] = found[i];
    return static_cast<int>(n);
}
}  // namespace

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask, QTI triggers) {
    return PhysicsWorld::Current().Raycast(origin, direction, maxDistance, MakeFilter(layerMask, triggers), nullptr);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      int layerMask, QTI triggers) {
    return PhysicsWorld::Current().Raycast(origin, direction, maxDistance, MakeFilter(layerMask, triggers), &hit);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, QTI triggers) {
    return PhysicsWorld::Current().RaycastAll(origin, direction, maxDistance, MakeFilter(layerMask, triggers));
}

int Physics::RaycastNonAlloc(const Vector3& origin, const Vector3& direction, std::span<RaycastHit> results,
                             float maxDistance, int layerMask, QTI triggers) {
    return CopyHits(RaycastAll(origin, direction, maxDistance, layerMask, triggers), results);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, int layerMask, QTI triggers) {
    return Raycast(start, end - start, Math::Distance(start, end), layerMask, triggers);
}

bool Physics::Linecast(const Vector3& start, const Vector3& end, RaycastHit& hit, int layerMask, QTI triggers) {
    return Raycast(start, end - start, hit, Math::Distance(start, end), layerMask, triggers);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, int layerMask, QTI triggers) {
    return PhysicsWorld::Current().SphereCast(origin, radius, direction, maxDistance, MakeFilter(layerMask, triggers), &hit);
}

std::vector<RaycastHit> Physics::SphereCastAll(const Vector3& origin, float radius, const Vector3& direction,
                                               float maxDistance, int layerMask, QTI triggers) {
    return PhysicsWorld::Current().SphereCastAll(origin, radius, direction, maxDistance, MakeFilter(layerMask, triggers));
}

int Physics::SphereCastNonAlloc(const Vector3& origin, float radius, const Vector3& direction,
                                std::span<RaycastHit> results, float maxDistance, int layerMask, QTI triggers) {
    return CopyHits(SphereCastAll(origin, radius, direction, maxDistance, layerMask, triggers), results);
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& position, float radius, int layerMask, QTI triggers) {
    return PhysicsWorld::Current().OverlapSphere(position, radius, MakeFilter(layerMask, triggers));
}

int Physics::OverlapSphereNonAlloc(const Vector3& position, float radius, std::span<Ref<Collider>> results,
                                   int layerMask, QTI triggers) {
    return CopyColliders(OverlapSphere(position, radius, layerMask, triggers), results);
}

std::vector<Collider*> Physics::OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                               int layerMask, QTI triggers) {
    return PhysicsWorld::Current().OverlapCapsule(point0, point1, radius, MakeFilter(layerMask, triggers));
}

int Physics::OverlapCapsuleNonAlloc(const Vector3& point0, const Vector3& point1, float radius,
                                    std::span<Ref<Collider>> results, int layerMask, QTI triggers) {
    return CopyColliders(OverlapCapsule(point0, point1, radius, layerMask, triggers), results);
}

bool Physics::CheckSphere(const Vector3& position, float radius, int layerMask, QTI triggers) {
    return !OverlapSphere(position, radius, layerMask, triggers).empty();
}

bool Physics::CheckCapsule(const Vector3& point0, const Vector3& point1, float radius, int layerMask, QTI triggers) {
    return !OverlapCapsule(point0, point1, radius, layerMask, triggers).empty();
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    PhysicsWorld::Current().IgnoreLayerCollision(layer1, layer2, ignore);
}
bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    return PhysicsWorld::Current().GetIgnoreLayerCollision(layer1, layer2);
}
Vector3 Physics::Gravity() { return PhysicsWorld::Current().Gravity(); }
void Physics::SetGravity(const Vector3& gravity) { PhysicsWorld::Current().SetGravity(gravity); }
bool Physics::QueriesHitTriggers() { return PhysicsWorld::Current().QueriesHitTriggers; }
void Physics::SetQueriesHitTriggers(bool hit) { PhysicsWorld::Current().QueriesHitTriggers = hit; }
void Physics::SyncTransforms() { PhysicsWorld::Current().SyncTransforms(); }
