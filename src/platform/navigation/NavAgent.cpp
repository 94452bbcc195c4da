/*
 * Moves an object along a navigation mesh by means of a Detour path corridor. SetDestination snaps
 * the target to the mesh and either shifts the end of the present corridor or searches a new one;
 * each physics step then steers toward the first corner, lets the corridor limit the move and
 * writes the result to the transform. written_ records the last position the agent knows of, so
 * that a difference reveals a move by someone else. An agent whose network view belongs to another
 * client is not steered, just observed.
 */
#include "platform/navigation/NavAgent.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/rooms/NetworkView.h"

namespace {
// Polygons ahead checked before a corridor is trusted to move its end.
constexpr int VALID_LOOK_AHEAD = 16;
// Larger and larger boxes a warp looks in for the nearest polygon (half extents, m).
constexpr float WARP_REACH[] = {1, 8, 64, 512};
// A move of the object by someone else beyond this is taken up by the corridor (m).
constexpr float MOVED_BY_OTHERS = 0.001f;

// Drops the height, so steering and turning work in the ground plane.
Vector3 Flat(const Vector3& v) { return Vector3(v.x, 0, v.z); }
Vector3 FromDetour(const float* p) { return Vector3(p[0], p[1], p[2]); }
}  // namespace

bool NavAgent::SetAmount(float& field, float value, const char* setter) {
    // Refuses NaN, infinities and negative values but accepts zero. A refused value leaves the
    // field unchanged.
    if (!(std::isfinite(value) && value >= 0)) {
        Log::Warning("NavAgent::{} - {} refused {}", setter, Owner().Name(), value);
        return false;
    }
    field = value;
    return true;
}

bool NavAgent::SetSpeed(float value) { return SetAmount(speed_, value, "SetSpeed"); }

bool NavAgent::SetAngularSpeed(float value) { return SetAmount(angularSpeed_, value, "SetAngularSpeed"); }

bool NavAgent::SetAcceleration(float value) { return SetAmount(acceleration_, value, "SetAcceleration"); }

bool NavAgent::SetStoppingDistance(float value) { return SetAmount(stoppingDistance_, value, "SetStoppingDistance"); }

bool NavAgent::SetSearchExtent(const Vector3& value) {
    // Written as conditions that must hold, so a NaN fails them. MAX_EXTENT itself is still
    // accepted.
    bool fits = value.x > 0 && value.y > 0 && value.z > 0 && value.x <= NavQuery::MAX_EXTENT &&
                value.y <= NavQuery::MAX_EXTENT && value.z <= NavQuery::MAX_EXTENT;
    if (!fits) {
        Log::Warning("NavAgent::SetSearchExtent - {} refused ({}, {}, {})", Owner().Name(), value.x, value.y, value.z);
        return false;
    }
    searchExtent_ = value;
    return true;
}

bool NavAgent::SetRetargetDistance(float value) { return SetAmount(retargetDistance_, value, "SetRetargetDistance"); }

// Allocates the corridor's path buffer, which the later resets need.
void NavAgent::OnCreate() { corridor_.init(NavQuery::MAX_PATH_POLYGONS); }

void NavAgent::OnActivate() {
    written_ = GetTransform().Position();
    // Polygon 0 means no polygon. The agent gets its place on the mesh later, in SetDestination,
    // Drive or Warp.
    corridor_.reset(0, &written_.x);
}

void NavAgent::OnDeactivate() {
    ResetPath();
    velocity_ = Vector3(0);
}

bool NavAgent::Driven() const {
    // An object without a network view on itself or an ancestor is driven locally.
    auto* view = GetInParents<NetworkView>();
    return !view || view->IsMine();
}

// HasMesh comes first because an expired mesh_ locks to null, which would match a null mesh. A
// replaced mesh does not match either, as polygon references belong to the mesh they came from.
bool NavAgent::SameMesh(NavQuery& query) const { return query.HasMesh() && mesh_.lock() == query.Mesh(); }

