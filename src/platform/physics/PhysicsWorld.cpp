/*
 * Runs a Bullet world whose objects stand for the scene's colliders and rigid bodies. Solid convex
 * colliders under a body become parts of its shape; the others get a collision object of their
 * own. A change to a body's parts only marks it dirty, and Flush rebuilds it before the next step
 * or query. A step carries transforms into Bullet, simulates, writes poses back and then reports
 * contacts, in that order. Queries use callbacks that map Bullet objects back to colliders through
 * the user index and pointer, then filter and sort the hits.
 */
#include "platform/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Contact.h"
#include "platform/physics/LayerMask.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/ShapeRay.h"

using namespace bullet_convert;

namespace {
PerClient<PhysicsWorld> currentWorld;

// The comparison is exact, so q and -q, the same rotation, count as different. That costs one
// needless update, while even a tiny turn is noticed.
bool SameQuat(const Quaternion& a, const Quaternion& b) { return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z; }

// The world pose of a transform in one walk up its parents. Colliders deep in a
// rig (hit boxes on bones) are synced every step, and asking the transform for
// its position and then its rotation walks the chain twice with a matrix per level.
// Under a scaled parent the transform's own answers are used (scale shears).
void WorldPose(const Transform& t, Vector3& position, Quaternion& rotation) {
    // The transform's own scale is not looked at, since it does not move its own origin; only a
    // scaled parent makes the short walk wrong.
    for (const Transform* p = t.Parent(); p; p = p->Parent())
        if (p->LocalScale() != Vector3(1)) {
            position = t.Position();
            rotation = t.Rotation();
            return;
        }
    position = t.LocalPosition();
    rotation = t.LocalRotation();
    for (const Transform* p = t.Parent(); p; p = p->Parent()) {
        // Works outwards from the child: a local position of (1,0,0) under a parent at (10,0,0)
        // turned 90 degrees about z becomes (10,1,0), and the next parent is applied to that.
        position = p->LocalPosition() + p->LocalRotation() * position;
        rotation = p->LocalRotation() * rotation;
    }
    // A product of many unit quaternions drifts away from length one by rounding.
    rotation = glm::normalize(rotation);
}

// The collider a Bullet object (and, for a body, its compound child) stands for.
Collider* ColliderOf(const btCollisionObject* object, int childIndex) {
    if (!object) return nullptr;
    // The user index says what type the untyped user pointer holds, so it has to be tested before
    // the cast. Any other kind, such as a query object, ends in null.
    if (object->getUserIndex() == KIND_COLLIDER) return static_cast<Collider*>(object->getUserPointer());
    if (object->getUserIndex() == KIND_BODY) {
        auto* body = static_cast<RigidBody*>(object->getUserPointer());
        const auto& parts = body->Parts();
        if (childIndex >= 0 && static_cast<size_t>(childIndex) < parts.size()) return parts[static_cast<size_t>(childIndex)];
        // A body that uses its only part's shape directly has no compound, so there is no child
        // index to go by. With exactly one part the answer is still clear; with more it would be a
        // guess, and null is returned.
        if (childIndex < 0 && parts.size() == 1) return parts[0];
    }
    return nullptr;
}

// Filtering has two stages: AcceptsObject looks at a whole Bullet object before any geometry is
// tested, and Accepts decides about the single collider once the part that was hit is known.
struct QueryContext {
    int Mask;
    bool HitTriggers;
    const RigidBody* IgnoreBody;

    bool Accepts(const Collider& c) const {
        if (c.IsTrigger() && !HitTriggers) return false;
        // The layer is read from the owner and not from the cached layer_, so a layer change
        // counts for the next query even before a step. A layer outside 0..31 has no bit and is
        // not accepted.
        if (!(Mask & LayerMask::Bit(c.Owner().Layer()))) return false;
        if (IgnoreBody && c.AttachedRigidBody() == IgnoreBody) return false;
        return true;
    }
    bool AcceptsObject(const btCollisionObject* object) const {
        if (object->getUserIndex() == KIND_COLLIDER) return Accepts(*static_cast<const Collider*>(object->getUserPointer()));
        // Layers are not checked here, because the parts of one body may lie on different layers;
        // each part that is hit goes through Accepts.
        if (object->getUserIndex() == KIND_BODY) return static_cast<const RigidBody*>(object->getUserPointer()) != IgnoreBody;
        return false;
    }
};

struct Found {
    Collider* Hit;
    float Fraction;
    Vector3 Normal;
};

// Keeps the nearest hit of each collider; ties by collider id.
void Keep(std::vector<Found>& found, bool all, Collider* c, float fraction, const Vector3& normal) {
    // When only the nearest hit is wanted the list holds at most one entry. Equal fractions go to
    // the lower id, so the result does not depend on the order in which Bullet visits the objects.
    if (!all) {
        if (found.empty()) {
            found.push_back({c, fraction, normal});
        } else if (fraction < found[0].Fraction || (fraction == found[0].Fraction && c->Id() < found[0].Hit->Id())) {
            found[0] = {c, fraction, normal};
        }
        return;
    }
    // A collider gets one entry however many of its triangles are hit: 0.6 followed by 0.4 leaves
    // 0.4 with its normal, and a later 0.5 changes nothing.
    for (Found& f : found)
        if (f.Hit == c) {
            if (fraction < f.Fraction) f = {c, fraction, normal};
            return;
        }
    found.push_back({c, fraction, normal});
}

void SortFound(std::vector<Found>& found) {
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // Ids are the second key because colliders at the same fraction would otherwise come out
        // in an unspecified order.
        return a.Fraction != b.Fraction ? a.Fraction < b.Fraction : a.Hit->Id() < b.Hit->Id();
    });
}

// Bullet reports only hits nearer than the bound; a little slack lets hits
// at the same distance through, so that the lower id can win the tie.
btScalar TieBound(float fraction) { return std::min(1.0f, fraction * (1 + 1e-5f) + 1e-7f); }

// Hits come from two sources: CastExact for the shapes it knows, run while Bullet asks whether an
// object needs testing, and addSingleResult for the rest. Both end in Add, so they share one list
// and one distance bound.
struct RayCallback : btCollisionWorld::RayResultCallback {
    QueryContext Query;
    bool All;
    btVector3 From, To;
    std::vector<Found> Hits;

    RayCallback(const QueryContext& query, bool all, const btVector3& from, const btVector3& to)
        : Query(query), All(all), From(from), To(to) {
        m_flags = btTriangleRaycastCallback::kF_FilterBackfaces | btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    // Primitive shapes are answered here, exactly; Bullet tests only the rest.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Bullet declares needsCollision const, but the exact test stores hits, hence the cast.
        // Returning false once CastExact has answered keeps Bullet from testing the same object
        // again.
        return Query.AcceptsObject(object) && !const_cast<RayCallback*>(this)->CastExact(*object);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override {
        // For a compound Bullet puts the child number into m_triangleIndex. For a mesh it is a
        // triangle number, which does no harm: a mesh has its own collision object, and ColliderOf
        // then ignores the index.
        int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = ColliderOf(result.m_collisionObject, child);
        // Returning the bound unchanged lets Bullet go on as if this hit had not happened, so a
        // filtered collider does not hide one behind it.
        if (!c || !Query.Accepts(*c)) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace ? result.m_hitNormalLocal
                                         : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        Add(c, result.m_hitFraction, n);
        return m_closestHitFraction;
    }

private:
    void Add(Collider* c, btScalar fraction, const btVector3& normal) {
        Keep(Hits, All, c, fraction, ToGlm(normal));
        // With a hit at 0.5 the bound becomes about 0.5000051, so an object at the same distance
        // is still tested and Keep can choose by id. When all hits are wanted the bound stays put,
        // or far hits would be lost.
        if (!All) m_closestHitFraction = TieBound(Hits[0].Fraction);
    }
    // False when the object has a shape this test does not know; Bullet then tests it whole.
    bool CastExact(const btCollisionObject& object) {
        const btCollisionShape* shape = object.getCollisionShape();
        const btTransform& pose = object.getWorldTransform();
        btScalar fraction;
        btVector3 normal;
        if (!shape->isCompound()) {
            auto result = shape_ray::Cast(*shape, pose, From, To, fraction, normal);
            if (result == shape_ray::Result::Unsupported) return false;
            Collider* c = ColliderOf(&object, -1);
            if (result == shape_ray::Result::Hit && c && Query.Accepts(*c) && fraction <= m_closestHitFraction)
                Add(c, fraction, normal);
            return true;
        }
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        int children = compound->getNumChildShapes();
        // All children are checked before the first is cast. Giving up halfway would leave Bullet
        // a compound of which some parts had already been answered.
        for (int i = 0; i < children; ++i)
            if (!shape_ray::Supports(*compound->getChildShape(i))) return false;
        for (int i = 0; i < children; ++i) {
            Collider* c = ColliderOf(&object, i);
            if (!c || !Query.Accepts(*c)) continue;
            if (shape_ray::Cast(*compound->getChildShape(i), pose * compound->getChildTransform(i), From, To, fraction,
                                normal) == shape_ray::Result::Hit &&
                fraction <= m_closestHitFraction)
                Add(c, fraction, normal);
        }
        return true;
    }
};

// The face normal of a triangle of a mesh shape (by its winding, the side rays meet), in the shape's frame.
btVector3 FaceNormal(const btCollisionShape& shape, int part, int triangle) {
    // A concave shape of another type gives the zero vector, which the sweep's facing test counts
    // as turned away.
    if (shape.getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE) return btVector3(0, 0, 0);
    const btStridingMeshInterface* mesh = static_cast<const btTriangleMeshShape&>(shape).getMeshInterface();
    const unsigned char *vertices, *indices;
    int vertexCount, vertexStride, indexStride, faces;
    PHY_ScalarType vertexType, indexType;
    mesh->getLockedReadOnlyVertexIndexBase(&vertices, vertexCount, vertexType, vertexStride, &indices, indexStride,
                                           faces, indexType, part);
    btVector3 normal(0, 0, 0);
    // Only float vertices with 32-bit indices are read, the layout MeshCollider supplies; for
    // others the normal stays zero.
    if (triangle >= 0 && triangle < faces && vertexType == PHY_FLOAT && indexType == PHY_INTEGER) {
        // Strides are in bytes, so the offset is added to a byte pointer before the cast. With the
        // 12-byte stride of MeshCollider, triangle 5 starts at byte 60.
        const auto* index = reinterpret_cast<const int32_t*>(indices + static_cast<size_t>(triangle) * static_cast<size_t>(indexStride));
        btVector3 corner[3];
        for (int k = 0; k < 3; ++k) {
            const auto* v = reinterpret_cast<const float*>(vertices + static_cast<size_t>(index[k]) * static_cast<size_t>(vertexStride));
            corner[k] = btVector3(v[0], v[1], v[2]);
        }
        // The length is twice the triangle's area and is left so, since only the sign of a dot
        // product is taken from it. Swapping two corners would flip the side.
        normal = (corner[1] - corner[0]).cross(corner[2] - corner[0]);
    }
    // Pairs with the lock above, also when no normal was worked out, so there must be no return
    // between the two.
    mesh->unLockReadOnlyVertexBase(part);
    return normal;
}

// Filters the hits of a moving convex shape in stages: the query's own rules, then the ids in
// Skip, then the facing of mesh triangles, and last OnlyFacing. Skip is a reference, so the list
// must outlive the callback.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    QueryContext Query;
    bool All;
    bool OnlyFacing;
    // Mesh triangles touched at the start are passed over (the sweep starts inside them).
    bool SkipTouchedTriangles;
    btVector3 Direction;
    const std::vector<int>& Skip;
    std::vector<Found> Hits;

