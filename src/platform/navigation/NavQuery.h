#pragma once

#include <DetourNavMeshQuery.h>

#include <memory>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Math.h"
#include "platform/navigation/NavMesh.h"

enum class NavPathStatus { None, Complete, Partial };

// One client's way of asking the shared mesh: Detour's query object (its
// search nodes are the client's own) and the filter of walkable polygons.
class NavQuery {
public:
    static constexpr int MAX_PATH_POLYGONS = 512;
    static constexpr int MAX_SEARCH_NODES = 4096;
    // How far from a point the nearest polygon is looked for, by default (half extents).
    static inline const Vector3 SEARCH_EXTENT{2, 4, 2};
    // Points farther out than this (m, on any axis) and search boxes larger than
    // this are refused: Detour turns coordinates into tile numbers unchecked.
    static constexpr float WORLD_LIMIT = 100000;
    static constexpr float MAX_EXTENT = 1000;

    // Whether a point is finite and within the world's range.
    static bool InWorld(const Vector3& point);

    NavQuery();
    ~NavQuery();
    NavQuery(const NavQuery&) = delete;
    NavQuery& operator=(const NavQuery&) = delete;

    // The query of the current client.
    static NavQuery& Current();

    // The mesh this client walks on (null: none). Agents start again on a new mesh.
    void SetMesh(std::shared_ptr<const NavMesh> mesh);
    const std::shared_ptr<const NavMesh>& Mesh() const { return mesh_; }
    bool HasMesh() const { return mesh_ != nullptr; }

    // The nearest point on the mesh within `extent` of `position`; false when
    // there is none, the position is not in the world or the extent not within MAX_EXTENT.
    bool NearestPoint(const Vector3& position, const Vector3& extent, Vector3* point, dtPolyRef* polygon = nullptr);
    // The corners of the shortest way from one point to another, both first
    // projected onto the mesh within `extent`; None when either is off it.
    NavPathStatus FindPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners,
                           const Vector3& extent = SEARCH_EXTENT);

    dtNavMeshQuery& Detour() { return *query_; }
    const dtQueryFilter& Filter() const { return filter_; }

private:
    std::shared_ptr<const NavMesh> mesh_;
    dtNavMeshQuery* query_;
    dtQueryFilter filter_;
    std::vector<dtPolyRef> path_;
    std::vector<float> straight_;
};
