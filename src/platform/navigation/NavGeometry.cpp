/*
 * Gathers the world-space triangles that a navigation mesh is built from, added one by one, as
 * boxes, or read from the static Bullet objects behind a scene's colliders. Whatever the source, a
 * triangle passes through AddTriangle, which appends three new vertices and their indices.
 * Vertices are not shared between triangles, so the indices simply count up. The bounds grow with
 * the vertices, and the hash covers both arrays, so the same triangles added in another order give
 * another hash.
 */
#include "platform/navigation/NavGeometry.h"

#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <limits>
#include <unordered_map>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/navigation/NavHash.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"

namespace {
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Vector3 ToVector(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }

// Every triangle of a concave shape, in world space.
struct TriangleCollector : btInternalTriangleIndexCallback {
    NavGeometry* Geometry;
    btTransform Pose;
    TriangleCollector(NavGeometry* geometry, const btTransform& pose) : Geometry(geometry), Pose(pose) {}
    void internalProcessTriangleIndex(btVector3* triangle, int, int) override {
        Geometry->AddTriangle(ToVector(Pose * triangle[0]), ToVector(Pose * triangle[1]), ToVector(Pose * triangle[2]));
    }
};
}  // namespace

int NavGeometry::AddVertex(const Vector3& v) {
    // The first vertex sets both bounds; growing them from their zero defaults would stretch them
    // to the world's origin.
    if (vertices_.empty()) {
        min_ = v;
        max_ = v;
    } else {
        min_ = glm::min(min_, v);
        max_ = glm::max(max_, v);
    }
    vertices_.insert(vertices_.end(), {v.x, v.y, v.z});
    return static_cast<int>(vertices_.size() / 3 - 1);
}

bool NavGeometry::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
    // Checked before any vertex is added, so a refused triangle leaves neither a stray vertex nor
    // a NaN in the bounds, from which the builder sizes its tile grid.
    if (!(Finite(a) && Finite(b) && Finite(c))) return false;
    int ia = AddVertex(a), ib = AddVertex(b), ic = AddVertex(c);
    triangles_.insert(triangles_.end(), {ia, ib, ic});
    return true;
}

void NavGeometry::AddBox(const Vector3& center, const Vector3& half, const Quaternion& rotation) {
    // Bits 0, 1 and 2 of the index choose the positive x, y and z side: corner 5 (binary 101) is
    // +x, -y, +z. FACES depends on this numbering; {2, 6, 7, 3} is the top, and its order gives a
    // normal along +y.
    Vector3 corner[8];
    for (int i = 0; i < 8; ++i)
        corner[i] = center + rotation * Vector3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                                                (i & 4) ? half.z : -half.z);
    // Two triangles per face, wound so that each faces out.
    static constexpr int FACES[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : FACES) {
        AddTriangle(corner[f[0]], corner[f[1]], corner[f[2]]);
        AddTriangle(corner[f[0]], corner[f[2]], corner[f[3]]);
    }
}

NavGeometry NavGeometry::FromScene(const Scene& scene, PhysicsWorld& world, int layerMask) {
    // Comes first because the poses below are read from Bullet's objects, not from the scene's
    // transforms.
    world.ApplyTransformMoves();
    // The Bullet object of each collider, found through the shape that points back at it.
    std::unordered_map<const void*, const btCollisionObject*> objects;
    const btCollisionObjectArray& all = world.Bullet().getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i)
        if (all[i]->isStaticObject() && all[i]->getCollisionShape())
            objects.emplace(all[i]->getCollisionShape()->getUserPointer(), all[i]);

    NavGeometry geometry;
    for (Collider* collider : scene.FindAllByType<Collider>()) {
        if (!collider->InWorld() || collider->IsTrigger() || collider->AttachedRigidBody()) continue;
        // A collider on layer 3 passes when the mask has bit 3 (value 8) set.
        if (!(layerMask & (1 << collider->Owner().Layer()))) continue;
        auto found = objects.find(collider);
        if (found == objects.end()) continue;
        const btCollisionObject& object = *found->second;
        const btCollisionShape& shape = *object.getCollisionShape();
        const btTransform& pose = object.getWorldTransform();
        if (shape.getShapeType() == BOX_SHAPE_PROXYTYPE) {
            // Bullet stores a box's extents less its collision margin; this call adds the margin
            // back, so the floor lies at the box's full height.
            btVector3 half = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
            btQuaternion q = pose.getRotation();
            geometry.AddBox(ToVector(pose.getOrigin()), ToVector(half), Quaternion(q.w(), q.x(), q.y(), q.z()));
        } else if (shape.getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
            TriangleCollector collector(&geometry, pose);
            btVector3 big(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
            static_cast<const btBvhTriangleMeshShape&>(shape).getMeshInterface()->InternalProcessAllTriangles(
                &collector, -big, big);
        } else if (shape.getShapeType() != EMPTY_SHAPE_PROXYTYPE) {
            Log::Debug("NavGeometry::FromScene - {} left out: only boxes, meshes and terrains are walked on",
                       collider->Owner().Name());
        }
    }
    return geometry;
}

uint64_t NavGeometry::Hash() const {
    NavHash hash;
    hash.Add(vertices_.data(), vertices_.size() * sizeof(float));
    hash.Add(triangles_.data(), triangles_.size() * sizeof(int));
    return hash.Value();
}
