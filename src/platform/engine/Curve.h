#pragma once

#include <cstddef>
#include <vector>

// One key of a curve. Tangents are slopes (value per unit of time); an
// infinite tangent makes the segment it bounds a step.
struct Keyframe {
    float Time;
    float Value;
    float InTangent = 0;
    float OutTangent = 0;
};

// A value over time given by keys, as an editor's animation curve: cubic
// Hermite between neighbouring keys, held flat before the first key and
// after the last.
class Curve {
public:
    Curve() = default;
    // Keys in any order; see AddKey for keys sharing a time.
    explicit Curve(std::vector<Keyframe> keys);

    // A straight line from (t0, v0) to (t1, v1).
    static Curve Linear(float t0, float v0, float t1, float v1);
    // The same value at every time.
    static Curve Constant(float v);

    // Inserts a key in time order; a key at the time of an existing key replaces it.
    // Throws std::invalid_argument when its time or value is not finite.
    void AddKey(Keyframe key);

    // 0 for an empty curve. A step segment (a non-finite out-tangent on its
    // left key or in-tangent on its right key) holds the left key's value.
    float Evaluate(float time) const;

    size_t KeyCount() const { return keys_.size(); }
    const std::vector<Keyframe>& Keys() const { return keys_; }

private:
    std::vector<Keyframe> keys_;
};
