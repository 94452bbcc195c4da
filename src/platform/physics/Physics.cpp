/*
 * Hands each query and setting to the current client's world, which is fetched anew on each call,
 * so nothing is kept here. The layer mask and trigger rule are packed into a Filter on the way.
 * The overloads that write into a span run the vector query and copy the front of its result, and
 * the yes-or-no tests ask the overlap queries, so these always agree with the full query.
 */
#include "platform/physics/Physics.h"

#include <algorithm>

#include "platform/physics/Collider.h"

namespace {
PhysicsWorld::Filter MakeFilter(int layerMask, Triggers triggers) {
    PhysicsWorld::Filter filter;
    // Only the mask and the trigger rule are set; the other fields keep the defaults of Filter.
    filter.LayerMask = layerMask;
    filter.TriggerRule = triggers;
    return filter;
}

int CopyHits(const std::vector<Hit>& hits, std::span<Hit> results) {
    // Five hits and room for three write the nearest three and return 3. Two hits and room for
    // three write two and leave the last entry untouched.
    size_t n = std::min(hits.size(), results.size());
    std::copy_n(hits.begin(), n, results.begin());
    return static_cast<int>(n);
}

int CopyColliders(const std::vector<Collider*>& found, std::span<Ref<Collider>> results) {
    size_t n = std::min(found.size(), results.size());
    // The list arrives nearest first, so a span that is too short loses the farthest colliders.
    for (size_t i = 0; i < n; ++i) results[i] = found[i];
    return static_cast<int>(n);
}
}  // namespace

bool Physics::CastRay(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask, Triggers triggers) {
    return PhysicsWorld::Current().CastRay(origin, direction, maxDistance, MakeFilter(layerMask, triggers), nullptr);
}

bool Physics::CastRay(const Vector3& origin, const Vector3& direction, Hit& hit, float maxDistance,
                      int layerMask, Triggers triggers) {
    return PhysicsWorld::Current().CastRay(origin, direction, maxDistance, MakeFilter(layerMask, triggers), &hit);
}

std::vector<Hit> Physics::CastRayAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                     int layerMask, Triggers triggers) {
    return PhysicsWorld::Current().CastRayAll(origin, direction, maxDistance, MakeFilter(layerMask, triggers));
}

int Physics::CastRayAll(const Vector3& origin, const Vector3& direction, std::span<Hit> results,
                        float maxDistance, int layerMask, Triggers triggers) {
    // The span limits only what is copied: the whole list is still built and sorted first.
    return CopyHits(CastRayAll(origin, direction, maxDistance, layerMask, triggers), results);
}

bool Physics::CastSegment(const Vector3& start, const Vector3& end, int layerMask, Triggers triggers) {
    // The direction is not a unit vector here; the world normalises it, and the length goes in as
    // the distance. From (0,0,0) to (0,0,4) that is direction (0,0,4) and distance 4. When both
    // ends are the same the distance is 0, and the world answers false.
    return CastRay(start, end - start, Math::Distance(start, end), layerMask, triggers);
}

bool Physics::CastSegment(const Vector3& start, const Vector3& end, Hit& hit, int layerMask, Triggers triggers) {
    return CastRay(start, end - start, hit, Math::Distance(start, end), layerMask, triggers);
}

bool Physics::CastSphere(const Vector3& origin, float radius, const Vector3& direction, Hit& hit,
                         float maxDistance, int layerMask, Triggers triggers) {
    return PhysicsWorld::Current().CastSphere(origin, radius, direction, maxDistance, MakeFilter(layerMask, triggers), &hit);
}

std::vector<Hit> Physics::CastSphereAll(const Vector3& origin, float radius, const Vector3& direction,
                                        float maxDistance, int layerMask, Triggers triggers) {
    return PhysicsWorld::Current().CastSphereAll(origin, radius, direction, maxDistance, MakeFilter(layerMask, triggers));
}

int Physics::CastSphereAll(const Vector3& origin, float radius, const Vector3& direction,
                           std::span<Hit> results, float maxDistance, int layerMask, Triggers triggers) {
    return CopyHits(CastSphereAll(origin, radius, direction, maxDistance, layerMask, triggers), results);
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& position, float radius, int layerMask, Triggers triggers) {
    return PhysicsWorld::Current().OverlapSphere(position, radius, MakeFilter(layerMask, triggers));
}

int Physics::OverlapSphere(const Vector3& position, float radius, std::span<Ref<Collider>> results,
                           int layerMask, Triggers triggers) {
    return CopyColliders(OverlapSphere(position, radius, layerMask, triggers), results);
}

std::vector<Collider*> Physics::OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                               int layerMask, Triggers triggers) {
    return PhysicsWorld::Current().OverlapCapsule(point0, point1, radius, MakeFilter(layerMask, triggers));
}

int Physics::OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                            std::span<Ref<Collider>> results, int layerMask, Triggers triggers) {
    return CopyColliders(OverlapCapsule(point0, point1, radius, layerMask, triggers), results);
}

bool Physics::AnyInSphere(const Vector3& position, float radius, int layerMask, Triggers triggers) {
    // The mask has to be passed on: OverlapSphere defaults to AllLayers, while this method
    // defaults to DefaultQueryMask. The full list is built and sorted even though only its
    // emptiness matters.
    return !OverlapSphere(position, radius, layerMask, triggers).empty();
}

bool Physics::AnyInCapsule(const Vector3& point0, const Vector3& point1, float radius, int layerMask, Triggers triggers) {
    return !OverlapCapsule(point0, point1, radius, layerMask, triggers).empty();
}

void Physics::SetLayersIgnored(int layer1, int layer2, bool ignore) {
    PhysicsWorld::Current().SetLayersIgnored(layer1, layer2, ignore);
}
bool Physics::LayersIgnored(int layer1, int layer2) {
    return PhysicsWorld::Current().LayersIgnored(layer1, layer2);
}
Vector3 Physics::Gravity() { return PhysicsWorld::Current().Gravity(); }
void Physics::SetGravity(const Vector3& gravity) { PhysicsWorld::Current().SetGravity(gravity); }
bool Physics::QueriesHitTriggers() { return PhysicsWorld::Current().QueriesHitTriggers; }
// Takes effect for queries with Triggers::AsWorld; Ignore and Hit decide for themselves.
void Physics::SetQueriesHitTriggers(bool hit) { PhysicsWorld::Current().QueriesHitTriggers = hit; }
// Queries do not look for transforms changed since the last step, so a caller that has just moved
// something calls this before asking.
void Physics::ApplyTransformMoves() { PhysicsWorld::Current().ApplyTransformMoves(); }
