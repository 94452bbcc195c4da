#pragma once

#include <DetourNavMesh.h>

#include <cstdint>
#include <memory>
#include <vector>

// A built navigation mesh: Detour's tiles and the blobs they live in. It is
// read-only once made, so one mesh is shared by every client of a process;
// each client queries it through its own NavQuery.
class NavMesh {
public:
    struct Tile {
        int X = 0;
        int Z = 0;
        std::vector<unsigned char> Data;  // a tile as dtCreateNavMeshData lays it out
    };

    // Null, with a log line, when a tile's blob does not hold what its header says
    // or Detour refuses it. `key` names the geometry and settings it was built from.
    static std::shared_ptr<const NavMesh> Create(uint64_t key, const dtNavMeshParams& params, std::vector<Tile> tiles);
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    uint64_t Key() const { return key_; }
    const dtNavMeshParams& Params() const { return params_; }
    const std::vector<Tile>& Tiles() const { return tiles_; }
    const dtNavMesh& Detour() const { return *mesh_; }
    int PolygonCount() const;

    // Whether `data` is a whole tile: Detour's magic and version, and exactly the
    // size its counts give (Detour itself trusts the counts).
    static bool WellFormedTile(const std::vector<unsigned char>& data);

private:
    NavMesh() = default;

    uint64_t key_ = 0;
    dtNavMeshParams params_{};
    std::vector<Tile> tiles_;
    dtNavMesh* mesh_ = nullptr;
};