    SweepCallback(const QueryContext& query, bool all, bool onlyFacing, bool skipTouched, const btVector3& direction,
                  const std::vector<int>& skip)
        : Query(query), All(all), OnlyFacing(onlyFacing), SkipTouchedTriangles(skipTouched), Direction(direction),
          Skip(skip) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Query.AcceptsObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        Collider* c = ColliderOf(result.m_hitCollisionObject, child);
        if (!c || !Query.Accepts(*c)) return m_closestHitFraction;
        if (std::find(Skip.begin(), Skip.end(), c->Id()) != Skip.end()) return m_closestHitFraction;
        const btCollisionShape* shape = result.m_hitCollisionObject->getCollisionShape();
        if (shape->isConcave() && result.m_localShapeInfo) {
            // Meshes and the terrain are solid from the side their faces look to, as for rays.
            btVector3 face = result.m_hitCollisionObject->getWorldTransform().getBasis() *
                             FaceNormal(*shape, result.m_localShapeInfo->m_shapePart, result.m_localShapeInfo->m_triangleIndex);
            // For a sweep straight down, a floor triangle whose normal looks up gives a negative
            // value and counts; the same triangle met from below gives a positive one and is
            // passed over. An edge-on triangle gives 0 and is passed over too.
            if (face.dot(Direction) >= 0) return m_closestHitFraction;
            if (SkipTouchedTriangles && result.m_hitFraction <= 0) return m_closestHitFraction;
        }
        btVector3 n = normalInWorldSpace ? result.m_hitNormalLocal
                                         : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // The small margin also drops surfaces the shape merely slides along: with unit vectors, 0
        // or -0.00005 is no obstacle, -0.5 is.
        if (OnlyFacing && n.dot(Direction) >= -1e-4f) return m_closestHitFraction;
        Keep(Hits, All, c, result.m_hitFraction, ToGlm(n));
        if (!All) m_closestHitFraction = TieBound(Hits[0].Fraction);
        return m_closestHitFraction;
    }
};

// Condenses the contact points of a query shape into one entry per collider: the smallest distance
// from From, and the push of the deepest point. The two may come from different points.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    QueryContext Query;
    const btCollisionObject* Self;
    btVector3 From;
    struct Entry {
        Collider* Hit;
        float Distance;
        btVector3 Push;  // moves the query shape out of this collider
        float Depth;
    };
    std::vector<Entry> Hits;

    OverlapCallback(const QueryContext& query, const btCollisionObject* self, const btVector3& from)
        : Query(query), Self(self), From(from) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Query.AcceptsObject(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int, int index0,
                             const btCollisionObjectWrapper* wrap1, int, int index1) override {
        // Bullet may name the query shape as either side, so index, position and normal all have
        // to be chosen by this flag. Mixing the sides would report the query itself or push it
        // further in.
        bool selfFirst = wrap0->getCollisionObject() == Self;
        const btCollisionObjectWrapper* other = selfFirst ? wrap1 : wrap0;
        int index = selfFirst ? index1 : index0;
        // When the contact carries no index of its own, the wrapper's index still names the child
        // of the compound.
        if (index < 0) index = other->m_index;
        Collider* c = ColliderOf(other->getCollisionObject(), index);
        if (!c || !Query.Accepts(*c)) return 0;
        float depth = point.getDistance();
        // The distance is negative for shapes that overlap: -0.02 is 0.02 deep, while 0.02 is a
        // gap and does not count.
        if (depth > 0) return 0;
        btVector3 onOther = selfFirst ? point.getPositionWorldOnB() : point.getPositionWorldOnA();
        // The normal on B points towards A; turn it so that it pushes the query shape out.
        btVector3 push = selfFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB;
        float distance = (onOther - From).length();
        for (Entry& e : Hits)
            if (e.Hit == c) {
                e.Distance = std::min(e.Distance, distance);
                // Deeper means more negative, hence the less-than.
                if (depth < e.Depth) {
                    e.Depth = depth;
                    e.Push = push;
                }
                return 0;
            }
        Hits.push_back({c, distance, push, depth});
        return 0;
    }
};

Quaternion RotationFromUp(const Vector3& axis) {
    Vector3 a = Math::Normalized(axis);
    // Two equal capsule ends have no axis between them; the identity leaves the capsule upright.
    if (a == Vector3(0)) return Math::Identity();
    float d = glm::dot(Math::Up, a);
    if (d > 0.99999f) return Math::Identity();
    // Near straight up or down the cross product used below shrinks to almost nothing and gives no
    // reliable axis, so both cases are answered directly. Half a turn about Right takes up to
    // down.
    if (d < -0.99999f) return Math::AngleAxis(180, Math::Right);
    // For an axis along x the dot product is 0, the angle 90 degrees, and the turn goes about the
    // cross product of Up and that axis.
    return Math::AngleAxis(std::acos(d) * Math::Rad2Deg, glm::cross(Math::Up, a));
}
}  // namespace

// Decides which pairs of Bullet objects may touch: the layer matrix, never
// two parts of one body, triggers only with a body on one side, and solid
// pairs only with a dynamic body on one side.
struct PhysicsWorld::PairFilter : btOverlapFilterCallback {
    const PhysicsWorld* World;
    explicit PairFilter(const PhysicsWorld* world) : World(world) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        return World->ShouldPair(*static_cast<const btCollisionObject*>(p0->m_clientObject),
                                 *static_cast<const btCollisionObject*>(p1->m_clientObject));
    }
};

// Runs Bullet's narrow phase, then takes out the points of parts whose own layers do not touch.
struct PhysicsWorld::LayerDispatcher : btCollisionDispatcher {
    PhysicsWorld* World;
    LayerDispatcher(btCollisionConfiguration* configuration, PhysicsWorld* world)
        : btCollisionDispatcher(configuration), World(world) {}
    // Bullet's step calls this before it solves contacts, so points dropped here have no effect on
    // the motion. Dropping them any later would let ignored parts push each other for a step.
    void dispatchAllCollisionPairs(btOverlappingPairCache* pairs, const btDispatcherInfo& info,
                                   btDispatcher* dispatcher) override {
        btCollisionDispatcher::dispatchAllCollisionPairs(pairs, info, dispatcher);
        World->DropIgnoredPoints();
    }
};

// A is the collider with the lower id, and Key holds both ids, so sorting by Key orders the pairs.
// The ids are stored beside the references because a collider that leaves the world and joins anew
// has another id, although the reference still finds it.
struct PhysicsWorld::Pair {
    uint64_t Key = 0;
    int IdA = 0, IdB = 0;
    Ref<Collider> A, B;
    bool Trigger = false;
    struct Point {
        btVector3 OnA, OnB, NormalOnB;
        float Distance, Impulse;
    };
    std::vector<Point> Points;
};