bool NavAgent::Place(NavQuery& query, const Vector3& position, const Vector3& extent) {
    // The corridor starts again from one polygon: whatever path it held is gone.
    mesh_ = query.Mesh();
    hasPath_ = false;
    remaining_ = 0;
    Vector3 point;
    dtPolyRef polygon = 0;
    if (!query.NearestPoint(position, extent, &point, &polygon)) {
        // Keeps the position but no polygon. The path has been dropped by now, even though placing
        // failed.
        corridor_.reset(0, &position.x);
        return false;
    }
    corridor_.reset(polygon, &point.x);
    // The object's own position, not the snapped point, since later checks compare it with the
    // transform.
    written_ = GetTransform().Position();
    return true;
}

void NavAgent::ResetPath() {
    hasPath_ = false;
    status_ = NavPathStatus::None;
    remaining_ = 0;
    // Restarts from the current polygon and position, so the agent loses its path but not its
    // place on the mesh.
    corridor_.reset(corridor_.getFirstPoly(), corridor_.getPos());
}

bool NavAgent::SetDestination(const Vector3& target) {
    if (!NavQuery::InWorld(target)) {
        Log::Warning("NavAgent::SetDestination - {} refused ({}, {}, {})", Owner().Name(), target.x, target.y, target.z);
        return false;
    }
    // Refused without a warning, unlike a target outside the world or a missing mesh.
    if (!Enabled() || !IsActivated() || !Driven()) return false;
    NavQuery& query = NavQuery::Current();
    if (!query.HasMesh()) {
        Log::Warning("NavAgent::SetDestination - {}: no navigation mesh", Owner().Name());
        return false;
    }
    Vector3 point;
    dtPolyRef polygon = 0;
    // From here on the target is the nearest point on the mesh; a target too far from it is
    // refused.
    if (!query.NearestPoint(target, searchExtent_, &point, &polygon)) return false;
    Vector3 position = GetTransform().Position();
    bool moved = Math::Distance(position, written_) > MOVED_BY_OTHERS;
    // The corridor must start where the object stands before a path can be extended or searched.
    if (!SameMesh(query) || !IsOnMesh() || moved) {
        if (!Place(query, position, searchExtent_)) return false;
    }
    // Saves a search while following a target that moves a little. With a retarget distance of
    // 0.5, a shift of 0.3 slides the corridor's end and one of 0.8 searches again. The distance is
    // measured from the last accepted destination.
    if (hasPath_ && Math::Distance(point, destination_) <= retargetDistance_ &&
        corridor_.isValid(VALID_LOOK_AHEAD, &query.Detour(), &query.Filter())) {
        corridor_.moveTargetPosition(&point.x, &query.Detour(), &query.Filter());
        // Walls between the old end and the new one stop the move; then the path is searched anew.
        if (glm::length(Flat(FromDetour(corridor_.getTarget()) - point)) < 0.01f) {
            destination_ = point;
            remaining_ = MeasureRemaining(query);
            return true;
        }
    }
    if (!Search(query, point, polygon)) return false;
    destination_ = point;
    remaining_ = MeasureRemaining(query);
    return true;
}

// Finds a polygon path from the corridor's start and loads it into the corridor. On failure the
// corridor, hasPath_ and status_ stay as they were.
bool NavAgent::Search(NavQuery& query, const Vector3& target, dtPolyRef targetPolygon) {
    std::array<dtPolyRef, NavQuery::MAX_PATH_POLYGONS> path;
    int count = 0;
    ++pathSearches_;
    dtStatus status = query.Detour().findPath(corridor_.getFirstPoly(), targetPolygon, corridor_.getPos(), &target.x,
                                              &query.Filter(), path.data(), &count, NavQuery::MAX_PATH_POLYGONS);
    if (dtStatusFailed(status) || count == 0) return false;
    Vector3 end = target;
    // When the target cannot be reached, Detour returns a path to the polygon nearest to it. If
    // the target lies on polygon 12 and the path ends 8, 9, the result is partial, and the end
    // becomes the point on 9 closest to the target.
    bool partial = path[static_cast<size_t>(count - 1)] != targetPolygon;
    if (partial) query.Detour().closestPointOnPoly(path[static_cast<size_t>(count - 1)], &target.x, &end.x, nullptr);
    corridor_.setCorridor(&end.x, path.data(), count);
    hasPath_ = true;
    status_ = partial ? NavPathStatus::Partial : NavPathStatus::Complete;
    return true;
}

