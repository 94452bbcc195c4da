/*
 * Checks and stores a triangle list and, when a shape is asked for, builds a Bullet triangle mesh
 * with a bounding-volume tree from it. Bullet does not copy the arrays it is given, so indices_,
 * scaledVertices_ and mesh_ must outlive the shape.
 */
#include "platform/physics/MeshCollider.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/SceneObject.h"
#include "platform/physics/BulletConvert.h"

using namespace bullet_convert;

MeshCollider::MeshCollider() = default;
MeshCollider::~MeshCollider() = default;

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int32_t> indices) {
    if (indices.size() % 3 != 0)
        throw std::invalid_argument("MeshCollider::SetMesh - the index count " + std::to_string(indices.size()) +
                                    " is not a multiple of 3");
    for (int32_t index : indices)
        if (index < 0 || static_cast<size_t>(index) >= vertices.size())
            throw std::invalid_argument("MeshCollider::SetMesh - index " + std::to_string(index) + " is out of range");
    for (const Vector3& v : vertices)
        if (!Finite(v)) throw std::invalid_argument("MeshCollider::SetMesh - a vertex is not finite");
    // Reached only when all checks have passed, so a refused mesh leaves the old one as it was.
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    ShapeChanged();
}

std::unique_ptr<btCollisionShape> MeshCollider::CreateShape(const Vector3& scale) {
    if (indices_.empty()) return std::make_unique<btEmptyShape>();
    scaledVertices_.clear();
    scaledVertices_.reserve(vertices_.size() * 3);
    for (const Vector3& v : vertices_) {
        // The scale goes into the vertices themselves, so the Bullet shape needs none; another
        // scale takes another CreateShape.
        Vector3 s = v * scale;
        scaledVertices_.insert(scaledVertices_.end(), {s.x, s.y, s.z});
    }
    mesh_ = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(indices_.size() / 3), indices_.data(), static_cast<int>(3 * sizeof(int32_t)),
        static_cast<int>(vertices_.size()), scaledVertices_.data(), static_cast<int>(3 * sizeof(float)));
    return std::make_unique<btBvhTriangleMeshShape>(mesh_.get(), true);
}