size_t PhysicsWorld::ContactPairCount() const { return pairs_.size(); }

PhysicsWorld::PhysicsWorld() {
    configuration_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<LayerDispatcher>(configuration_.get(), this);
    broadphase_ = std::make_unique<btDbvtBroadphase>();
    solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
    world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       configuration_.get());
    world_->setGravity(ToBt(gravity_));
    // Static colliders are refreshed when they move, not every step.
    world_->setForceUpdateAllAabbs(false);
    pairFilter_ = std::make_unique<PairFilter>(this);
    // Bullet asks this filter when the bounds of two objects start to overlap, so it has to be in
    // place before the first object is added.
    world_->getPairCache()->setOverlapFilterCallback(pairFilter_.get());
    for (uint32_t& row : layerMatrix_) row = ~0u;
    // Registered last, when all that Step uses exists. The destructor drops it first, so that no
    // step can run on a world half taken down.
    stepSystem_ = Runtime::Current().AddSystem(FramePhase::PhysicsStep, [this] { Step(static_cast<float>(Runtime::PHYSICS_STEP)); });
}

PhysicsWorld::~PhysicsWorld() {
    stepSystem_.Reset();
    // The scene may outlive the world (the client goes); its colliders and
    // bodies then find no world to leave.
    for (RigidBody* b : std::vector<RigidBody*>(bodies_)) {
        // Also frees the shapes of the body's parts, so bodies go before the colliders of the next
        // loop.
        DestroyBody(*b);
        b->world_ = nullptr;
        b->parts_.clear();
        b->attached_.clear();
    }
    for (Collider* c : std::vector<Collider*>(colliders_)) {
        DestroyStandalone(*c);
        c->shape_.reset();
        c->world_ = nullptr;
        c->body_ = nullptr;
    }
    // The Bullet world holds plain pointers to the solver, broadphase and dispatcher, so it goes
    // while they still exist.
    world_.reset();
}

PhysicsWorld& PhysicsWorld::Current() {
    // The runtime first, so that it outlives the world when the client goes.
    Runtime::Current();
    return *currentWorld;
}

void PhysicsWorld::SetGravity(const Vector3& gravity) {
    // A value that is not finite would spread into the velocity of each falling body, so the old
    // gravity stays.
    if (!Finite(gravity)) return;
    gravity_ = gravity;
    world_->setGravity(ToBt(gravity));
    for (RigidBody* b : bodies_)
        if (b->body_ && !b->BulletKinematic() && b->useGravity_) {
            // Bullet keeps gravity per body, and its world setter reaches only those awake.
            // Sleeping ones are told here and woken, or a resting stack would stay still after
            // gravity turned sideways.
            b->body_->setGravity(ToBt(gravity));
            b->body_->activate(true);
        }
}

void PhysicsWorld::SetLayersIgnored(int layer1, int layer2, bool ignore) {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) {
        Log::Warning("PhysicsWorld::SetLayersIgnored - layers {} and {} must be 0..31", layer1, layer2);
        return;
    }
    uint32_t bit1 = 1u << layer1, bit2 = 1u << layer2;
    if (ignore) {
        // Both rows change, so the matrix stays symmetric and LayersTouch may be asked in either
        // order. Ignoring layers 3 and 5 clears bit 5 in row 3 and bit 3 in row 5.
        layerMatrix_[layer1] &= ~bit2;
        layerMatrix_[layer2] &= ~bit1;
    } else {
        layerMatrix_[layer1] |= bit2;
        layerMatrix_[layer2] |= bit1;
    }
    // Pairs made under the old matrix are made again.
    for (Collider* c : colliders_)
        if (c->object_ && (c->layer_ == layer1 || c->layer_ == layer2)) RefreshPairs(*c->object_);
    for (RigidBody* b : bodies_)
        if (b->body_ && (b->layer_ == layer1 || b->layer_ == layer2)) RefreshPairs(*b->body_);
}

bool PhysicsWorld::LayersIgnored(int layer1, int layer2) const {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return false;
    return (layerMatrix_[layer1] & (1u << layer2)) == 0;
}

int PhysicsWorld::CollisionMask(int layer) const {
    if (layer < 0 || layer > 31) return 0;
    return static_cast<int>(layerMatrix_[layer]);
}

namespace {
// The layers a Bullet object stands for: a collider's own, or those of a body's parts.
uint32_t LayersOf(const RigidBody& body, int bodyLayer) {
    uint32_t layers = 0;
    // Parts on layers 4 and 10 give 16 + 1024 = 1040. The body's own layer counts only when it has
    // no parts.
    for (const Collider* c : body.Parts()) layers |= 1u << c->Owner().Layer();
    return layers ? layers : 1u << bodyLayer;
}
}  // namespace

bool PhysicsWorld::LayersTouch(uint32_t layers1, uint32_t layers2) const {
    // rest & (rest - 1) clears the lowest set bit, so the loop runs once per layer in the set: for
    // 1040 it looks at row 4 and then at row 10.
    for (uint32_t rest = layers1; rest; rest &= rest - 1)
        if (layerMatrix_[std::countr_zero(rest)] & layers2) return true;
    return false;
}

bool PhysicsWorld::ShouldPair(const btCollisionObject& a, const btCollisionObject& b) const {
    struct Side {
        const RigidBody* Body = nullptr;
        uint32_t Layers = 0;
        bool Trigger = false;
        bool Valid = false;
    };
    auto describe = [](const btCollisionObject& o) {
        Side s;
        if (o.getUserIndex() == KIND_COLLIDER) {
            auto* c = static_cast<const Collider*>(o.getUserPointer());
            // Reads the cached layer_, so whoever changes it has to call RefreshPairs for the
            // pairs to follow.
            s = {c->AttachedRigidBody(), 1u << c->layer_, c->IsTrigger(), true};
        } else if (o.getUserIndex() == KIND_BODY) {
            auto* body = static_cast<const RigidBody*>(o.getUserPointer());
            s = {body, LayersOf(*body, body->layer_), false, !body->Parts().empty()};
        }
        return s;
    };
    Side sa = describe(a), sb = describe(b);
    if (!sa.Valid || !sb.Valid) return false;
    // Covers a mesh or trigger that follows a body as well: it never pairs with the parts of that
    // body.
    if (sa.Body && sa.Body == sb.Body) return false;
    // For a body with parts on several layers one touching layer is enough; DropIgnoredPoints
    // later removes the points of the parts that should not touch.
    if (!LayersTouch(sa.Layers, sb.Layers)) return false;
    // Answered before the test for a dynamic body, so a kinematic body sets off triggers too. A
    // trigger and a static collider have no body on either side and do not pair.
    if (sa.Trigger || sb.Trigger) return sa.Body || sb.Body;
    // A character controller finds static geometry with its own sweeps; a
    // Bullet pair would only repeat that work every step.
    if ((sa.Body && sa.Body->driven_ && !sb.Body) || (sb.Body && sb.Body->driven_ && !sa.Body)) return false;
    // A dynamic body pairs with static geometry, whereas kinematic against static, or against
    // another kinematic, gives false: neither side could react.
    return (sa.Body && !sa.Body->IsKinematic()) || (sb.Body && !sb.Body->IsKinematic());
}

void PhysicsWorld::DropIgnoredPoints() {
    auto mixed = [](const btCollisionObject* o) {
        if (o->getUserIndex() != KIND_BODY) return false;
        uint32_t layers = LayersOf(*static_cast<const RigidBody*>(o->getUserPointer()), 0);
        // Nonzero when more than one bit is set: 1040 & 1039 is 1024, while 16 & 15 is 0. With
        // single layers on both sides the broadphase filter has already given the right answer.
        return (layers & (layers - 1)) != 0;
    };
    int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0 || (!mixed(m->getBody0()) && !mixed(m->getBody1()))) continue;
        // Runs backwards because Bullet fills the gap of a removed point with the last one; going
        // forwards would skip that point.
        for (int j = m->getNumContacts() - 1; j >= 0; --j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            Collider* a = ColliderOf(m->getBody0(), p.m_index0);
            Collider* b = ColliderOf(m->getBody1(), p.m_index1);
            if (a && b && !LayersTouch(1u << a->Owner().Layer(), 1u << b->Owner().Layer())) m->removeContactPoint(j);
        }
    }
}


bool PhysicsWorld::HitsTriggers(const Filter& filter) const {
    switch (filter.TriggerRule) {
        case Triggers::Ignore: return false;
        case Triggers::Hit: return true;
        case Triggers::AsWorld: break;
    }
    // Only AsWorld gets here and takes the world's switch as it stands when the query is made.
    return QueriesHitTriggers;
}

// ---- registration

namespace {
RigidBody* NearestBody(Collider& c) {
    // Starts at the collider's own object, so a body there wins over one further up.
    for (Transform* t = &c.GetTransform(); t; t = t->Parent())
        if (RigidBody* b = t->Owner().Get<RigidBody>()) return b;
    return nullptr;
}
}  // namespace

