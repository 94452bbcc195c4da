#include "platform/engine/Curve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

Curve::Curve(std::vector<Keyframe> keys) {
    keys_.reserve(keys.size());
    for (const Keyframe& key : keys) AddKey(key);
}

Curve Curve::Linear(float t0, float v0, float t1, float v1) {
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return Curve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

Curve Curve::Constant(float v) { return Curve({{0, v}}); }

void Curve::AddKey(Keyframe key) {
    // A NaN time would break the ordering every lookup relies on.
    if (!std::isfinite(key.Time) || !std::isfinite(key.Value))
        throw std::invalid_argument(
            fmt::format("Curve::AddKey - key time and value must be finite (time {}, value {})", key.Time, key.Value));
    auto at = std::lower_bound(keys_.begin(), keys_.end(), key.Time,
                               [](const Keyframe& k, float time) { return k.Time < time; });
    if (at != keys_.end() && at->Time == key.Time)
        *at = key;
    else
        keys_.insert(at, key);
}

float Curve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    // Written so that a NaN time falls to the first key.
    if (!(time > keys_.front().Time)) return keys_.front().Value;
    if (time >= keys_.back().Time) return keys_.back().Value;

    // The first key after `time`; it has a left neighbour because time > front's time.
    auto right = std::upper_bound(keys_.begin(), keys_.end(), time,
                                  [](float t, const Keyframe& k) { return t < k.Time; });
    const Keyframe& k1 = *right;
    const Keyframe& k0 = *(right - 1);
    if (!std::isfinite(k0.OutTangent) || !std::isfinite(k1.InTangent)) return k0.Value;

    // Keys have distinct, increasing times, so the segment is never empty.
    const float length = k1.Time - k0.Time;
    const float s = (time - k0.Time) / length;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    return h00 * k0.Value + h10 * k0.OutTangent * length + h01 * k1.Value + h11 * k1.InTangent * length;
}