float NavAgent::MeasureRemaining(NavQuery& query) {
    if (!hasPath_) return 0;
    Corners corners;
    FindCorners(query, corners);
    return corners.Length;
}

// Fills the next corners and measures the way through them from the corridor's position: a corner
// 3 m away and the end 4 m beyond it give 7.
void NavAgent::FindCorners(NavQuery& query, Corners& c) {
    c.Count = corridor_.findCorners(c.Points, c.Flags, c.Polygons, Corners::MOST, &query.Detour(), &query.Filter());
    Vector3 from = FromDetour(corridor_.getPos());
    c.Length = 0;
    for (int i = 0; i < c.Count; ++i) {
        // Points holds three floats per corner.
        Vector3 corner = FromDetour(c.Points + i * 3);
        c.Length += Math::Distance(from, corner);
        from = corner;
    }
    // Beyond the corners looked at, at least the straight line to the end remains.
    if (c.Count == Corners::MOST && !(c.Flags[c.Count - 1] & DT_STRAIGHTPATH_END))
        c.Length += Math::Distance(from, FromDetour(corridor_.getTarget()));
}

void NavAgent::OnPhysicsStep() {
    float dt = Time::DeltaTime();
    // Later steps divide by dt. Written this way, the test stops a NaN as well.
    if (!(dt > 0)) return;
    if (!Driven()) {
        Follow(dt);
        return;
    }
    NavQuery& query = NavQuery::Current();
    if (!query.HasMesh()) {
        velocity_ = Vector3(0);
        return;
    }
    Drive(query, dt);
}

// Derives the velocity from the observed movement: 0.1 m in 0.02 s gives 5 m/s. Keeping written_
// current means that an agent taking over control does not mistake earlier movement for a push.
void NavAgent::Follow(float dt) {
    Vector3 position = GetTransform().Position();
    velocity_ = (position - written_) / dt;
    written_ = position;
    hasPath_ = false;
    remaining_ = 0;
}