void PhysicsWorld::AddCollider(Collider& c, int keepId) {
    if (c.world_) return;
    c.world_ = this;
    // A rebuilt collider brings its old id along, so its contact pairs go on without an end and a
    // new begin, and ties are settled as before. 0 marks a collider outside the world.
    c.id_ = keepId > 0 ? keepId : nextId_++;
    c.layer_ = c.Owner().Layer();
    colliders_.push_back(&c);
    RigidBody* body = NearestBody(c);
    // A body that has not joined this world yet is passed over: the collider starts out static,
    // and AddBody takes it in later.
    if (body && body->world_ == this)
        AttachToBody(c, *body);
    else
        BuildStandalone(c);
}

void PhysicsWorld::RebuildCollider(Collider& c) {
    if (c.world_ != this) return;
    int id = c.id_;
    // Removal clears the id, which is why it was read first. The collider also moves to the end of
    // colliders_, so this must not be called from a loop over that list.
    RemoveCollider(c);
    AddCollider(c, id);
}

void PhysicsWorld::AttachToBody(Collider& c, RigidBody& body) {
    c.body_ = &body;
    if (c.Convex() && !c.IsTrigger()) {
        // The parts stay sorted by id, so child numbers, and the first part, whose friction and
        // bounciness the body takes, do not depend on the order of joining.
        auto at = std::lower_bound(body.parts_.begin(), body.parts_.end(), &c,
                                   [](const Collider* a, const Collider* b) { return a->Id() < b->Id(); });
        body.parts_.insert(at, &c);
        MarkDirty(body);
    } else {
        // Triggers and shapes that are not convex follow the body with an object of their own.
        // body_ is set above because BuildStandalone reads it to choose between kinematic and
        // static.
        body.attached_.push_back(&c);
        BuildStandalone(c);
    }
}

void PhysicsWorld::RemoveCollider(Collider& c) {
    if (c.world_ != this) return;
    if (RigidBody* body = c.body_) {
        auto it = std::find(body->parts_.begin(), body->parts_.end(), &c);
        if (it != body->parts_.end()) {
            // The compound shape points at this collider's shape: it goes first.
            DestroyBody(*body);
            body->parts_.erase(it);
            MarkDirty(*body);
        } else {
            body->attached_.erase(std::remove(body->attached_.begin(), body->attached_.end(), &c), body->attached_.end());
        }
    }
    // Does nothing for a part, which has no object of its own. For the others the object has to go
    // before the shape it points to.
    DestroyStandalone(c);
    c.shape_.reset();
    c.body_ = nullptr;
    c.world_ = nullptr;
    c.id_ = 0;
    c.childIndex_ = -1;
    colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), &c), colliders_.end());
}

void PhysicsWorld::AddBody(RigidBody& body) {
    if (body.world_) return;
    body.world_ = this;
    body.id_ = nextId_++;
    body.layer_ = body.Owner().Layer();
    bodies_.push_back(&body);
    // Colliders that entered before their body now become its parts.
    for (Collider* c : body.Owner().GetAllInChildren<Collider>(true))
        if (c->world_ == this && c->body_ != &body && NearestBody(*c) == &body) RebuildCollider(*c);
    // Needed even when no collider was taken in, or a body without parts would never be built.
    MarkDirty(body);
}

void PhysicsWorld::RemoveBody(RigidBody& body) {
    if (body.world_ != this) return;
    DestroyBody(body);
    // Copied, because the calls in the loop below take each collider out of the body's own lists.
    std::vector<Collider*> members = body.parts_;
    members.insert(members.end(), body.attached_.begin(), body.attached_.end());
    // Has to come before the loop: the body can still be found above its colliders, and
    // AddCollider passes it over only because it no longer belongs to this world.
    body.world_ = nullptr;
    body.dirty_ = false;
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), &body), bodies_.end());
    dirtyBodies_.erase(std::remove(dirtyBodies_.begin(), dirtyBodies_.end(), &body), dirtyBodies_.end());
    // Without their body the colliders stay on as static ones.
    for (Collider* c : members)
        if (c->IsActivated() && c->Owner().IsActiveInTree() && !c->Owner().IsDestroying())
            RebuildCollider(*c);
        else
            RemoveCollider(*c);
    body.parts_.clear();
    body.attached_.clear();
}

void PhysicsWorld::MarkDirty(RigidBody& body) {
    // The flag keeps a body in the list once: ten colliders added in a row cost one rebuild, not
    // ten.
    if (body.dirty_ || body.world_ != this) return;
    body.dirty_ = true;
    dirtyBodies_.push_back(&body);
}

void PhysicsWorld::Flush() {
    if (dirtyBodies_.empty()) return;
    // The list is emptied before the rebuilding starts, so a body marked from then on goes into a
    // fresh list and does not disturb the loop.
    auto dirty = std::move(dirtyBodies_);
    dirtyBodies_.clear();
    for (RigidBody* b : dirty) {
        if (b->world_ != this || !b->dirty_) continue;
        DestroyBody(*b);
        BuildBody(*b);
    }
}

void PhysicsWorld::BuildStandalone(Collider& c) {
    Transform& t = c.GetTransform();
    Vector3 position = t.Position();
    Quaternion rotation = t.Rotation();
    c.scale_ = t.LossyScale();
    c.shape_ = c.BuildShape(c.scale_);
    c.object_ = std::make_unique<btCollisionObject>();
    c.object_->setCollisionShape(c.shape_.get());
    // Index, pointer and flags are set before the object is added, because adding it already asks
    // the pair filter about its neighbours.
    c.object_->setUserIndex(KIND_COLLIDER);
    c.object_->setUserPointer(&c);
    c.object_->setFriction(c.Friction());
    c.object_->setRestitution(c.Bounciness());
    int flags = c.body_ ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (c.IsTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    c.object_->setCollisionFlags(flags);
    // The centre is scaled before it is turned: at position (0,1,0) with centre (0,0.5,0), scale 2
    // and no rotation the object sits at (0,2,0).
    c.object_->setWorldTransform(Pose(position + rotation * (c.ShapeCenter() * c.scale_), rotation));
    // The pose of the transform is remembered, not that of the shape, since SyncCollider compares
    // with the transform.
    c.lastPosition_ = position;
    c.lastRotation_ = rotation;
    world_->addCollisionObject(c.object_.get());
    // Static colliders sleep, so the step does not refresh their bounds; those that follow a body stay awake.
    c.object_->forceActivationState(c.body_ ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
}

namespace {
struct WakeCallback : btBroadphaseAabbCallback {
    const btCollisionObject* Self;
    explicit WakeCallback(const btCollisionObject* self) : Self(self) {}
    bool process(const btBroadphaseProxy* proxy) override {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        // Static and kinematic objects are left alone, since forces do not move them; waking a
        // static one would make each step refresh its bounds.
        if (object != Self && !object->isActive() && !object->isStaticOrKinematicObject()) object->activate(true);
        return true;
    }
};
}  // namespace

// Bullet lets resting bodies sleep and does not notice when their support goes. It therefore has
// to be called while the object is still in its old place; the slack also reaches bodies that rest
// with a small gap.
void PhysicsWorld::WakeAround(const btCollisionObject& object) {
    btVector3 low, high;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), low, high);
    btVector3 slack(0.05f, 0.05f, 0.05f);
    WakeCallback callback(&object);
    broadphase_->aabbTest(low - slack, high + slack, callback);
}

void PhysicsWorld::DestroyStandalone(Collider& c) {
    if (!c.object_) return;
    // What rests on it would otherwise sleep on in the air.
    WakeAround(*c.object_);
    world_->removeCollisionObject(c.object_.get());
    c.object_.reset();
}

