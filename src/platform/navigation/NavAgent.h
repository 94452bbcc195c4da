#pragma once

#include <DetourPathCorridor.h>

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/navigation/NavQuery.h"

class NetworkView;

// Walks its object over its client's navigation mesh toward a destination,
// each physics step, along the straight path of a corridor of polygons.
// Switched off it stops and leaves its object where it is. On a copy that
// this client does not own (a NetworkView that is not mine) it drives
// nothing and follows the transform instead, so its velocity still tells
// how the copy moves.
class NavAgent : public Component {
public:
    // Setters refuse (false, with a log line) a value that is not finite or is negative.
    float Speed() const { return speed_; }  // m/s
    bool SetSpeed(float value);
    float AngularSpeed() const { return angularSpeed_; }  // degrees per second the object turns toward its way
    bool SetAngularSpeed(float value);
    float Acceleration() const { return acceleration_; }  // m/s²
    bool SetAcceleration(float value);
    float StoppingDistance() const { return stoppingDistance_; }  // m short of the destination it stops
    bool SetStoppingDistance(float value);
    // Half extents around a destination or warp point searched for the nearest polygon.
    Vector3 SearchExtent() const { return searchExtent_; }
    bool SetSearchExtent(const Vector3& value);
    // A new destination closer than this to the last one moves the end of the
    // corridor instead of searching the whole path again.
    float RetargetDistance() const { return retargetDistance_; }
    bool SetRetargetDistance(float value);

    // Projects the point onto the nearest polygon within the search extent and
    // heads there. False (nothing changes) when there is no polygon there, the
    // point is not finite or beyond the world's range (logged), the agent is
    // off or not driven on this client.
    bool SetDestination(const Vector3& target);
    Vector3 Destination() const { return destination_; }
    bool HasPath() const { return hasPath_; }
    NavPathStatus PathStatus() const { return hasPath_ ? status_ : NavPathStatus::None; }
    // Along the path to the destination; 0 without a path.
    float RemainingDistance() const { return remaining_; }
    void ResetPath();
    Vector3 Velocity() const { return velocity_; }
    // Moves the object to the nearest polygon within the search extent of the
    // point (a larger one for points well off the mesh); drops the path.
    bool Warp(const Vector3& position);
    // Whether the agent stands on a polygon of the mesh.
    bool IsOnMesh() const { return corridor_.getFirstPoly() != 0; }
    // Full path searches so far (a moved target within the retarget distance is not one).
    int PathSearches() const { return pathSearches_; }

protected:
    void OnCreate() override;
    void OnActivate() override;
    void OnDeactivate() override;
    void OnPhysicsStep() override;

private:
    bool SetAmount(float& field, float value, const char* setter);
    bool Driven() const;
    bool SameMesh(NavQuery& query) const;
    // Puts the corridor's start at the nearest polygon to a point.
    bool Place(NavQuery& query, const Vector3& position, const Vector3& extent);
    bool Search(NavQuery& query, const Vector3& target, dtPolyRef targetPolygon);
    void Drive(NavQuery& query, float dt);
    void Follow(float dt);
    void Turn(const Vector3& direction, float dt);
    // The next corners of the straight path and the length of the way through them.
    struct Corners {
        static constexpr int MOST = 16;
        float Points[MOST * 3];
        unsigned char Flags[MOST];
        dtPolyRef Polygons[MOST];
        int Count = 0;
        float Length = 0;
    };
    void FindCorners(NavQuery& query, Corners& corners);
    float MeasureRemaining(NavQuery& query);

    float speed_ = 3.5f;
    float angularSpeed_ = 720;
    float acceleration_ = 8;
    float stoppingDistance_ = 0;
    Vector3 searchExtent_ = NavQuery::SEARCH_EXTENT;
    float retargetDistance_ = 2;

    NetworkView* view_ = nullptr;
    std::weak_ptr<const NavMesh> mesh_;
    dtPathCorridor corridor_;
    bool hasPath_ = false;
    NavPathStatus status_ = NavPathStatus::None;
    Vector3 destination_{0};
    Vector3 velocity_{0};
    Vector3 written_{0};  // where the agent last put its object
    float remaining_ = 0;
    int pathSearches_ = 0;
};
