#pragma once

#include <memory>

#include "platform/engine/Scene.h"
#include "platform/navigation/NavGeometry.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/PhysicsFixture.h"

// A flat 40 m square of ground on the map layer with one 10 x 6 x 10 m
// building in its middle, as the physics world holds them.
namespace nav_fixture {
inline constexpr int MAP_LAYER = 10;
inline constexpr float SIZE = 40;
inline const Vector3 BUILDING_CENTER{20, 3, 20};
inline const Vector3 BUILDING_HALF{5, 3, 5};

inline float Flat(float, float) { return 0; }

inline void BuildTown(Scene& scene) {
    MakeTerrain(scene, Vector3(0), 21, SIZE, &Flat, MAP_LAYER);
    AddBox(MakeObject(scene, "Building", BUILDING_CENTER, MAP_LAYER), BUILDING_HALF * 2.0f);
}

inline NavGeometry TownGeometry(Scene& scene) {
    return NavGeometry::FromScene(scene, PhysicsWorld::Current(), 1 << MAP_LAYER);
}

// Whether the segment passes through the box grown by `margin` (on the ground plane).
inline bool CrossesBuilding(const Vector3& a, const Vector3& b, float margin) {
    Vector3 low = BUILDING_CENTER - BUILDING_HALF - Vector3(margin), high = BUILDING_CENTER + BUILDING_HALF + Vector3(margin);
    for (int i = 0; i <= 100; ++i) {
        Vector3 p = a + (b - a) * (static_cast<float>(i) / 100.0f);
        if (p.x > low.x && p.x < high.x && p.z > low.z && p.z < high.z) return true;
    }
    return false;
}
}  // namespace nav_fixture
