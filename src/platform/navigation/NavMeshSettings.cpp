/*
 * Checks the build settings against their ranges and condenses them into a hash. The two are
 * independent: Hash does not validate, so out-of-range settings still get a value.
 */
#include "platform/navigation/NavMeshSettings.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/navigation/NavHash.h"

namespace {
void Check(float value, float low, float high, const char* field) {
    // Both ends are allowed. The test is written as a negated "is good", so NaN, which fails every
    // comparison, is refused too.
    if (!(std::isfinite(value) && value >= low && value <= high))
        throw std::invalid_argument(std::string("NavMeshSettings - ") + field + " must be " + std::to_string(low) +
                                    ".." + std::to_string(high) + ", got " + std::to_string(value));
}
}  // namespace

// Stops at the first field out of range, so the exception names one field even when several are
// wrong.
void NavMeshSettings::Validate() const {
    Check(AgentRadius, 0.05f, 10, "AgentRadius");
    Check(AgentHeight, 0.1f, 20, "AgentHeight");
    Check(AgentClimb, 0, 10, "AgentClimb");
    Check(AgentSlope, 0, 89, "AgentSlope");
    Check(CellSize, 0.05f, 2, "CellSize");
    Check(CellHeight, 0.05f, 2, "CellHeight");
    if (TileSize < 16 || TileSize > 1024)
        throw std::invalid_argument("NavMeshSettings - TileSize must be 16..1024, got " + std::to_string(TileSize));
}

uint64_t NavMeshSettings::Hash() const {
    NavHash hash;
    // The order is part of the result: moving a field changes the hash even when no setting has
    // changed.
    for (float f : {AgentRadius, AgentHeight, AgentClimb, AgentSlope, CellSize, CellHeight}) hash.AddValue(f);
    hash.AddValue(TileSize);
    return hash.Value();
}
