/*
 * Turns gathered triangles into a tiled navigation mesh: Recast voxelises and outlines the
 * walkable surface, and Detour packs it into tile blobs. Build converts the settings to cells,
 * lays a grid of square tiles over the geometry's bounds and bins the triangles by tile. Threads
 * then build the tiles independently from one shared read-only Job, writing to separate slots.
 * After they are joined, the non-empty slots go in grid order to NavMesh::Create, so the number of
 * threads does not affect the result.
 */
#include "platform/navigation/NavMeshBuilder.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/navigation/NavHash.h"

namespace {
// Raised when the file layout or the build steps change, so older cache files are not taken.
constexpr uint32_t BUILD_VERSION = 1;
// Detour's own limit; dtCreateNavMeshData refuses polygons with more vertices.
constexpr int VERTS_PER_POLY = 6;
// Detour's standard query filter passes over a polygon that has no flag set, so walkable ones need
// at least one.
constexpr unsigned short WALK_FLAG = 1;

// Frees a Recast object when it goes out of scope, which covers the many early returns of
// BuildTile.
template <class T, void (*Free)(T*)>
struct Owned {
    T* Value;
    explicit Owned(T* value) : Value(value) {}
    ~Owned() { Free(Value); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T& operator*() const { return *Value; }
};

// Triangles binned by the tiles their bounds cover, so a tile rasterises only its own.
class TileBins {
public:
    TileBins(const NavGeometry& geometry, const float* origin, float tileWidth, int tilesX, int tilesZ)
        : tilesX_(tilesX), tilesZ_(tilesZ), bins_(static_cast<size_t>(tilesX) * static_cast<size_t>(tilesZ)) {
        const auto& v = geometry.Vertices();
        const auto& t = geometry.Triangles();
        // Binning goes by the bounds on x and z, so a triangle may land in a tile it does not
        // actually touch; that costs time but loses nothing. With tiles 10 wide, one reaching from
        // x offset 8 to 12 goes into columns 0 and 1.
        for (size_t i = 0; i < t.size() / 3; ++i) {
            float lowX = INFINITY, highX = -INFINITY, lowZ = INFINITY, highZ = -INFINITY;
            for (int k = 0; k < 3; ++k) {
                size_t at = static_cast<size_t>(t[i * 3 + static_cast<size_t>(k)]) * 3;
                lowX = std::min(lowX, v[at]);
                highX = std::max(highX, v[at]);
                lowZ = std::min(lowZ, v[at + 2]);
                highZ = std::max(highZ, v[at + 2]);
            }
            int x0 = Cell(lowX - origin[0], tileWidth, tilesX_), x1 = Cell(highX - origin[0], tileWidth, tilesX_);
            int z0 = Cell(lowZ - origin[2], tileWidth, tilesZ_), z1 = Cell(highZ - origin[2], tileWidth, tilesZ_);
            for (int z = z0; z <= z1; ++z)
                for (int x = x0; x <= x1; ++x) bins_[Index(x, z)].push_back(static_cast<int>(i));
        }
    }
    // The triangles of the tiles from (x0, z0) to (x1, z1), each once, in order.
    std::vector<int> Collect(int x0, int z0, int x1, int z1) const {
        std::vector<int> found;
        // Neighbours outside the grid are cut off, so a tile on the edge may ask for column -1.
        for (int z = std::max(z0, 0); z <= std::min(z1, tilesZ_ - 1); ++z)
            for (int x = std::max(x0, 0); x <= std::min(x1, tilesX_ - 1); ++x) {
                const auto& bin = bins_[Index(x, z)];
                found.insert(found.end(), bin.begin(), bin.end());
            }
        // A triangle in several bins was found several times. Sorting puts the repeats side by
        // side, as unique needs, and restores the geometry's order.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }

private:
    static int Cell(float offset, float width, int count) {
        // The far edge belongs to the last tile: with 3 tiles 10 wide, offset 30 gives cell 3,
        // clamped to 2. Clamping before the cast keeps the value within int.
        float cell = std::floor(offset / width);
        return static_cast<int>(std::clamp(cell, 0.0f, static_cast<float>(count - 1)));
    }
    size_t Index(int x, int z) const { return static_cast<size_t>(z) * static_cast<size_t>(tilesX_) + static_cast<size_t>(x); }

    int tilesX_, tilesZ_;
    std::vector<std::vector<int>> bins_;
};

// What the workers share, read-only. It holds references, so the geometry, settings and bins must
// outlive the threads.
struct Job {
    const NavGeometry& Geometry;
    const NavMeshSettings& Settings;
    const TileBins& Bins;
    rcConfig Base;
    float Origin[3];
    float Top;
    float TileWidth;
    int TilesX;
};

// One tile's mesh data, empty when nothing walkable lies in it.
std::vector<unsigned char> BuildTile(const Job& job, int tx, int tz, rcContext& context) {
    rcConfig cfg = job.Base;
    float border = static_cast<float>(cfg.borderSize) * cfg.cs;
    // The bounds take in a border of cells from the neighbours, so that erosion and regions near
    // the tile's edge see the surroundings. They must span exactly cfg.width by cfg.height cells.
    cfg.bmin[0] = job.Origin[0] + static_cast<float>(tx) * job.TileWidth - border;
    cfg.bmin[1] = job.Origin[1];
    cfg.bmin[2] = job.Origin[2] + static_cast<float>(tz) * job.TileWidth - border;
    cfg.bmax[0] = job.Origin[0] + static_cast<float>(tx + 1) * job.TileWidth + border;
    cfg.bmax[1] = job.Top;
    cfg.bmax[2] = job.Origin[2] + static_cast<float>(tz + 1) * job.TileWidth + border;

    // The border reaches at most one tile into the neighbours.
    std::vector<int> picked = job.Bins.Collect(tx - 1, tz - 1, tx + 1, tz + 1);
    if (picked.empty()) return {};
    const auto& all = job.Geometry.Triangles();
    std::vector<int> triangles;
    triangles.reserve(picked.size() * 3);
    // The indices still refer to the whole geometry's vertices, so no vertices are copied per
    // tile.
    for (int i : picked)
        for (int k = 0; k < 3; ++k) triangles.push_back(all[static_cast<size_t>(i) * 3 + static_cast<size_t>(k)]);
    const float* verts = job.Geometry.Vertices().data();
    int vertCount = static_cast<int>(job.Geometry.Vertices().size() / 3);
    int triCount = static_cast<int>(picked.size());

    Owned<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!rcCreateHeightfield(&context, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) return {};
    // Zero means not walkable. Marking changes just the triangles that face up within the slope
    // limit; the others are still rasterised, as obstacles.
    std::vector<unsigned char> areas(static_cast<size_t>(triCount), 0);
    rcMarkWalkableTriangles(&context, cfg.walkableSlopeAngle, verts, vertCount, triangles.data(), triCount, areas.data());
    if (!rcRasterizeTriangles(&context, verts, vertCount, triangles.data(), areas.data(), triCount, *solid,
                              cfg.walkableClimb))
        return {};
    // The order matters: this filter makes low obstacles within climbing height walkable, while
    // the next two remove ledges and spans with too little headroom. Run last, it could bring back
    // spans they had removed.
    rcFilterLowHangingWalkableObstacles(&context, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&context, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&context, cfg.walkableHeight, *solid);

    Owned<rcCompactHeightfield, rcFreeCompactHeightfield> compact(rcAllocCompactHeightfield());
    if (!rcBuildCompactHeightfield(&context, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact)) return {};
    // Shrinks the walkable area by the agent's radius, so a path for the agent's centre keeps its
    // body off the walls.
    if (!rcErodeWalkableArea(&context, cfg.walkableRadius, *compact)) return {};
    // The region step floods outward using these distances, so it needs them first.
    if (!rcBuildDistanceField(&context, *compact)) return {};
    if (!rcBuildRegions(&context, *compact, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return {};

    Owned<rcContourSet, rcFreeContourSet> contours(rcAllocContourSet());
    if (!rcBuildContours(&context, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours)) return {};
    if (contours.Value->nconts == 0) return {};
    Owned<rcPolyMesh, rcFreePolyMesh> polys(rcAllocPolyMesh());
    if (!rcBuildPolyMesh(&context, *contours, cfg.maxVertsPerPoly, *polys)) return {};
    Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!rcBuildPolyMeshDetail(&context, *polys, *compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail))
        return {};
    rcPolyMesh& pm = *polys;
    if (pm.npolys == 0) return {};
    for (int i = 0; i < pm.npolys; ++i) pm.flags[i] = pm.areas[i] == RC_WALKABLE_AREA ? WALK_FLAG : 0;

    dtNavMeshCreateParams params{};
    params.verts = pm.verts;
    params.vertCount = pm.nverts;
    params.polys = pm.polys;
    params.polyAreas = pm.areas;
    params.polyFlags = pm.flags;
    params.polyCount = pm.npolys;
    params.nvp = pm.nvp;
    params.detailMeshes = detail.Value->meshes;
    params.detailVerts = detail.Value->verts;
    params.detailVertsCount = detail.Value->nverts;
    params.detailTris = detail.Value->tris;
    params.detailTriCount = detail.Value->ntris;
    // These three are in world units, unlike the cell counts of the same name in cfg.
    params.walkableHeight = job.Settings.AgentHeight;
    params.walkableRadius = job.Settings.AgentRadius;
    params.walkableClimb = job.Settings.AgentClimb;
    params.tileX = tx;
    // Detour calls the second grid axis y; here it runs along the world's z.
    params.tileY = tz;
    // Recast has already taken the border off the polygon mesh's bounds. Vertices are stored
    // relative to them, so cfg.bmin would shift the tile by the border's width.
    rcVcopy(params.bmin, pm.bmin);
    rcVcopy(params.bmax, pm.bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return {};
    // Detour allocated the blob, so it is copied out and given back through dtFree.
    std::vector<unsigned char> tile(data, data + size);
    dtFree(data);
    return tile;
}

// The bits needed to number `value` things: 1 gives 0, 5 gives 3, 16 gives 4.
int NextPowerOfTwoBits(int value) {
    int bits = 0;
    while ((1 << bits) < value) ++bits;
    return bits;
}
}  // namespace

uint64_t NavMeshBuilder::Key(const NavGeometry& geometry, const NavMeshSettings& settings) {
    NavHash hash;
    hash.AddValue(BUILD_VERSION);
    hash.AddValue(geometry.Hash());
    hash.AddValue(settings.Hash());
    return hash.Value();
}

std::shared_ptr<const NavMesh> NavMeshBuilder::Build(const NavGeometry& geometry, const NavMeshSettings& settings,
                                                     int threads) {
    settings.Validate();
    if (geometry.Empty()) {
        Log::Warning("NavMeshBuilder::Build - no geometry to walk on");
        return nullptr;
    }
    Vector3 low = geometry.Min(), high = geometry.Max();
    rcConfig base{};
    base.cs = settings.CellSize;
    base.ch = settings.CellHeight;
    base.walkableSlopeAngle = settings.AgentSlope;
    // Height and radius round up and climb rounds down, so rounding never lets the agent through
    // where it does not fit. With cells 0.2 high, a height of 1.9 becomes 10 cells and a climb of
    // 0.5 becomes 2.
    base.walkableHeight = static_cast<int>(std::ceil(settings.AgentHeight / base.ch));
    base.walkableClimb = static_cast<int>(std::floor(settings.AgentClimb / base.ch));
    base.walkableRadius = static_cast<int>(std::ceil(settings.AgentRadius / base.cs));
    // Twelve world units expressed in cells: 48 at a cell size of 0.25.
    base.maxEdgeLen = static_cast<int>(12 / base.cs);
    base.maxSimplificationError = 1.3f;
    base.minRegionArea = 8 * 8;
    base.mergeRegionArea = 20 * 20;
    base.maxVertsPerPoly = VERTS_PER_POLY;
    base.tileSize = settings.TileSize;
    // Wider than the radius, so erosion from the heightfield's artificial rim stops short of the
    // tile itself. A radius of 2 cells gives a border of 5, and a 64-cell tile is then built on 74
    // by 74 cells.
    base.borderSize = base.walkableRadius + 3;
    base.width = base.tileSize + base.borderSize * 2;
    base.height = base.width;
    base.detailSampleDist = base.cs * 6;
    base.detailSampleMaxError = base.ch;

    float tileWidth = static_cast<float>(settings.TileSize) * base.cs;
    // At least one tile, even when the geometry has no extent on an axis, such as a single upright
    // wall.
    int tilesX = std::max(1, static_cast<int>(std::ceil((high.x - low.x) / tileWidth)));
    int tilesZ = std::max(1, static_cast<int>(std::ceil((high.z - low.z) / tileWidth)));
    // Detour's 32-bit polygon references: tile bits and polygon bits share 22.
    int tileBits = NextPowerOfTwoBits(tilesX * tilesZ);
    if (tileBits > 14) {
        Log::Error("NavMeshBuilder::Build - {} x {} tiles are too many; make TileSize larger", tilesX, tilesZ);
        return nullptr;
    }
    // 15 tiles take 4 bits and leave 18, or 262144 polygons per tile; the limit of 14 tile bits
    // leaves 8, or 256 polygons. The other 10 bits are the least Detour accepts for its salt.
    int polyBits = 22 - tileBits;

    // The origin is passed as a pointer to x and read as three floats, which relies on Vector3
    // holding x, y and z in a row.
    TileBins bins(geometry, &low.x, tileWidth, tilesX, tilesZ);
    Job job{geometry, settings, bins, base, {low.x, low.y, low.z}, high.y + settings.AgentHeight, tileWidth, tilesX};

    int count = tilesX * tilesZ;
    // Sized before the threads start and not resized while they run, so they can fill separate
    // slots without a lock.
    std::vector<std::vector<unsigned char>> built(static_cast<size_t>(count));
    std::atomic<int> next{0};
    auto work = [&] {
        rcContext context(false);
        // The atomic counter hands out each index once, and a thread that finishes early takes the
        // next. With 3 columns, index 7 is tile (1, 2).
        for (int i = next++; i < count; i = next++) built[static_cast<size_t>(i)] = BuildTile(job, i % tilesX, i / tilesX, context);
    };
    // hardware_concurrency may return 0 when it cannot tell, hence the floor of 1.
    if (threads <= 0) threads = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    threads = std::min(threads, count);
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread works too; with one thread, none is started.
    for (int i = 1; i < threads; ++i) workers.emplace_back(work);
    work();
    // The workers use locals by reference, and `built` is read next, so they must have finished
    // here.
    for (auto& w : workers) w.join();

    std::vector<NavMesh::Tile> tiles;
    for (int i = 0; i < count; ++i) {
        auto& data = built[static_cast<size_t>(i)];
        // An empty slot had nothing walkable or a build step that failed; either way the mesh
        // simply has no tile there.
        if (data.empty()) continue;
        const auto* header = reinterpret_cast<const dtMeshHeader*>(data.data());
        if (header->polyCount > (1 << polyBits)) {
            Log::Error("NavMeshBuilder::Build - a tile has {} polygons, more than {}; make TileSize smaller",
                       header->polyCount, 1 << polyBits);
            return nullptr;
        }
        tiles.push_back({i % tilesX, i / tilesX, std::move(data)});
    }
    dtNavMeshParams params{};
    rcVcopy(params.orig, &low.x);
    params.tileWidth = tileWidth;
    params.tileHeight = tileWidth;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << polyBits;
    return NavMesh::Create(Key(geometry, settings), params, std::move(tiles));
}
