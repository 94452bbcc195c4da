#pragma once

#include <cstdint>

// How a navigation mesh is built: the agent it is walked by and the voxel grid
// Recast samples the geometry on. Every field has a default and a valid range.
struct NavMeshSettings {
    float AgentRadius = 0.4f;  // m, 0.05..10
    float AgentHeight = 1.8f;  // m, 0.1..20
    float AgentClimb = 0.45f;  // m, 0..10: the highest step walked up
    float AgentSlope = 45;     // degrees, 0..89
    float CellSize = 0.3f;     // m, 0.05..2: across
    float CellHeight = 0.2f;   // m, 0.05..2: up
    int TileSize = 128;        // cells per tile side, 16..1024

    // Throws std::invalid_argument naming the field when one is outside its range.
    void Validate() const;
    // Changes with every field, so that a cached mesh of other settings is never taken.
    uint64_t Hash() const;
};
