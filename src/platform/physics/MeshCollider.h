#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/Collider.h"

class btTriangleIndexVertexArray;

// A static triangle mesh (a BVH of its triangles), in the object's local frame.
class MeshCollider : public Collider {
public:
    MeshCollider();
    ~MeshCollider() override;

    // Three indices per triangle; refused (std::invalid_argument) when an index
    // is out of range, the count is not a multiple of three or a vertex is not finite.
    void SetMesh(std::vector<Vector3> vertices, std::vector<int32_t> indices);
    size_t TriangleCount() const { return indices_.size() / 3; }

protected:
    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) override;
    float Volume(const Vector3&) const override { return 0; }
    bool Convex() const override { return false; }

private:
    std::vector<Vector3> vertices_;
    std::vector<int32_t> indices_;
    std::vector<float> scaledVertices_;
    std::unique_ptr<btTriangleIndexVertexArray> mesh_;
};
