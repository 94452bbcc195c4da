/*
 * Intersects a segment with a sphere, box or capsule in closed form. Cast brings both end points
 * into the shape's local frame, hands them to the routine for its type and rotates the resulting
 * normal back to world space. The fraction runs from 0 at `from` to 1 at `to` and needs no
 * conversion, since a rigid pose keeps ratios along the segment. A start strictly inside a shape
 * is a miss, while other shape types give Unsupported. Fraction and normal are meaningful only on
 * a Hit.
 */
#include "platform/physics/ShapeRay.h"

#include <cmath>

namespace shape_ray {
namespace {
// First entry of o + t d (t in 0..1) into a sphere of radius r at the origin; the start is outside.
bool SphereEntry(const btVector3& o, const btVector3& d, btScalar r, btScalar& t) {
    btScalar a = d.dot(d), b = o.dot(d), c = o.dot(o) - r * r;
    // Rejects a zero-length segment, which would divide by zero below, and one moving away or
    // sideways. For o = (-5, 0, 0), d = (10, 0, 0), r = 1: a = 100, b = -50, c = 24, so t = (50 -
    // 10) / 100 = 0.4.
    if (a <= 0 || b >= 0) return false;
    btScalar disc = b * b - a * c;
    if (disc < 0) return false;
    t = std::max(btScalar(0), (-b - std::sqrt(disc)) / a);
    return t <= 1;
}

Result Sphere(const btSphereShape& sphere, const btVector3& o, const btVector3& d, btScalar& fraction,
              btVector3& normal) {
    btScalar r = sphere.getRadius();
    if (o.length2() < r * r) return Result::Miss;
    if (!SphereEntry(o, d, r, fraction)) return Result::Miss;
    normal = (o + d * fraction) / r;
    return Result::Hit;
}

Result Box(const btBoxShape& box, const btVector3& o, const btVector3& d, btScalar& fraction, btVector3& normal) {
    btVector3 half = box.getHalfExtentsWithMargin();
    if (std::fabs(o.x()) < half.x() && std::fabs(o.y()) < half.y() && std::fabs(o.z()) < half.z()) return Result::Miss;
    btScalar enter = 0, leave = 1;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (d[i] == 0) {
            if (std::fabs(o[i]) > half[i]) return Result::Miss;
            continue;
        }
        btScalar t0 = (-half[i] - o[i]) / d[i], t1 = (half[i] - o[i]) / d[i];
        if (t0 > t1) std::swap(t0, t1);
        // The last slab entered decides the face. With half extents 1, o = (-3, -2, 0) and d = (4,
        // 4, 0), x is entered at 0.5 and y at 0.25, so the hit is on the -x face. `>=` lets a
        // start on the surface count at 0.
        if (t0 >= enter) {
            enter = t0;
            axis = i;
        }
        leave = std::min(leave, t1);
        if (enter > leave) return Result::Miss;
    }
    if (axis < 0) return Result::Miss;  // on the surface, leaving
    fraction = enter;
    normal = btVector3(0, 0, 0);
    normal[axis] = d[axis] > 0 ? -1 : 1;
    return Result::Hit;
}

Result Capsule(const btCapsuleShape& capsule, const btVector3& o, const btVector3& d, btScalar& fraction,
               btVector3& normal) {
    int up = capsule.getUpAxis();
    btScalar r = capsule.getRadius(), half = capsule.getHalfHeight();
    auto nearestOnAxis = [&](const btVector3& p) {
        btVector3 q(0, 0, 0);
        q[up] = std::max(-half, std::min(half, p[up]));
        return q;
    };
    // Also guarantees that the start is outside both end spheres, as SphereEntry requires.
    if ((o - nearestOnAxis(o)).length2() < r * r) return Result::Miss;
    bool found = false;
    btScalar best = 1;
    // The side: the ray across the axis, kept where it meets the straight part.
    btVector3 oa = o, da = d;
    oa[up] = 0;
    da[up] = 0;
    btScalar a = da.dot(da), b = oa.dot(da), c = oa.dot(oa) - r * r;
    // A start within the endless cylinder (c < 0) but outside the capsule lies beyond an end, so
    // only the caps can be hit first.
    if (a > 0 && c >= 0 && b < 0) {
        btScalar disc = b * b - a * c;
        if (disc >= 0) {
            btScalar t = std::max(btScalar(0), (-b - std::sqrt(disc)) / a);
            btScalar along = o[up] + d[up] * t;
            if (t <= 1 && std::fabs(along) <= half) {
                found = true;
                best = t;
                normal = (oa + da * t) / r;
            }
        }
    }
    for (btScalar end : {-half, half}) {
        btVector3 centre(0, 0, 0);
        centre[up] = end;
        btScalar t;
        // Whole spheres can be tested because their inner halves lie inside the capsule and cannot
        // be reached before its surface.
        if (SphereEntry(o - centre, d, r, t) && (!found || t < best)) {
            found = true;
            best = t;
            normal = (o + d * t - centre) / r;
        }
    }
    if (!found) return Result::Miss;
    fraction = best;
    return Result::Hit;
}
}  // namespace

bool Supports(const btCollisionShape& shape) {
    int type = shape.getShapeType();
    return type == SPHERE_SHAPE_PROXYTYPE || type == BOX_SHAPE_PROXYTYPE || type == CAPSULE_SHAPE_PROXYTYPE;
}

Result Cast(const btCollisionShape& shape, const btTransform& pose, const btVector3& from, const btVector3& to,
            btScalar& fraction, btVector3& normal) {
    if (!Supports(shape)) return Result::Unsupported;
    int type = shape.getShapeType();
    btTransform inverse = pose.inverse();
    btVector3 o = inverse * from;
    btVector3 d = inverse * to - o;
    Result result;
    if (type == SPHERE_SHAPE_PROXYTYPE)
        result = Sphere(static_cast<const btSphereShape&>(shape), o, d, fraction, normal);
    else if (type == BOX_SHAPE_PROXYTYPE)
        result = Box(static_cast<const btBoxShape&>(shape), o, d, fraction, normal);
    else
        result = Capsule(static_cast<const btCapsuleShape&>(shape), o, d, fraction, normal);
    // A normal is a direction, so only the rotation applies, not the translation.
    if (result == Result::Hit) normal = pose.getBasis() * normal;
    return result;
}
}  // namespace shape_ray
