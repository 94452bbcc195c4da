#pragma once

// Exact ray tests against the primitive shapes the colliders build (sphere,
// box, capsule). Bullet's own convex ray test rounds a box's edges by its
// collision margin and reports a shape the ray starts in at distance 0; here
// faces are where the collider says, and a ray that starts inside a shape
// does not hit it.
#include <btBulletDynamicsCommon.h>

namespace shape_ray {
enum class Result { Unsupported, Miss, Hit };

bool Supports(const btCollisionShape& shape);

// The ray from `from` to `to` (world space) against `shape` at `pose`; on a
// hit, the fraction of the way and the world normal.
Result Cast(const btCollisionShape& shape, const btTransform& pose, const btVector3& from, const btVector3& to,
            btScalar& fraction, btVector3& normal);
}  // namespace shape_ray
