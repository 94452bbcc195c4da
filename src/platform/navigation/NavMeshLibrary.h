#pragma once

#include <filesystem>
#include <memory>

#include "platform/navigation/NavGeometry.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshSettings.h"

// The meshes of the process: every client that asks for the same geometry and
// settings gets the same read-only mesh, which is loaded from the cache folder
// when a whole file is there and built (and filed) otherwise. A mesh goes when
// the last client lets go of it. Safe to call from several threads.
class NavMeshLibrary {
public:
    enum class Source { Shared, Loaded, Built, Failed };

    static std::shared_ptr<const NavMesh> Obtain(const NavGeometry& geometry, const NavMeshSettings& settings,
                                                 const std::filesystem::path& cacheFolder, Source* source = nullptr);
};
