#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/navigation/NavMesh.h"

// Built meshes kept as files in a folder, one per key. A file is taken only
// when it is whole: its magic, version, key and checksum match and every tile
// is well formed; anything else counts as no file (and is built again).
class NavMeshCache {
public:
    explicit NavMeshCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::filesystem::path FileFor(uint64_t key) const;
    // Null when there is no file for the key or it cannot be trusted (logged).
    std::shared_ptr<const NavMesh> Load(uint64_t key) const;
    // Written to a temporary file and renamed, so a crash never leaves half a file.
    bool Save(const NavMesh& mesh) const;

private:
    std::filesystem::path folder_;
};
