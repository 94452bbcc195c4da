/*
 * Answers nearest-point and path questions on a shared mesh with search state that belongs to one
 * client. SetMesh has to supply a mesh first; without one the queries find nothing. FindPath
 * projects both ends with NearestPoint, searches for a chain of polygons, then pulls that chain
 * tight into corners. Its two buffers are reused from call to call, so one object must not run two
 * searches at once.
 */
#include "platform/navigation/NavQuery.h"

#include <cmath>

#include "platform/engine/Log.h"

namespace {
PerClient<NavQuery> instance;
}  // namespace

bool NavQuery::InWorld(const Vector3& point) {
    // NaN fails these comparisons and infinity exceeds the limit, so both are refused without a
    // separate test.
    return std::fabs(point.x) <= WORLD_LIMIT && std::fabs(point.y) <= WORLD_LIMIT && std::fabs(point.z) <= WORLD_LIMIT;
}

// A corner takes three floats, so straight_ has room for 512 corners in 1536 floats.
NavQuery::NavQuery() : query_(dtAllocNavMeshQuery()), path_(MAX_PATH_POLYGONS), straight_(MAX_PATH_POLYGONS * 3) {
    // Detour passes a polygon only if it shares a flag bit with the include mask, so polygons
    // without bit 0 are not walked on.
    filter_.setIncludeFlags(1);
    filter_.setExcludeFlags(0);
}

NavQuery::~NavQuery() { dtFreeNavMeshQuery(query_); }

NavQuery& NavQuery::Current() { return *instance; }

void NavQuery::SetMesh(std::shared_ptr<const NavMesh> mesh) {
    // The new mesh is tried before mesh_ changes hands, so the old one stays alive until the query
    // has let go of it. With null the query is left alone, and the mesh_ test in NearestPoint
    // keeps it from being used.
    if (mesh && dtStatusFailed(query_->init(&mesh->Detour(), MAX_SEARCH_NODES))) {
        Log::Error("NavQuery::SetMesh - Detour could not start a query");
        mesh = nullptr;
    }
    mesh_ = std::move(mesh);
}

bool NavQuery::NearestPoint(const Vector3& position, const Vector3& extent, Vector3* point, dtPolyRef* polygon) {
    bool extentFits = extent.x > 0 && extent.y > 0 && extent.z > 0 && extent.x <= MAX_EXTENT &&
                      extent.y <= MAX_EXTENT && extent.z <= MAX_EXTENT;
    if (!mesh_ || !InWorld(position) || !extentFits) return false;
    dtPolyRef found = 0;
    float nearest[3];
    // Detour reports success even when the box holds no polygon, and the reference is then 0.
    if (dtStatusFailed(query_->findNearestPoly(&position.x, &extent.x, &filter_, &found, nearest)) || !found)
        return false;
    if (point) *point = Vector3(nearest[0], nearest[1], nearest[2]);
    if (polygon) *polygon = found;
    return true;
}

NavPathStatus NavQuery::FindPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners,
                                 const Vector3& extent) {
    corners.clear();
    Vector3 start, end;
    dtPolyRef startPoly = 0, endPoly = 0;
    if (!NearestPoint(from, extent, &start, &startPoly) || !NearestPoint(to, extent, &end, &endPoly))
        return NavPathStatus::None;
    int count = 0;
    dtStatus status = query_->findPath(startPoly, endPoly, &start.x, &end.x, &filter_, path_.data(), &count,
                                       MAX_PATH_POLYGONS);
    if (dtStatusFailed(status) || count == 0) return NavPathStatus::None;
    // Also partial when the chain stops short of the goal's polygon, for instance after filling
    // all 512 places.
    bool partial = dtStatusDetail(status, DT_PARTIAL_RESULT) || path_[static_cast<size_t>(count - 1)] != endPoly;
    // Moves the end to the point of the last reached polygon nearest the goal, since the corners
    // must end inside the chain.
    if (partial) query_->closestPointOnPoly(path_[static_cast<size_t>(count - 1)], &to.x, &end.x, nullptr);
    int points = 0;
    if (dtStatusFailed(query_->findStraightPath(&start.x, &end.x, path_.data(), count, straight_.data(), nullptr,
                                                nullptr, &points, MAX_PATH_POLYGONS)))
        return NavPathStatus::None;
    for (int i = 0; i < points; ++i)
        corners.emplace_back(straight_[static_cast<size_t>(i) * 3], straight_[static_cast<size_t>(i) * 3 + 1],
                             straight_[static_cast<size_t>(i) * 3 + 2]);
    return partial ? NavPathStatus::Partial : NavPathStatus::Complete;
}