// Works in stages: poses of the parts and centre of mass, then the shapes, then the Bullet body,
// and last its entry into the world. Bullet puts the origin of a body at its centre of mass, so
// everything is shifted by centerOfMass_ here and shifted back in WriteBack.
void PhysicsWorld::BuildBody(RigidBody& b) {
    b.dirty_ = false;
    Transform& t = b.GetTransform();
    Vector3 position = t.Position();
    Quaternion rotation = t.Rotation();
    Quaternion inverse = glm::inverse(rotation);

    struct PartPose {
        Vector3 Position;
        Quaternion Rotation;
        Vector3 Center;
    };
    std::vector<PartPose> poses;
    poses.reserve(b.parts_.size());
    Vector3 weighted(0);
    float volume = 0;
    for (Collider* c : b.parts_) {
        Transform& ct = c->GetTransform();
        PartPose p{Vector3(0), Math::Identity(), Vector3(0)};
        // A part on the body's own object keeps the exact zero pose; working it out from world
        // poses would add rounding and might spoil the centre test below.
        if (&c->Owner() != &b.Owner()) {
            p.Position = inverse * (ct.Position() - position);
            p.Rotation = glm::normalize(inverse * ct.Rotation());
        }
        c->scale_ = ct.LossyScale();
        p.Center = p.Position + p.Rotation * (c->ShapeCenter() * c->scale_);
        float v = c->Volume(c->scale_);
        // A part too large for the world is left out (see BuildShape).
        if (!(v <= WORLD_LIMIT * WORLD_LIMIT * WORLD_LIMIT) || !WithinWorld(p.Center)) v = 0;
        // Each part pulls by its volume: volume 1 at x = 0 and volume 3 at x = 4 put the centre at
        // x = 3.
        weighted += p.Center * v;
        volume += v;
        poses.push_back(p);
    }
    // Without any volume there is nothing to divide by, and the body's own position serves as the
    // centre. A centre that was set explicitly is kept.
    if (!b.explicitCenterOfMass_) b.centerOfMass_ = volume > 0 ? weighted / volume : Vector3(0);

    // A lone part on the body's own object centred on the body is its shape
    // itself: Bullet runs continuous collision only for convex body shapes.
    bool direct = b.parts_.size() == 1 && &b.parts_[0]->Owner() == &b.Owner() &&
                  glm::length(poses[0].Center - b.centerOfMass_) < 1e-6f;
    btCollisionShape* shape = nullptr;
    if (b.parts_.empty()) {
        // A body without solid parts still moves; its stand-in shape touches nothing.
        b.shape_ = std::make_unique<btSphereShape>(0.01f);
    } else {
        for (size_t i = 0; i < b.parts_.size(); ++i) {
            Collider* c = b.parts_[i];
            c->shape_ = c->BuildShape(c->scale_);
            c->childIndex_ = static_cast<int>(i);
            // For a part these two hold the pose relative to the body, not the world pose as in
            // BuildStandalone; SyncBody compares in the same frame.
            c->lastPosition_ = poses[i].Position;
            c->lastRotation_ = poses[i].Rotation;
        }
        if (direct) {
            shape = b.parts_[0]->shape_.get();
        } else {
            auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.parts_.size()));
            // Children go in by the order of parts_, because ColliderOf uses the child number as
            // an index into that list.
            for (size_t i = 0; i < b.parts_.size(); ++i)
                compound->addChildShape(Pose(poses[i].Center - b.centerOfMass_, poses[i].Rotation),
                                        b.parts_[i]->shape_.get());
            b.shape_ = std::move(compound);
        }
    }
    if (!shape) shape = b.shape_.get();

    bool kinematic = b.BulletKinematic();
    // Zero mass is how Bullet marks a body that forces do not move.
    float mass = kinematic ? 0.0f : b.mass_;
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (b.parts_.empty())
            inertia = btVector3(1, 1, 1) * (0.4f * mass);
        else
            shape->calculateLocalInertia(mass, inertia);
    }
    b.motion_ = std::make_unique<BodyMotionState>();
    // Set before the btRigidBody is made, because its constructor asks the motion state for the
    // starting pose.
    b.motion_->Target = Pose(position + rotation * b.centerOfMass_, rotation);
    btRigidBody::btRigidBodyConstructionInfo info(mass, b.motion_.get(), shape, inertia);
    info.m_friction = b.parts_.empty() ? 0.5f : b.parts_[0]->Friction();
    info.m_restitution = b.parts_.empty() ? 0.0f : b.parts_[0]->Bounciness();
    // Bullet scales velocity by (1 - damping) to the power of the step time, so this form gives a
    // decay of exp(-drag * time). A drag of 2 becomes about 0.865 and leaves about 0.135 of the
    // speed after one second.
    info.m_linearDamping = 1 - std::exp(-b.drag_);
    info.m_angularDamping = 1 - std::exp(-b.angularDrag_);
    b.body_ = std::make_unique<btRigidBody>(info);
    b.body_->setUserIndex(KIND_BODY);
    b.body_->setUserPointer(&b);
    if (kinematic) b.body_->setCollisionFlags(b.body_->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // A character controller's body does not stop what runs into it; the
    // controller is pushed out of the way instead (see DispatchContacts).
    if (b.driven_) b.body_->setCollisionFlags(b.body_->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    // Has to be set before addRigidBody, which gives the world's gravity to each dynamic body
    // without this flag.
    if (!b.useGravity_) b.body_->setFlags(b.body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    if (b.freezeRotation_) b.body_->setAngularFactor(0.0f);
    if (!kinematic && !b.parts_.empty()) {
        // A body that moves more than half its smallest half-size in a step is
        // swept, with a sphere a little inside its surface, so it cannot skip
        // through thin walls or the ground.
        btVector3 low, high;
        shape->getAabb(btTransform::getIdentity(), low, high);
        btVector3 half = (high - low) * 0.5f;
        float size = std::min({half.x(), half.y(), half.z()});
        // Bounds of 0.4 x 1 x 2 have 0.2 as the smallest half-size, so the sweep starts at 0.1 of
        // movement per step with a sphere of radius 0.16.
        b.body_->setCcdMotionThreshold(size * 0.5f);
        b.body_->setCcdSweptSphereRadius(size * 0.8f);
    }
    world_->addRigidBody(b.body_.get());
    if (kinematic) {
        b.body_->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // Puts back what DestroyBody saved, so a flying body does not stop when a collider is
        // added to it.
        b.body_->setLinearVelocity(ToBt(b.velocity_));
        b.body_->setAngularVelocity(ToBt(b.freezeRotation_ ? Vector3(0) : b.angularVelocity_));
    }
    b.lastPosition_ = position;
    b.lastRotation_ = rotation;
    b.previousPosition_ = position;
}

void PhysicsWorld::DestroyBody(RigidBody& b) {
    if (!b.body_) return;
    WakeAround(*b.body_);
    // Has to be read before the Bullet body is freed. For a kinematic body the stored velocities
    // stay as they are.
    if (!b.BulletKinematic()) {
        b.velocity_ = ToGlm(b.body_->getLinearVelocity());
        b.angularVelocity_ = ToGlm(b.body_->getAngularVelocity());
    }
    world_->removeRigidBody(b.body_.get());
    b.body_.reset();
    b.shape_.reset();
    b.motion_.reset();
    // Freed only after the body and its compound are gone, since both may point at these shapes.
    for (Collider* c : b.parts_) {
        c->shape_.reset();
        c->childIndex_ = -1;
    }
}

// Bullet asks the pair filter when a pair forms and not again later. Taking the object out drops
// its pairs, and adding it back has them judged by the present rules.
void PhysicsWorld::RefreshPairs(btCollisionObject& object) {
    if (auto* body = btRigidBody::upcast(&object)) {
        int state = body->getActivationState();
        world_->removeRigidBody(body);
        world_->addRigidBody(body);
        // A sleeping body comes back awake, since what held it up may no longer touch it. Bodies
        // that must not sleep keep that state.
        body->forceActivationState(state == DISABLE_DEACTIVATION ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    } else {
        int state = object.getActivationState();
        world_->removeCollisionObject(&object);
        world_->addCollisionObject(&object);
        // Keeps a static collider asleep, so that the step still leaves its bounds alone.
        object.forceActivationState(state);
    }
}

// ---- stepping

namespace {
void RefuseMove(Transform& t, const Vector3& position, const Vector3& lastPosition, const Quaternion& lastRotation) {
    Log::Warning("PhysicsWorld::ApplyTransformMoves - {} refused position ({}, {}, {}): beyond {} m", t.Owner().Name(),
                 position.x, position.y, position.z, WORLD_LIMIT);
    // Putting the transform back makes scene and Bullet agree again; otherwise the same position
    // would be refused and logged at each step.
    t.SetPositionAndRotation(lastPosition, lastRotation);
}
}  // namespace

void PhysicsWorld::SyncCollider(Collider& c) {
    if (!c.object_) return;
    Transform& t = c.GetTransform();
    Vector3 position;
    Quaternion rotation;
    WorldPose(t, position, rotation);
    // Most colliders stand still most of the time, and this returns before Bullet is touched. The
    // scale is not compared, so a change of scale alone is not picked up here.
    if (position == c.lastPosition_ && SameQuat(rotation, c.lastRotation_)) return;
    if (!WithinWorld(position)) {
        RefuseMove(t, position, c.lastPosition_, c.lastRotation_);
        return;
    }
    c.lastPosition_ = position;
    c.lastRotation_ = rotation;
    // Comes before the move, so that bodies resting at the old place are the ones woken.
    if (!c.body_) WakeAround(*c.object_);
    c.object_->setWorldTransform(Pose(position + rotation * (c.ShapeCenter() * c.scale_), rotation));
    // The step skips the bounds of sleeping static objects, so without this the broadphase would
    // go on finding the collider at its old place.
    world_->updateSingleAabb(c.object_.get());
}

void PhysicsWorld::SyncBody(RigidBody& b) {
    if (!b.body_) return;
    Transform& t = b.GetTransform();
    if (b.Owner().Layer() != b.layer_) {
        b.layer_ = b.Owner().Layer();
        RefreshPairs(*b.body_);
    }
    // A requested move is used once and goes through the transform, so the limit check and the
    // comparison below cover it like any other move.
    if (b.hasMoveTarget_) {
        b.hasMoveTarget_ = false;
        t.SetPositionAndRotation(b.movePosition_, b.moveRotation_);
    }
    if (!WithinWorld(t.Position())) RefuseMove(t, t.Position(), b.lastPosition_, b.lastRotation_);
    Vector3 position = t.Position();
    Quaternion rotation = t.Rotation();
    btTransform pose = Pose(position + rotation * b.centerOfMass_, rotation);
    // WriteBack remembers the pose it wrote, so a difference here means that something else moved
    // the transform. Without the test each step would set a simulated body onto its own pose and
    // keep it awake.
    bool moved = position != b.lastPosition_ || !SameQuat(rotation, b.lastRotation_);
    if (b.BulletKinematic()) {
        // Bullet takes the velocity of a kinematic body from where it is asked to go.
        b.motion_->Target = pose;
        b.preStepVelocity_ = (position - b.lastPosition_) / static_cast<float>(Runtime::PHYSICS_STEP);
    } else {
        if (moved) {
            // Wakes the neighbours while the body's bounds are still the old ones.
            WakeAround(*b.body_);
            b.body_->setCenterOfMassTransform(pose);
            b.motion_->Target = pose;
            b.body_->activate(true);
            world_->updateSingleAabb(b.body_.get());
        }
        // Read before the simulation, because afterwards the collision has already changed it;
        // DispatchContacts works out relative velocities from this value.
        b.preStepVelocity_ = ToGlm(b.body_->getLinearVelocity());
    }
    b.previousPosition_ = b.lastPosition_;
    b.lastPosition_ = position;
    b.lastRotation_ = rotation;

    // Parts on other objects (bones) may have moved against the body.
    if (auto* compound = dynamic_cast<btCompoundShape*>(b.shape_.get())) {
        Quaternion inverse = glm::inverse(rotation);
        bool changed = false;
        for (size_t i = 0; i < b.parts_.size(); ++i) {
            Collider* c = b.parts_[i];
            if (&c->Owner() == &b.Owner()) continue;
            Transform& ct = c->GetTransform();
            // Measured in the body's frame, which is what lastPosition_ holds for a part; a world
            // position would differ whenever the body itself moved.
            Vector3 p = inverse * (ct.Position() - position);
            Quaternion r = glm::normalize(inverse * ct.Rotation());
            if (p == c->lastPosition_ && SameQuat(r, c->lastRotation_)) continue;
            c->lastPosition_ = p;
            c->lastRotation_ = r;
            // The last argument puts off the compound's own bounds, which are worked out once
            // after the loop. The centre of mass stays where BuildBody put it, even when bones
            // move.
            compound->updateChildTransform(static_cast<int>(i),
                                           Pose(p + r * (c->ShapeCenter() * c->scale_) - b.centerOfMass_, r), false);
            changed = true;
        }
        if (changed) {
            compound->recalculateLocalAabb();
            world_->updateSingleAabb(b.body_.get());
        }
    }
    // Followers are synced after the body, when its transform has taken the move target or been
    // put back.
    for (Collider* c : b.attached_) SyncCollider(*c);
}

void PhysicsWorld::ApplyTransformMoves() {
    // A collider moved under another body, or out from under its own, joins where it is now.
    std::vector<Collider*> moved;
    // Colliders to be moved are gathered first, because RebuildCollider removes them from
    // colliders_ and appends them again, which would upset this loop.
    for (Collider* c : colliders_) {
        RigidBody* nearest = NearestBody(*c);
        // A body outside this world counts as none, just as in AddCollider. Without this the
        // collider would look misplaced, and be rebuilt, at each step.
        if (nearest && nearest->world_ != this) nearest = nullptr;
        if (nearest != c->body_) moved.push_back(c);
    }
    for (Collider* c : moved) RebuildCollider(*c);
    // Comes before the syncing, because the loops below work on Bullet objects that a dirty body
    // lacks or has out of date.
    Flush();
    for (Collider* c : colliders_) {
        if (!c->object_) continue;
        if (c->Owner().Layer() != c->layer_) {
            c->layer_ = c->Owner().Layer();
            RefreshPairs(*c->object_);
        }
        // Colliders that follow a body are left to SyncBody, which moves them after it.
        if (!c->body_) SyncCollider(*c);
    }
    for (Collider* c : colliders_)
        if (!c->object_ && c->body_ && c->Owner().Layer() != c->layer_) {
            // A part's own layer decides its pairs: the body's pairs are made again.
            c->layer_ = c->Owner().Layer();
            if (c->body_->body_) RefreshPairs(*c->body_->body_);
        }
    for (RigidBody* b : bodies_) SyncBody(*b);
}

void PhysicsWorld::WriteBack() {
    for (RigidBody* b : bodies_) {
        // Kinematic bodies follow their transforms and sleeping ones have not moved, so writing
        // either back would only add rounding.
        if (!b->body_ || b->BulletKinematic() || !b->body_->isActive()) continue;
        const btTransform& pose = b->body_->getWorldTransform();
        Quaternion rotation = glm::normalize(ToGlm(pose.getRotation()));
        // Undoes the shift by the centre of mass: with the Bullet origin at (0,1,0), a centre of
        // (0,0.5,0) and no rotation, the object goes to (0,0.5,0).
        Vector3 position = ToGlm(pose.getOrigin()) - rotation * b->centerOfMass_;
        Transform& t = b->GetTransform();
        t.SetPositionAndRotation(position, rotation);
        // Read back from the transform and not taken from the values above: under a parent the two
        // can differ by rounding, and SyncBody would take that for a move.
        b->lastPosition_ = t.Position();
        b->lastRotation_ = t.Rotation();
        for (Collider* c : b->attached_) SyncCollider(*c);
    }
}

void PhysicsWorld::Step(float seconds) {
    // Written this way round so that NaN is turned away as well.
    if (!(seconds > 0)) return;
    ApplyTransformMoves();
    // With no substeps allowed Bullet takes exactly one step of the given length and neither
    // splits nor interpolates it.
    world_->stepSimulation(seconds, 0, seconds);
    WriteBack();
    // Comes after WriteBack, so callbacks see the transforms of the finished step.
    DispatchContacts();
}

// ---- contacts

namespace {
bool Receives(const SceneObject& target) { return target.IsActiveInTree() && !target.IsDestroying(); }

template <class F>
void Deliver(SceneObject& target, const char* what, F&& call) {
    const auto& components = target.Components();
    // Goes by index and asks for the size each time, because a callback may add components, which
    // would break an iterator.
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (!c->Alive()) continue;
        try {
            // An exception is logged and ends only this component's call; the other components and
            // the remaining pairs still get theirs.
            call(*c);
        } catch (const std::exception& error) {
            Log::Error("{}::{} - {}", target.Name(), what, error.what());
        } catch (...) {
            Log::Error("{}::{} - unknown error", target.Name(), what);
        }
    }
}
}  // namespace

// Gathers the touching pairs from Bullet's manifolds, sorts them by key and compares them with the
// sorted pairs of the last step. All points are copied out of Bullet before the first callback,
// because a callback may destroy a collider and its manifolds with it.
void PhysicsWorld::DispatchContacts() {
    std::vector<Pair> current;
    std::unordered_map<uint64_t, size_t> index;
    int manifolds = dispatcher_->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        int points = m->getNumContacts();
        if (points == 0) continue;
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            // A manifold can hold points of shapes that are near but apart; a gap wider than
            // CONTACT_OFFSET does not count as touching.
            if (p.getDistance() > CONTACT_OFFSET) continue;
            Collider* a = ColliderOf(m->getBody0(), p.m_index0);
            Collider* b = ColliderOf(m->getBody1(), p.m_index1);
            if (!a || !b || a == b) continue;
            bool swap = a->Id() > b->Id();
            if (swap) std::swap(a, b);
            // The lower id fills the upper half, so colliders 3 and 7 have the key (3 << 32) | 7
            // whichever side Bullet names first, and all their points end up in one pair.
            uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(a->Id())) << 32) | static_cast<uint32_t>(b->Id());
            auto [it, added] = index.try_emplace(key, current.size());
            if (added) {
                Pair pair;
                pair.Key = key;
                pair.IdA = a->Id();
                pair.IdB = b->Id();
                pair.A = a;
                pair.B = b;
                pair.Trigger = a->IsTrigger() || b->IsTrigger();
                current.push_back(std::move(pair));
            }
            Pair& pair = current[it->second];
            // A trigger pair only needs to exist: its callbacks get the other collider and no
            // points. It does not mark a body as pushed either.
            if (pair.Trigger) continue;
            Pair::Point point{p.getPositionWorldOnA(), p.getPositionWorldOnB(), p.m_normalWorldOnB, p.getDistance(),
                              p.getAppliedImpulse()};
            if (swap) {
                // The normal points from B towards A, so when the sides change places it has to be
                // turned as well as the positions exchanged.
                std::swap(point.OnA, point.OnB);
                point.NormalOnB = -point.NormalOnB;
            }
            pair.Points.push_back(point);
            // Only overlap deeper than the offset counts as a push; shapes that merely touch lie
            // within it.
            if (point.Distance < -CONTACT_OFFSET) {
                if (RigidBody* body = a->AttachedRigidBody(); body && body->driven_) body->pushed_ = true;
                if (RigidBody* body = b->AttachedRigidBody(); body && body->driven_) body->pushed_ = true;
            }
        }
    }
    std::sort(current.begin(), current.end(), [](const Pair& x, const Pair& y) { return x.Key < y.Key; });

    auto stillHere = [this](const Ref<Collider>& ref, int id) {
        Collider* c = ref.Get();
        // The id tells apart a collider that left and joined again: the reference still finds it,
        // but it has a new id. One that was rebuilt keeps its id and passes.
        return c && c->world_ == this && c->Id() == id;
    };
    auto velocityOf = [](Collider* c) { return c->AttachedRigidBody() ? c->AttachedRigidBody()->preStepVelocity_ : Vector3(0); };
    auto contactFor = [&](const Pair& pair, bool sideA) {
        Contact contact;
        Collider* self = sideA ? pair.A.Get() : pair.B.Get();
        Collider* other = sideA ? pair.B.Get() : pair.A.Get();
        contact.OtherCollider = other;
        contact.OtherRigidBody = other->AttachedRigidBody();
        contact.ThisCollider = self;
        // The other's velocity as seen from this side: moving at (2,0,0) into a wall that stands
        // still gives (-2,0,0) here and (2,0,0) on the wall's side.
        contact.RelativeVelocity = velocityOf(other) - velocityOf(self);
        btVector3 impulse(0, 0, 0);
        contact.Points.reserve(pair.Points.size());
        for (const Pair::Point& p : pair.Points) {
            // On both sides the normal points towards the receiver, and so does the impulse summed
            // from it.
            btVector3 normal = sideA ? p.NormalOnB : -p.NormalOnB;
            contact.Points.push_back({ToGlm(sideA ? p.OnB : p.OnA), ToGlm(normal), p.Distance, p.Impulse});
            impulse += normal * p.Impulse;
        }
        contact.Impulse = ToGlm(impulse);
        return contact;
    };
    enum class Phase { Begin, Stay, End };
    auto raise = [&](const Pair& pair, Phase phase) {
        Collider* a = pair.A.Get();
        Collider* b = pair.B.Get();
        if (!a || !b) return;
        SceneObject& receiverA = a->ContactReceiver();
        SceneObject& receiverB = b->ContactReceiver();
        // Both sides are asked before either hears: a callback that destroys
        // the other side does not take its call away.
        bool toA = Receives(receiverA), toB = Receives(receiverB);
        if (pair.Trigger) {
            const char* what = phase == Phase::Begin ? "OnTriggerBegin" : phase == Phase::Stay ? "OnTriggerStay" : "OnTriggerEnd";
            auto call = [phase](Component& c, Collider& other) {
                if (phase == Phase::Begin) c.OnTriggerBegin(other);
                else if (phase == Phase::Stay) c.OnTriggerStay(other);
                else c.OnTriggerEnd(other);
            };
            Ref<Collider> refA = a, refB = b;
            // The other collider is looked up anew before each call, because an earlier component
            // may have destroyed it; the remaining components then hear nothing.
            if (toA) Deliver(receiverA, what, [&](Component& c) { if (Collider* o = refB.Get()) call(c, *o); });
            if (toB && refB.Get()) Deliver(receiverB, what, [&](Component& c) { if (Collider* o = refA.Get()) call(c, *o); });
            return;
        }
        const char* what = phase == Phase::Begin ? "OnContactBegin" : phase == Phase::Stay ? "OnContactStay" : "OnContactEnd";
        auto call = [phase](Component& c, const Contact& contact) {
            if (phase == Phase::Begin) c.OnContactBegin(contact);
            else if (phase == Phase::Stay) c.OnContactStay(contact);
            else c.OnContactEnd(contact);
        };
        // Both contacts are made before the first callback, while both colliders are certain to
        // exist.
        Contact forA = contactFor(pair, true);
        Contact forB = contactFor(pair, false);
        Ref<Collider> refB = b;
        if (toA) Deliver(receiverA, what, [&](Component& c) { call(c, forA); });
        if (toB && refB.Get()) Deliver(receiverB, what, [&](Component& c) { call(c, forB); });
    };

    std::vector<Pair> previous = std::move(pairs_);
    pairs_ = std::move(current);
    size_t i = 0, j = 0;
    // Merges two lists sorted by key: with old keys 1 and 3 and new keys 3 and 5, pair 1 ends,
    // pair 3 stays and pair 5 begins.
    while (i < previous.size() || j < pairs_.size()) {
        if (j == pairs_.size() || (i < previous.size() && previous[i].Key < pairs_[j].Key)) {
            const Pair& gone = previous[i++];
            // A pair ends quietly when one of its colliders left the world.
            if (stillHere(gone.A, gone.IdA) && stillHere(gone.B, gone.IdB)) {
                Pair ended = gone;
                // Nothing touches any more, so the contact of an ended pair has no points and a
                // zero impulse.
                ended.Points.clear();
                raise(ended, Phase::End);
            }
        } else if (i == previous.size() || pairs_[j].Key < previous[i].Key) {
            raise(pairs_[j++], Phase::Begin);
        } else {
            raise(pairs_[j++], Phase::Stay);
            ++i;
        }
    }
}

