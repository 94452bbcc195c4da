#include "platform/engine/Random.h"

#include <cmath>

namespace {
// Points inside the circle and sphere are drawn on a grid of 2^24 steps per
// unit: every grid value is exact as a float, and the inside test is exact in integers.
constexpr int64_t GRID = int64_t{1} << 24;
constexpr float GRID_STEP = 1.0f / static_cast<float>(GRID);
// Value() spreads 2^24 evenly spaced numbers over [0, 1], 0 and 1 included.
constexpr uint64_t VALUE_STEPS = (uint64_t{1} << 24) - 1;

uint64_t SplitMix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t RotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

PerClient<Random::State> Random::state_;

void Random::InitState(uint64_t seed) {
    State& state = state_.Get();
    // SplitMix64 never yields four zero words in a row, so the state is never all zero.
    uint64_t x = seed;
    for (uint64_t& word : state.Words) word = SplitMix64(x);
    state.Seeded = true;
}

Random::State& Random::CurrentState() {
    State& state = state_.Get();
    if (!state.Seeded) InitState(ClientContext::Current().Seed());
    return state;
}

uint64_t Random::Next() {
    uint64_t* s = CurrentState().Words;
    const uint64_t result = RotateLeft(s[1] * 5, 7) * 9;
    const uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = RotateLeft(s[3], 45);
    return result;
}

uint64_t Random::Below(uint64_t bound) {
    // Draws below `threshold` (= 2^64 mod bound) would favour the small results.
    const uint64_t threshold = (0 - bound) % bound;
    uint64_t x = Next();
    while (x < threshold) x = Next();
    return x % bound;
}

int64_t Random::GridCoordinate() { return static_cast<int64_t>(Below(2 * GRID + 1)) - GRID; }

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    const auto span = static_cast<uint64_t>(int64_t{maxExclusive} - int64_t{minInclusive});
    return static_cast<int>(int64_t{minInclusive} + static_cast<int64_t>(Below(span)));
}

float Random::Range(float minInclusive, float maxInclusive) {
    const float t = Value();
    // Weighted sum instead of min + (max - min) * t: it cannot overflow and hits both ends exactly.
    const float value = minInclusive * (1.0f - t) + maxInclusive * t;
    return Math::Clamp(value, std::min(minInclusive, maxInclusive), std::max(minInclusive, maxInclusive));
}

float Random::Value() {
    return static_cast<float>(static_cast<double>(Below(VALUE_STEPS + 1)) / static_cast<double>(VALUE_STEPS));
}

Vector2 Random::InsideUnitCircle() {
    for (;;) {
        const int64_t x = GridCoordinate();
        const int64_t y = GridCoordinate();
        if (x * x + y * y <= GRID * GRID)
            return {static_cast<float>(x) * GRID_STEP, static_cast<float>(y) * GRID_STEP};
    }
}

Vector3 Random::InsideUnitSphere() {
    for (;;) {
        const int64_t x = GridCoordinate();
        const int64_t y = GridCoordinate();
        const int64_t z = GridCoordinate();
        if (x * x + y * y + z * z <= GRID * GRID)
            return {static_cast<float>(x) * GRID_STEP, static_cast<float>(y) * GRID_STEP,
                    static_cast<float>(z) * GRID_STEP};
    }
}

Vector3 Random::OnUnitSphere() {
    for (;;) {
        const int64_t x = GridCoordinate();
        const int64_t y = GridCoordinate();
        const int64_t z = GridCoordinate();
        const int64_t lengthSquared = x * x + y * y + z * z;
        // Points near the centre have too coarse a direction to project outwards.
        if (lengthSquared > GRID * GRID || lengthSquared < (GRID / 1024) * (GRID / 1024)) continue;
        // sqrt and division are exactly rounded, so the direction is the same everywhere.
        const double length = std::sqrt(static_cast<double>(lengthSquared));
        return {static_cast<float>(static_cast<double>(x) / length), static_cast<float>(static_cast<double>(y) / length),
                static_cast<float>(static_cast<double>(z) / length)};
    }
}
