/*
 * Checks tile blobs, hands them to a Detour mesh and keeps them alive beside it. Create gives out
 * a finished mesh or null: one bad tile drops the whole mesh, and the destructor then frees what
 * Detour had allocated.
 */
#include "platform/navigation/NavMesh.h"

#include <DetourCommon.h>

#include "platform/engine/Log.h"

// Runs before tiles_ is destroyed, so the blobs outlive the Detour mesh that points into them.
// Detour accepts null here, as after a failed allocation.
NavMesh::~NavMesh() { dtFreeNavMesh(mesh_); }

bool NavMesh::WellFormedTile(const std::vector<unsigned char>& data) {
    if (data.size() < sizeof(dtMeshHeader)) return false;
    dtMeshHeader header;
    // Copied into a real header because a byte buffer promises no alignment for one.
    std::copy(data.begin(), data.begin() + sizeof(header), reinterpret_cast<unsigned char*>(&header));
    if (header.magic != DT_NAVMESH_MAGIC || header.version != DT_NAVMESH_VERSION) return false;
    int counts[] = {header.vertCount,       header.polyCount,      header.maxLinkCount, header.detailMeshCount,
                    header.detailVertCount, header.detailTriCount, header.bvNodeCount,  header.offMeshConCount};
    // The cap keeps the size sums below within int: even 2^24 off-mesh connections of 36 bytes
    // come to about 604 million.
    for (int c : counts)
        if (c < 0 || c > (1 << 24)) return false;
    auto size = [](size_t each, int count) { return static_cast<size_t>(dtAlign4(static_cast<int>(each * static_cast<size_t>(count)))); };
    size_t expected = size(sizeof(dtMeshHeader), 1) + size(sizeof(float) * 3, header.vertCount) +
                      size(sizeof(dtPoly), header.polyCount) + size(sizeof(dtLink), header.maxLinkCount) +
                      size(sizeof(dtPolyDetail), header.detailMeshCount) +
                      size(sizeof(float) * 3, header.detailVertCount) + size(4, header.detailTriCount) +
                      size(sizeof(dtBVNode), header.bvNodeCount) +
                      size(sizeof(dtOffMeshConnection), header.offMeshConCount);
    return expected == data.size();
}

std::shared_ptr<const NavMesh> NavMesh::Create(uint64_t key, const dtNavMeshParams& params, std::vector<Tile> tiles) {
    std::shared_ptr<NavMesh> mesh(new NavMesh());
    mesh->key_ = key;
    mesh->params_ = params;
    // Must precede addTile, which stores pointers into the blobs and links polygons inside them;
    // tiles_ must not be changed afterwards.
    mesh->tiles_ = std::move(tiles);
    mesh->mesh_ = dtAllocNavMesh();
    if (!mesh->mesh_ || dtStatusFailed(mesh->mesh_->init(&params))) {
        Log::Error("NavMesh::Create - Detour refused the mesh's parameters");
        return nullptr;
    }
    for (Tile& tile : mesh->tiles_) {
        if (!WellFormedTile(tile.Data)) {
            Log::Error("NavMesh::Create - tile ({}, {}) is damaged", tile.X, tile.Z);
            return nullptr;
        }
        // The mesh keeps the blob; Detour only points into it.
        if (dtStatusFailed(mesh->mesh_->addTile(tile.Data.data(), static_cast<int>(tile.Data.size()), 0, 0, nullptr))) {
            Log::Error("NavMesh::Create - Detour refused tile ({}, {})", tile.X, tile.Z);
            return nullptr;
        }
    }
    return mesh;
}

int NavMesh::PolygonCount() const {
    int count = 0;
    for (int i = 0; i < mesh_->getMaxTiles(); ++i) {
        // The cast selects Detour's public const getTile; the non-const overload is private. Slots
        // without a tile have a null header.
        const dtMeshTile* tile = static_cast<const dtNavMesh*>(mesh_)->getTile(i);
        if (tile && tile->header) count += tile->header->polyCount;
    }
    return count;
}