// ---- queries

namespace {
// The length of one piece in CastSphere: a sweep of 50 is made as 16, 16, 16 and 2.
constexpr float QUERY_PIECE = 16;

bool NormalizeQuery(const Vector3& origin, const Vector3& direction, float& maxDistance, Vector3& unit) {
    // NaN is tested by itself because it would pass the comparison with zero. An infinite distance
    // is allowed and cut to the limit below.
    if (!Finite(origin) || !Finite(direction) || std::isnan(maxDistance) || maxDistance <= 0) return false;
    unit = Math::Normalized(direction);
    if (unit == Vector3(0)) return false;
    maxDistance = std::min(maxDistance, PhysicsWorld::MAX_QUERY_DISTANCE);
    return true;
}
}  // namespace

bool PhysicsWorld::CastRay(const Vector3& origin, const Vector3& direction, float maxDistance, const Filter& filter,
                           Hit* hit) {
    Vector3 unit;
    if (!NormalizeQuery(origin, direction, maxDistance, unit)) return false;
    // Builds dirty bodies, whose Bullet objects are missing or out of date. Transforms moved since
    // the last step are not read.
    Flush();
    btVector3 from = ToBt(origin), to = ToBt(origin + unit * maxDistance);
    RayCallback callback({filter.LayerMask, HitsTriggers(filter), filter.IgnoreBody}, false, from, to);
    world_->rayTest(from, to, callback);
    if (callback.Hits.empty()) return false;
    if (hit) {
        const Found& f = callback.Hits[0];
        // Bullet gives the hit as a fraction of the ray: 0.2 of a distance of 50 is 10. The
        // clamped distance has to be used, since the ray was built from it.
        hit->Distance = f.Fraction * maxDistance;
        hit->Point = origin + unit * hit->Distance;
        hit->Normal = Math::Normalized(f.Normal);
        hit->SetCollider(f.Hit);
    }
    return true;
}

