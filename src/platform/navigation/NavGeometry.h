#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"

class Scene;
class PhysicsWorld;

// The static triangles a navigation mesh is built from, in world space, wound
// so that a floor's normal looks up.
class NavGeometry {
public:
    // Triangles with a vertex that is not finite are left out; false then.
    bool AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
    // A box of half extents `half` about `center`, turned by `rotation`.
    void AddBox(const Vector3& center, const Vector3& half, const Quaternion& rotation = Math::Identity());

    // The solid colliders of the scene on the given layers that stand still
    // (no rigid body, not triggers) as the physics world holds them: boxes,
    // triangle meshes and terrains. Other shapes are left out.
    static NavGeometry FromScene(const Scene& scene, PhysicsWorld& world, int layerMask);

    const std::vector<float>& Vertices() const { return vertices_; }   // x, y, z per vertex
    const std::vector<int>& Triangles() const { return triangles_; }  // three indices per triangle
    size_t TriangleCount() const { return triangles_.size() / 3; }
    bool Empty() const { return triangles_.empty(); }
    Vector3 Min() const { return min_; }
    Vector3 Max() const { return max_; }
    // Changes with every vertex and triangle, in order.
    uint64_t Hash() const;

private:
    int AddVertex(const Vector3& v);

    std::vector<float> vertices_;
    std::vector<int> triangles_;
    Vector3 min_{0};
    Vector3 max_{0};
};
