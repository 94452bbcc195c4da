/*
 * Looks for a mesh in three places, cheapest first: those still in use in the process, the cache
 * folder, and finally a fresh build, which is then saved. One lock covers the whole search, so a
 * caller may wait for the build of a different map.
 */
#include "platform/navigation/NavMeshLibrary.h"

#include <map>
#include <mutex>

#include "platform/engine/Log.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/navigation/NavMeshCache.h"

std::shared_ptr<const NavMesh> NavMeshLibrary::Obtain(const NavGeometry& geometry, const NavMeshSettings& settings,
                                                      const std::filesystem::path& cacheFolder, Source* source) {
    static std::mutex mutex;
    // Weak, so the map does not keep a mesh alive; an expired entry is simply filled again.
    static std::map<uint64_t, std::weak_ptr<const NavMesh>> meshes;
    auto tell = [&](Source s) {
        if (source) *source = s;
    };
    uint64_t key = NavMeshBuilder::Key(geometry, settings);
    // Held through a build, so that two clients of one map never build it twice.
    std::lock_guard lock(mutex);
    // A key not seen before gets an empty entry here, whose lock() gives null.
    if (auto mesh = meshes[key].lock()) {
        tell(Source::Shared);
        return mesh;
    }
    NavMeshCache cache(cacheFolder);
    std::shared_ptr<const NavMesh> mesh = cache.Load(key);
    // Provisional: replaced by Built or Failed below when the cache had nothing.
    tell(Source::Loaded);
    if (!mesh) {
        mesh = NavMeshBuilder::Build(geometry, settings);
        if (!mesh) {
            tell(Source::Failed);
            return nullptr;
        }
        tell(Source::Built);
        // Only a warning, since the mesh in memory is good without its file; a later process has
        // to build it again.
        if (!cache.Save(*mesh)) Log::Warning("NavMeshLibrary::Obtain - the mesh is built but not cached");
    }
    meshes[key] = mesh;
    return mesh;
}
