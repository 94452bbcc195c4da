/*
 * Turns a grid of heights into a Bullet triangle mesh and answers height queries from the same
 * grid. SetHeights checks and stores the samples, CreateShape expands them into scaled vertices
 * and indices, and SampleHeight interpolates them directly without touching the mesh. Both split a
 * cell along the same diagonal, so a change to one must be made in the other.
 */
#include "platform/physics/TerrainCollider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/SceneObject.h"
#include "platform/physics/BulletConvert.h"

using namespace bullet_convert;

// Defined here because mesh_ points to a type the header only forward-declares, and unique_ptr
// needs the full type to delete it.
TerrainCollider::TerrainCollider() = default;
TerrainCollider::~TerrainCollider() = default;

void TerrainCollider::SetHeights(int samplesX, int samplesZ, float sizeX, float sizeZ, std::vector<float> heights) {
    constexpr int MAX_SAMPLES = 4097;
    // One cell needs two samples a side, and the cell size divides by samples - 1. The upper limit
    // keeps the index count, 6 * 4096 * 4096 = 100663296, within an int.
    if (samplesX < 2 || samplesZ < 2 || samplesX > MAX_SAMPLES || samplesZ > MAX_SAMPLES)
        throw std::invalid_argument("TerrainCollider::SetHeights - sample counts must be 2.." +
                                    std::to_string(MAX_SAMPLES));
    if (!(std::isfinite(sizeX) && sizeX > 0 && std::isfinite(sizeZ) && sizeZ > 0))
        throw std::invalid_argument("TerrainCollider::SetHeights - sizes must be positive and finite");
    if (heights.size() != static_cast<size_t>(samplesX) * static_cast<size_t>(samplesZ))
        throw std::invalid_argument("TerrainCollider::SetHeights - expected " +
                                    std::to_string(samplesX * samplesZ) + " heights, got " +
                                    std::to_string(heights.size()));
    for (float h : heights)
        if (!std::isfinite(h)) throw std::invalid_argument("TerrainCollider::SetHeights - a height is not finite");
    // Nothing is assigned until every check has passed, so a refused call leaves the previous
    // terrain whole.
    samplesX_ = samplesX;
    samplesZ_ = samplesZ;
    sizeX_ = sizeX;
    sizeZ_ = sizeZ;
    heights_ = std::move(heights);
    ShapeChanged();
}

// Unchecked: callers keep x and z inside the grid. With samplesX_ = 3, sample (1, 2) is
// heights_[7].
float TerrainCollider::HeightSample(int x, int z) const {
    return heights_[static_cast<size_t>(z) * static_cast<size_t>(samplesX_) + static_cast<size_t>(x)];
}

float TerrainCollider::SampleHeight(const Vector3& worldPosition) const {
    Vector3 origin = GetTransform().Position();
    Vector3 scale = GetTransform().LossyScale();
    float cellX = sizeX_ * scale.x / static_cast<float>(samplesX_ - 1);
    float cellZ = sizeZ_ * scale.z / static_cast<float>(samplesZ_ - 1);
    // A zero, negative or NaN cell size leaves before the divisions below.
    if (!(cellX > 0 && cellZ > 0)) return origin.y;
    float fx = (worldPosition.x - origin.x) / cellX;
    float fz = (worldPosition.z - origin.z) / cellZ;
    // Written as a negated test so that NaN also takes this exit and never reaches the int casts.
    if (!(fx >= 0 && fz >= 0 && fx <= static_cast<float>(samplesX_ - 1) && fz <= static_cast<float>(samplesZ_ - 1)))
        return origin.y;
    // A point on the far edge belongs to the last cell: with 5 samples, fx = 4 gives x = 3 and u =
    // 1, so x + 1 stays in the grid.
    int x = std::min(static_cast<int>(fx), samplesX_ - 2);
    int z = std::min(static_cast<int>(fz), samplesZ_ - 2);
    float u = fx - static_cast<float>(x);
    float v = fz - static_cast<float>(z);
    // With heights 0, 2, 4, 10 in this order and u = 0.75, v = 0.5, the sum exceeds 1, so h = 10 -
    // 6 * 0.25 - 8 * 0.5 = 4.5.
    float h00 = HeightSample(x, z), h10 = HeightSample(x + 1, z), h01 = HeightSample(x, z + 1),
          h11 = HeightSample(x + 1, z + 1);
    // The cell's two triangles split along the diagonal from (x+1, z) to (x, z+1).
    float h = u + v <= 1 ? h00 + (h10 - h00) * u + (h01 - h00) * v
                         : h11 + (h01 - h11) * (1 - u) + (h10 - h11) * (1 - v);
    return origin.y + h * scale.y;
}

// Refills the buffers that the previous shape reads through mesh_, so that shape must be out of
// use by the time this runs.
std::unique_ptr<btCollisionShape> TerrainCollider::CreateShape(const Vector3& scale) {
    vertices_.clear();
    vertices_.reserve(heights_.size() * 3);
    float stepX = sizeX_ / static_cast<float>(samplesX_ - 1);
    float stepZ = sizeZ_ / static_cast<float>(samplesZ_ - 1);
    for (int z = 0; z < samplesZ_; ++z)
        for (int x = 0; x < samplesX_; ++x)
            vertices_.insert(vertices_.end(), {static_cast<float>(x) * stepX * scale.x, HeightSample(x, z) * scale.y,
                                               static_cast<float>(z) * stepZ * scale.z});
    indices_.clear();
    indices_.reserve(static_cast<size_t>(samplesX_ - 1) * static_cast<size_t>(samplesZ_ - 1) * 6);
    for (int z = 0; z + 1 < samplesZ_; ++z)
        for (int x = 0; x + 1 < samplesX_; ++x) {
            // With samplesX_ = 3, cell (1, 0) has corners 1, 2, 4, 5 and gives triangles 1, 4, 2
            // and 2, 4, 5.
            int32_t i00 = z * samplesX_ + x, i10 = i00 + 1, i01 = i00 + samplesX_, i11 = i01 + 1;
            // Wound so that the faces look up.
            indices_.insert(indices_.end(), {i00, i01, i10, i10, i01, i11});
        }
    // Bullet keeps these pointers rather than copying the data, so they are taken only once both
    // vectors are full. Strides are in bytes.
    mesh_ = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(indices_.size() / 3), indices_.data(), static_cast<int>(3 * sizeof(int32_t)),
        static_cast<int>(heights_.size()), vertices_.data(), static_cast<int>(3 * sizeof(float)));
    // The shape holds mesh_ as a raw pointer; the collider owns it and must keep it as long as the
    // shape lives.
    return std::make_unique<btBvhTriangleMeshShape>(mesh_.get(), true);
}