std::vector<Hit> PhysicsWorld::CastRayAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                          const Filter& filter) {
    std::vector<Hit> hits;
    Vector3 unit;
    if (!NormalizeQuery(origin, direction, maxDistance, unit)) return hits;
    Flush();
    btVector3 from = ToBt(origin), to = ToBt(origin + unit * maxDistance);
    RayCallback callback({filter.LayerMask, HitsTriggers(filter), filter.IgnoreBody}, true, from, to);
    world_->rayTest(from, to, callback);
    // Bullet visits objects in no useful order, so the nearest-first order is made here.
    SortFound(callback.Hits);
    hits.reserve(callback.Hits.size());
    for (const Found& f : callback.Hits) {
        Hit h;
        h.Distance = f.Fraction * maxDistance;
        h.Point = origin + unit * h.Distance;
        h.Normal = Math::Normalized(f.Normal);
        h.SetCollider(f.Hit);
        hits.push_back(std::move(h));
    }
    return hits;
}

void PhysicsWorld::Sweep(btConvexShape& shape, const Vector3& origin, const Quaternion& rotation,
                         const Vector3& direction, float maxDistance, const Filter& filter, bool all,
                         std::vector<Hit>& out, const std::vector<int>& skipIds, bool skipTouchedTriangles) {
    SweepCallback callback({filter.LayerMask, HitsTriggers(filter), filter.IgnoreBody}, all, filter.OnlyFacing,
                           skipTouchedTriangles, ToBt(direction), skipIds);
    // Start and end share one rotation, so the shape slides without turning. Direction must be a
    // unit vector for the fractions to turn into distances.
    world_->convexSweepTest(&shape, Pose(origin, rotation), Pose(origin + direction * maxDistance, rotation), callback);
    SortFound(callback.Hits);
    for (const Found& f : callback.Hits) {
        Hit h;
        // Distances count from the origin given to this call; a caller that sweeps in pieces adds
        // the start of its piece.
        h.Distance = f.Fraction * maxDistance;
        h.Normal = Math::Normalized(f.Normal);
        h.SetCollider(f.Hit);
        out.push_back(std::move(h));
    }
}

// Cuts a cast to where it leaves the bounds of all objects, widened by the radius and 1. With
// bounds of -10..10 on x and radius 0.5 the range is -11.5..11.5, so a cast from x = 0 along x
// reaches 11.5.
float PhysicsWorld::ReachInWorld(const Vector3& origin, const Vector3& unit, float radius, float maxDistance) const {
    btVector3 low, high;
    broadphase_->getBroadphaseAabb(low, high);
    float near = 0, far = maxDistance;
    for (int i = 0; i < 3; ++i) {
        float lo = low[i] - radius - 1, hi = high[i] + radius + 1;
        if (!(lo <= hi)) return 0;  // an empty world
        float o = origin[i], d = unit[i];
        // A cast parallel to this pair of planes never crosses them: it lies between them all the
        // way or misses the world. The division below would fail for it.
        if (d == 0) {
            if (o < lo || o > hi) return 0;
            continue;
        }
        float t0 = (lo - o) / d, t1 = (hi - o) / d;
        near = std::max(near, std::min(t0, t1));
        far = std::min(far, std::max(t0, t1));
    }
    // When the cast enters one axis' range after it has left another's, it misses the bounds, and
    // 0 tells the caller to stop.
    return near <= far ? far : 0;
}

