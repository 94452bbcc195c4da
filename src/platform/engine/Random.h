#pragma once

#include <cstdint>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Math.h"

// The game's random numbers: one xoshiro256** generator per client, seeded
// from the client's seed on first use. Every value is derived with integer
// arithmetic and exactly rounded float operations only, so a seed gives the
// same sequence on every machine and standard library.
class Random {
public:
    // Restarts this client's sequence from `seed`.
    static void InitState(uint64_t seed);

    // A whole number in [minInclusive, maxExclusive); minInclusive when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // A number between the two bounds, both included (either order).
    static float Range(float minInclusive, float maxInclusive);
    // A number in [0, 1], both ends included.
    static float Value();
    // A point inside or on the unit circle, uniformly spread over its area.
    static Vector2 InsideUnitCircle();
    // A point inside or on the unit sphere, uniformly spread over its volume.
    static Vector3 InsideUnitSphere();
    // A direction of length 1, uniformly spread over the sphere.
    static Vector3 OnUnitSphere();

private:
    struct State {
        uint64_t Words[4] = {0, 0, 0, 0};
        bool Seeded = false;
    };

    static State& CurrentState();
    static uint64_t Next();
    // Uniform in [0, bound), without modulo bias; bound must be positive.
    static uint64_t Below(uint64_t bound);
    // Uniform on the grid {-GRID, ..., GRID}, the integer steps of a coordinate in [-1, 1].
    static int64_t GridCoordinate();

    static PerClient<State> state_;
};