void NavAgent::Drive(NavQuery& query, float dt) {
    Transform& transform = GetTransform();
    Vector3 position = transform.Position();
    // A new mesh or a lost place needs a fresh start. Placing drops the path, so the agent then
    // stands still until it gets a new destination.
    if (!SameMesh(query) || !IsOnMesh()) {
        if (!Place(query, position, searchExtent_)) {
            velocity_ = Vector3(0);
            return;
        }
    } else if (Math::Distance(position, written_) > MOVED_BY_OTHERS) {
        // Moved by someone else: the corridor follows when it can slide there, else starts again from it.
        corridor_.movePosition(&position.x, &query.Detour(), &query.Filter());
        // If the corridor got within half a metre of the object, the path is kept; otherwise, for
        // example behind a wall, it starts anew.
        if (glm::length(Flat(FromDetour(corridor_.getPos()) - position)) > 0.5f) {
            // Saved first because Place clears hasPath_.
            bool wasHeading = hasPath_;
            Vector3 destination = destination_;
            if (!Place(query, position, searchExtent_)) {
                velocity_ = Vector3(0);
                return;
            }
            Vector3 point;
            dtPolyRef polygon = 0;
            // If the old destination can no longer be found or reached by a search, hasPath_ stays
            // false and the agent stops below.
            if (wasHeading && query.NearestPoint(destination, searchExtent_, &point, &polygon) &&
                Search(query, point, polygon))
                remaining_ = MeasureRemaining(query);
        }
        written_ = position;
    }
    if (!hasPath_) {
        velocity_ = Vector3(0);
        return;
    }

    Corners corners;
    FindCorners(query, corners);
    remaining_ = corners.Length;
    Vector3 here = FromDetour(corridor_.getPos());
    // The way still to go before the stopping distance is reached, not to the destination itself.
    float left = std::max(0.0f, remaining_ - stoppingDistance_);
    Vector3 desired(0);
    if (corners.Count > 0 && left > 0.001f) {
        Vector3 toward = Flat(FromDetour(corners.Points) - here);
        float length = glm::length(toward);
        // Slowing down in time to stop at the stopping distance.
        float brake = std::sqrt(2 * acceleration_ * left);
        // The brake speed follows from v² = 2 * a * distance. With acceleration 8 and 1 m left it
        // is 4, so a speed of 3.5 still applies; with 0.25 m left it is 2 and takes over.
        if (length > 1e-4f) desired = toward / length * std::min(speed_, brake);
    }
    // Limits the change of velocity per step: acceleration 8 over 0.02 s allows 0.16 m/s.
    Vector3 flatVelocity = Math::MoveTowards(Flat(velocity_), desired, acceleration_ * dt);
    // Capped at the way left, so a long time step does not overshoot the stopping point.
    float stepLength = std::min(glm::length(flatVelocity) * dt, left);
    Vector3 step = glm::length(flatVelocity) > 1e-6f ? glm::normalize(flatVelocity) * stepLength : Vector3(0);
    Vector3 wanted = here + step;
    // The corridor slides the move along walls and keeps it on the mesh, so the point reached can
    // differ from the one wanted.
    corridor_.movePosition(&wanted.x, &query.Detour(), &query.Filter());
    Vector3 reached = FromDetour(corridor_.getPos());
    // Taken from the distance really covered, so an agent held up by a wall loses speed and has to
    // accelerate again.
    velocity_ = (reached - position) / dt;
    transform.SetPosition(reached);
    // Must match what was just set, or the next step would take the agent's own move for someone
    // else's.
    written_ = reached;
    Turn(Flat(velocity_), dt);
    // The step went toward the first corner, so the way left is that much shorter.
    remaining_ = std::max(0.0f, remaining_ - Math::Distance(here, reached));
}

void NavAgent::Turn(const Vector3& direction, float dt) {
    float length = glm::length(direction);
    // At a crawl the direction is too unsteady to turn by.
    if (length < 0.01f || angularSpeed_ <= 0) return;
    Transform& transform = GetTransform();
    Quaternion current = transform.Rotation();
    Quaternion target = Math::LookRotation(direction / length);
    float angle = Math::Angle(Flat(current * Math::Forward), direction);
    float most = angularSpeed_ * dt;
    // Turns by at most angularSpeed_ * dt. At 120 and 0.02 s that is 2.4, so a difference of 24 is
    // closed by a tenth in this step. An angle of 0 takes the first branch, which avoids dividing
    // by it.
    transform.SetRotation(angle <= most ? target : glm::slerp(current, target, most / angle));
}

bool NavAgent::Warp(const Vector3& position) {
    if (!NavQuery::InWorld(position)) {
        Log::Warning("NavAgent::Warp - {} refused ({}, {}, {})", Owner().Name(), position.x, position.y, position.z);
        return false;
    }
    if (!Driven()) return false;
    NavQuery& query = NavQuery::Current();
    if (!query.HasMesh()) {
        Log::Warning("NavAgent::Warp - {}: no navigation mesh", Owner().Name());
        return false;
    }
    bool placed = Place(query, position, searchExtent_);
    for (float reach : WARP_REACH) {
        if (placed) break;
        // Each axis takes the larger of the agent's own extent and the reach: (2, 4, 2) stays as
        // it is at reach 1 and becomes (8, 8, 8) at reach 8. Growing step by step tries nearby
        // ground first.
        placed = Place(query, position, glm::max(searchExtent_, Vector3(reach)));
    }
    // The object stays where it is, but its path is gone, since Place has cleared it.
    if (!placed) return false;
    // Also clears the path status, which Place leaves alone.
    ResetPath();
    velocity_ = Vector3(0);
    Vector3 point = FromDetour(corridor_.getPos());
    GetTransform().SetPosition(point);
    // Records the warp as the agent's own move, so the next step does not react to the jump.
    written_ = point;
    return true;
}