bool PhysicsWorld::CastSphere(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                              const Filter& filter, Hit* hit) {
    Vector3 unit;
    if (!NormalizeQuery(origin, direction, maxDistance, unit) || !(radius >= 0)) return false;
    // A sphere without size is a ray, and OverlapSphere and the sweep need a positive radius.
    if (radius == 0) return CastRay(origin, direction, maxDistance, filter, hit);
    Flush();
    maxDistance = ReachInWorld(origin, unit, radius, maxDistance);
    if (!(maxDistance > 0)) return false;
    // Of a mesh or the terrain, only the triangles it starts in are passed over.
    std::vector<int> inside;
    for (Collider* c : OverlapSphere(origin, radius, filter))
        if (c->Convex()) inside.push_back(c->Id());
    btSphereShape sphere(radius);
    std::vector<Hit> hits;
    // Bullet tests every triangle along the whole sweep even after a near hit;
    // short pieces, nearest first, stop at the first piece that hits.
    float begin = 0;
    // Touched triangles are passed over in the first piece only: a later piece starts midway, and
    // a triangle touched there is a true hit. The ids in inside are skipped in each piece.
    for (; begin < maxDistance && hits.empty(); begin += QUERY_PIECE)
        Sweep(sphere, origin + unit * begin, Math::Identity(), unit, std::min(QUERY_PIECE, maxDistance - begin), filter,
              false, hits, inside, begin == 0);
    if (hits.empty()) return false;
    if (hit) {
        *hit = hits[0];
        // The loop adds one more piece after the hit, which is taken off again: a hit 5 into the
        // third piece leaves begin at 48, and 5 + 48 - 16 is 37.
        hit->Distance += begin - QUERY_PIECE;
        // Goes to the sphere's centre at the hit and back along the normal to its surface. Radius
        // 0.5 dropped from y = 5 onto a floor at 0 travels 4.5, and 0.5 - 0.5 puts the point on
        // the floor.
        hit->Point = origin + unit * hit->Distance - hit->Normal * radius;
    }
    return true;
}

std::vector<Hit> PhysicsWorld::CastSphereAll(const Vector3& origin, float radius, const Vector3& direction,
                                             float maxDistance, const Filter& filter) {
    std::vector<Hit> hits;
    Vector3 unit;
    if (!NormalizeQuery(origin, direction, maxDistance, unit) || !(radius >= 0)) return hits;
    if (radius == 0) return CastRayAll(origin, direction, maxDistance, filter);
    Flush();
    std::vector<int> inside;
    for (Collider* c : OverlapSphere(origin, radius, filter)) {
        // Unlike in CastSphere, meshes go into the list too, so a collider already reported here
        // does not come again from the sweep.
        inside.push_back(c->Id());
        Hit h;
        // There is no surface normal for a collider the sphere starts in, so the direction back
        // along the cast stands in.
        h.Normal = -unit;
        h.SetCollider(c);
        hits.push_back(std::move(h));
    }
    // OverlapSphere sorts by distance, but all of these are hits at the very start, where ties go
    // by id.
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.GetCollider()->Id() < b.GetCollider()->Id(); });
    maxDistance = ReachInWorld(origin, unit, radius, maxDistance);
    if (!(maxDistance > 0)) return hits;
    btSphereShape sphere(radius);
    // Marks where the sweep's hits begin; the ones before it must keep their point as it is.
    size_t first = hits.size();
    Sweep(sphere, origin, Math::Identity(), unit, maxDistance, filter, true, hits, inside);
    for (size_t i = first; i < hits.size(); ++i)
        hits[i].Point = origin + unit * hits[i].Distance - hits[i].Normal * radius;
    return hits;
}

bool PhysicsWorld::CastCapsule(const Vector3& point0, const Vector3& point1, float radius, const Vector3& direction,
                               float maxDistance, const Filter& filter, Hit* hit) {
    Vector3 unit;
    if (!NormalizeQuery(point0, direction, maxDistance, unit) || !Finite(point1) || !(radius > 0)) return false;
    Flush();
    // The reach is measured from point0, so the radius is widened by the capsule's length to take
    // in point1 wherever it lies.
    maxDistance = ReachInWorld(point0, unit, radius + Math::Distance(point0, point1), maxDistance);
    if (!(maxDistance > 0)) return false;
    // Bullet's capsule height is the distance between the centres of its two end spheres, so it is
    // exactly that of the two points.
    btCapsuleShape capsule(radius, Math::Distance(point0, point1));
    std::vector<Hit> hits;
    // No ids are skipped, so a collider the capsule overlaps at the start can be reported, unlike
    // in CastSphere.
    Sweep(capsule, (point0 + point1) * 0.5f, RotationFromUp(point1 - point0), unit, maxDistance, filter, false, hits, {});
    if (hits.empty()) return false;
    if (hit) *hit = hits[0];
    return true;
}

std::vector<Collider*> PhysicsWorld::Overlap(btConvexShape& shape, const Vector3& position,
                                             const Quaternion& rotation, const Vector3& from, const Filter& filter) {
    Flush();
    btCollisionObject query;
    query.setCollisionShape(&shape);
    query.setWorldTransform(Pose(position, rotation));
    // Marks the object as a query, so that ColliderOf does not take its user pointer for a
    // collider or body.
    query.setUserIndex(KIND_QUERY);
    OverlapCallback callback({filter.LayerMask, HitsTriggers(filter), filter.IgnoreBody}, &query, ToBt(from));
    world_->contactTest(&query, callback);
    // Distance is measured from the point given in from to the nearest contact point, and equal
    // distances go by id, so the same scene gives the same order.
    std::sort(callback.Hits.begin(), callback.Hits.end(), [](const auto& a, const auto& b) {
        return a.Distance != b.Distance ? a.Distance < b.Distance : a.Hit->Id() < b.Hit->Id();
    });
    std::vector<Collider*> found;
    found.reserve(callback.Hits.size());
    for (const auto& e : callback.Hits) found.push_back(e.Hit);
    return found;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vector3& center, float radius, const Filter& filter) {
    // Written as not greater than zero so that NaN is turned away too; an infinite radius needs
    // its own test.
    if (!Finite(center) || !(radius > 0) || !std::isfinite(radius)) return {};
    btSphereShape sphere(radius);
    return Overlap(sphere, center, Math::Identity(), center, filter);
}

std::vector<Collider*> PhysicsWorld::OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                                    const Filter& filter) {
    if (!Finite(point0) || !Finite(point1) || !(radius > 0) || !std::isfinite(radius)) return {};
    float length = Math::Distance(point0, point1);
    // Ends this close together make a sphere, and the axis between them would be mostly rounding.
    if (length < 1e-5f) return OverlapSphere(point0, radius, filter);
    btCapsuleShape capsule(radius, length);
    // The shape sits midway between the ends, but colliders are ranked by their distance from
    // point0.
    return Overlap(capsule, (point0 + point1) * 0.5f, RotationFromUp(point1 - point0), point0, filter);
}

Vector3 PhysicsWorld::CapsuleDepenetration(const Vector3& point0, const Vector3& point1, float radius,
                                           const Filter& filter, float maxStaticDepth) {
    if (!Finite(point0) || !Finite(point1) || !(radius > 0)) return Vector3(0);
    Flush();
    btCapsuleShape capsule(radius, Math::Distance(point0, point1));
    btCollisionObject query;
    query.setCollisionShape(&capsule);
    query.setWorldTransform(Pose((point0 + point1) * 0.5f, RotationFromUp(point1 - point0)));
    query.setUserIndex(KIND_QUERY);
    Filter solid = filter;
    // A trigger does not block, so it must not push the capsule, whatever rule the caller's filter
    // has.
    solid.TriggerRule = Triggers::Ignore;
    OverlapCallback callback({solid.LayerMask, false, solid.IgnoreBody}, &query, ToBt(point0));
    world_->contactTest(&query, callback);
    btVector3 push(0, 0, 0);
    for (const auto& e : callback.Hits) {
        // Overlaps of up to 0.0001 are taken as mere touching and give no push.
        if (!(e.Depth < -1e-4f)) continue;
        // With a limit of 0.3, a static collider 0.5 deep gives no push and one 0.2 deep pushes by
        // 0.2. Colliders that belong to a body push at any depth.
        if (!e.Hit->AttachedRigidBody() && -e.Depth > maxStaticDepth) continue;
        // Depth is negative, so the sign is turned to move the capsule out. Each collider adds the
        // push of its deepest point: a floor 0.1 deep and a wall 0.2 deep give 0.1 up and 0.2
        // sideways together.
        push += e.Push * -e.Depth;
    }
    return ToGlm(push);
}
