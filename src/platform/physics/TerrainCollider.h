#pragma once

#include <cstdint>
#include <vector>

#include "platform/physics/Collider.h"

class btTriangleIndexVertexArray;

// A terrain from a grid of height samples, its corner at the object's
// position and extending along +x and +z. Collides as a BVH triangle mesh,
// which answers rays and sweeps faster than a heightfield shape.
class TerrainCollider : public Collider {
public:
    TerrainCollider();
    ~TerrainCollider() override;

    // heights[z * samplesX + x] in metres. Refused (std::invalid_argument)
    // unless both counts are 2..4097, the sizes positive and finite and every
    // height finite.
    void SetHeights(int samplesX, int samplesZ, float sizeX, float sizeZ, std::vector<float> heights);

    int SamplesX() const { return samplesX_; }
    int SamplesZ() const { return samplesZ_; }
    float SizeX() const { return sizeX_; }
    float SizeZ() const { return sizeZ_; }
    // Height of the surface (world y) under a world point, as the triangles
    // interpolate it; the terrain's base height outside its area.
    float SampleHeight(const Vector3& worldPosition) const;

protected:
    std::unique_ptr<btCollisionShape> CreateShape(const Vector3& scale) override;
    float Volume(const Vector3&) const override { return 0; }
    bool Convex() const override { return false; }

private:
    float HeightSample(int x, int z) const;

    int samplesX_ = 2;
    int samplesZ_ = 2;
    float sizeX_ = 1;
    float sizeZ_ = 1;
    std::vector<float> heights_ = std::vector<float>(4, 0.0f);
    std::vector<float> vertices_;
    std::vector<int32_t> indices_;
    std::unique_ptr<btTriangleIndexVertexArray> mesh_;
};
