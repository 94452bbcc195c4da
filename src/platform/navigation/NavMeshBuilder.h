#pragma once

#include <cstdint>
#include <memory>

#include "platform/navigation/NavGeometry.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshSettings.h"

// Builds a tiled navigation mesh from static geometry with Recast, tile by
// tile on a few threads. The same geometry and settings give the same bytes.
class NavMeshBuilder {
public:
    // The key a cached copy of this mesh is filed under.
    static uint64_t Key(const NavGeometry& geometry, const NavMeshSettings& settings);
    // Null, with a log line, for empty geometry or a mesh too large for
    // Detour's polygon references. Throws std::invalid_argument for settings out of range.
    // `threads` 0: as many as the machine has, up to 8.
    static std::shared_ptr<const NavMesh> Build(const NavGeometry& geometry, const NavMeshSettings& settings,
                                                int threads = 0);
};
