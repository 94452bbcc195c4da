// Our casts and overlaps against bare Bullet on the same random scene, with
// the rules our layer documents applied to Bullet's raw answers by hand:
// layer masks, the trigger rule, a ray or a closest sphere cast passing out of
// a collider it starts in, meshes and the terrain solid from the side their
// faces look to, and for the sphere casts the colliders it starts in first.
// The one difference left is documented too: ours meets spheres, capsules and
// boxes exactly, while Bullet's convex ray test rounds a box's edges by its
// collision margin and stops within a few centimetres of a round surface;
// where the two differ on such a shape, a fine march along the ray must side
// with ours.
#include <gtest/gtest.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PhysicsFixture.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"

namespace {

constexpr float BOX_MARGIN = 0.04f;
constexpr float TOLERANCE = 0.005f;

btVector3 Bt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
// btQuaternion takes x, y, z, w; naming the fields keeps the order right whatever order
// Quaternion's own constructor uses.
btTransform Pose(const Vector3& p, const Quaternion& q) { return btTransform(btQuaternion(q.x, q.y, q.z, q.w), Bt(p)); }

// One random shape, from which both scenes are built, so that they cannot drift apart. Radius and
// Height are filled in for boxes too and Half for round shapes; Shape tells which apply. Height is
// the full height of a capsule with its caps, along the object's own y.
struct Spec {
    enum Kind { Box, Sphere, Capsule } Shape;
    Vector3 Position;
    Quaternion Rotation;
    Vector3 Half;  // a box's half size
    float Radius = 0, Height = 0;
    int Layer = 10;
    bool Trigger = false;
};

// Height in the terrain's own coordinates, within 0.6 m of zero. MakeTerrain and TerrainMesh both
// sample it, so a change reaches both scenes.
float Ground(float x, float z) { return 0.6f * std::sin(x / 5) * std::cos(z / 7); }

// The scene twice: as our colliders (some as parts of kinematic bodies) and as bare Bullet objects.
class QueriesAgainstBullet : public ::testing::Test {
protected:
    void SetUp() override {
        // The seed is fixed, but the standard leaves open the distributions' formulas and the
        // order in which constructor arguments are evaluated, so another toolchain may build a
        // different scene. The comparison survives that because both sides read the stored specs.
        std::mt19937 random(12);
        std::uniform_real_distribution<float> spot(-25, 25), up(0.5f, 6), size(0.15f, 1.5f), turn(0, 360);
        const int layers[] = {10, 15, 16, 17, 19};
        for (int i = 0; i < 90; ++i) {
            Spec s;
            s.Shape = static_cast<Spec::Kind>(i % 3);
            s.Position = Vector3(spot(random), up(random), spot(random));
            s.Rotation = Math::Euler(turn(random), turn(random), turn(random));
            s.Half = Vector3(size(random), size(random), size(random)) * 0.5f;
            s.Radius = size(random) * 0.5f;
            s.Height = 2 * s.Radius + size(random);
            s.Layer = layers[random() % 5];
            s.Trigger = random() % 5 == 0;
            specs.push_back(s);
        }
        Scene& scene = client.GetScene();
        terrain = MakeTerrain(scene, Vector3(-32, 0, -32), 33, 64, &Ground);
        SceneObject* roofObject = MakeObject(scene, "Roof", Vector3(0, 7, 0), 10);
        roof = roofObject->Add<MeshCollider>();
        roof->SetMesh(roofVertices, roofIndices);
        // Every third pair of shapes makes the two parts of a kinematic body.
        for (size_t i = 0; i < specs.size(); ++i) {
            const Spec& s = specs[i];
            Transform* parent = nullptr;
            // Of every six shapes, number 0 (a box) starts a body and number 1 (a sphere) joins
            // it. Triggers stay out of bodies. When number 0 is a trigger no body is made, and
            // number 1 then hangs under the last body of an earlier group, or under none if there
            // is no such body yet.
            if (i % 6 < 2 && !s.Trigger) {
                if (i % 6 == 0) {
                    // The body stands 1 m above the shape and has no collider on its own object,
                    // so its parts sit off its origin. s.Position stays a world position, which is
                    // what the bare scene uses too.
                    SceneObject* body = MakeObject(scene, "Body", s.Position + Vector3(0, 1, 0), 26);
                    body->Add<RigidBody>()->SetIsKinematic(true);
                    lastBody = &body->GetTransform();
                }
                parent = lastBody;
            }
            SceneObject* o = MakeObject(scene, "Shape" + std::to_string(i), s.Position, s.Layer, parent);
            o->GetTransform().SetRotation(s.Rotation);
            Collider* c = nullptr;
            if (s.Shape == Spec::Box) {
                c = AddBox(o, s.Half * 2.0f);
            } else if (s.Shape == Spec::Sphere) {
                auto* sphere = o->Add<SphereCollider>();
                sphere->SetRadius(s.Radius);
                c = sphere;
            } else {
                auto* capsule = o->Add<CapsuleCollider>();
                capsule->SetRadius(s.Radius);
                capsule->SetHeight(s.Height);
                c = capsule;
            }
            c->SetIsTrigger(s.Trigger);
            // The order of ours is the order of specs. BuildBare numbers its objects the same way
            // and then appends the terrain and the roof, in that order, on both sides. That is
            // what lets one index stand for the same collider in both scenes.
            ours.push_back(c);
        }
        client.Step();
        BuildBare();
    }

    void BuildBare() {
        for (const Spec& s : specs) {
            std::unique_ptr<btCollisionShape> shape;
            if (s.Shape == Spec::Box) {
                shape = std::make_unique<btBoxShape>(Bt(s.Half));
                // Bullet's box keeps its outer size and takes the margin off its core. The
                // thinnest box has a half size of about 0.075 m, so its margin is 0.0375 and half
                // of the thickness remains as core.
                shape->setMargin(std::min(BOX_MARGIN, std::min({s.Half.x, s.Half.y, s.Half.z}) * 0.5f));
            } else if (s.Shape == Spec::Sphere) {
                shape = std::make_unique<btSphereShape>(s.Radius);
            } else {
                // Bullet measures a capsule between the centres of its caps, ours over all: a
                // height of 2 with radius 0.5 becomes 1.
                shape = std::make_unique<btCapsuleShape>(s.Radius, s.Height - 2 * s.Radius);
            }
            AddBare(std::move(shape), Pose(s.Position, s.Rotation), s.Layer, s.Trigger);
        }
        // The vertex and index vectors must be complete before btTriangleIndexVertexArray is made,
        // because it keeps pointers into them; a vector that grew afterwards would leave them
        // dangling. The same holds for roofFloats.
        TerrainMesh();
        terrainMesh = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(terrainIndices.size() / 3), terrainIndices.data(), 3 * static_cast<int>(sizeof(int)),
            static_cast<int>(terrainVertices.size() / 3), terrainVertices.data(), 3 * static_cast<int>(sizeof(float)));
        AddBare(std::make_unique<btBvhTriangleMeshShape>(terrainMesh.get(), true), Pose(Vector3(-32, 0, -32), Math::Identity()), 10, false);
        for (const Vector3& v : roofVertices) roofFloats.insert(roofFloats.end(), {v.x, v.y, v.z});
        roofMesh = std::make_unique<btTriangleIndexVertexArray>(2, const_cast<int*>(roofIndices.data()), 3 * static_cast<int>(sizeof(int)), 4,
                                                                roofFloats.data(), 3 * static_cast<int>(sizeof(float)));
        AddBare(std::make_unique<btBvhTriangleMeshShape>(roofMesh.get(), true), Pose(Vector3(0, 7, 0), Math::Identity()), 10, false);
        ours.push_back(terrain);
        ours.push_back(roof);
    }

    void TerrainMesh() {
        float step = 64.0f / 32;
        for (int z = 0; z < 33; ++z)
            for (int x = 0; x < 33; ++x)
                terrainVertices.insert(terrainVertices.end(), {x * step, Ground(x * step, z * step), z * step});
        for (int z = 0; z < 32; ++z)
            for (int x = 0; x < 32; ++x) {
                // Vertices run along x first. The first cell gives the triangles 0, 33, 1 and 1,
                // 33, 34, both wound to face up. The diagonal matters too: a cell split the other
                // way has different heights between its samples.
                int i00 = z * 33 + x, i10 = i00 + 1, i01 = i00 + 33, i11 = i01 + 1;
                terrainIndices.insert(terrainIndices.end(), {i00, i01, i10, i10, i01, i11});
            }
    }

    // The object refers to the shape by a raw pointer, so bareShapes has to keep it alive. The
    // layer becomes the object's filter group, which a query's mask is tested against.
    void AddBare(std::unique_ptr<btCollisionShape> shape, const btTransform& pose, int layer, bool trigger) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape.get());
        // The pose is set before the object is added, since adding computes its bounds in the
        // broadphase from the pose.
        o->setWorldTransform(pose);
        // The index is the object's place in bareObjects before it is pushed, and must equal the
        // collider's place in ours.
        o->setUserIndex(static_cast<int>(bareObjects.size()));
        if (trigger) o->setCollisionFlags(o->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        bare.addCollisionObject(o.get(), 1 << layer, ~0);
        bareShapes.push_back(std::move(shape));
        bareObjects.push_back(std::move(o));
    }

    void TearDown() override {
        // Members are destroyed in reverse order, bareObjects before bare, and the world's
        // destructor still visits the objects it holds. They have to be taken out first.
        for (auto& o : bareObjects) bare.removeCollisionObject(o.get());
    }

    // Index of our collider among the specs (terrain and roof last).
    int IndexOf(const Collider* c) const {
        auto it = std::find(ours.begin(), ours.end(), c);
        return it == ours.end() ? -1 : static_cast<int>(it - ours.begin());
    }
    bool Concave(int index) const { return index >= static_cast<int>(specs.size()); }
    // The layer and trigger rule restated from the specs. The two meshes are on layer 10 and are
    // no triggers, so their mask bit alone decides.
    bool Accepts(int index, int mask, bool triggers) const {
        if (Concave(index)) return (mask & (1 << 10)) != 0;
        return (mask & (1 << specs[static_cast<size_t>(index)].Layer)) && (triggers || !specs[static_cast<size_t>(index)].Trigger);
    }
    // True strictly inside the shape, not on its surface; a mesh has no inside here. This serves
    // both to drop the colliders a ray starts in and, called along a ray, as a reference that
    // depends neither on Bullet nor on our queries.
    bool Contains(int index, const Vector3& p) const {
        if (Concave(index)) return false;
        const Spec& s = specs[static_cast<size_t>(index)];
        Vector3 local = glm::inverse(s.Rotation) * (p - s.Position);
        if (s.Shape == Spec::Box) return std::fabs(local.x) < s.Half.x && std::fabs(local.y) < s.Half.y && std::fabs(local.z) < s.Half.z;
        if (s.Shape == Spec::Sphere) return glm::length(local) < s.Radius;
        float half = s.Height * 0.5f - s.Radius;
        // The nearest point on the capsule's axis. With height 2 and radius 0.5 the axis spans
        // -0.5 to 0.5; a point at (0.3, 0.8, 0) is measured from y 0.5, is 0.42 m away, and so
        // counts as inside.
        Vector3 axis(0, std::clamp(local.y, -half, half), 0);
        return glm::length(local - axis) < s.Radius;
    }
    // Not normalised, since callers only use the sign of a dot product. The corners are local,
    // which is enough for a direction because both meshes are placed without rotation. The index
    // must be that of the terrain or the roof, with a valid triangle.
    btVector3 FaceNormal(int index, int triangle) const {
        const bool isTerrain = index == static_cast<int>(specs.size());
        const int* tri = (isTerrain ? terrainIndices.data() : roofIndices.data()) + 3 * triangle;
        const float* v = isTerrain ? terrainVertices.data() : roofFloats.data();
        auto corner = [&](int k) { return btVector3(v[3 * tri[k]], v[3 * tri[k] + 1], v[3 * tri[k] + 2]); };
        return (corner(1) - corner(0)).cross(corner(2) - corner(0));
    }

    TestClient client;
    std::vector<Spec> specs;
    std::vector<Collider*> ours;
    TerrainCollider* terrain = nullptr;
    MeshCollider* roof = nullptr;
    Transform* lastBody = nullptr;
    std::vector<Vector3> roofVertices{Vector3(-6, 0, -6), Vector3(-6, 0, 6), Vector3(6, 0, -6), Vector3(6, 0, 6)};
    std::vector<int32_t> roofIndices{0, 1, 2, 2, 1, 3};
    std::vector<float> roofFloats, terrainVertices;
    std::vector<int> terrainIndices;

    // The order of these members matters: the world refers to the dispatcher, the broadphase and
    // the configuration, so they are made before it and destroyed after it.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld bare{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> bareShapes;
    std::unique_ptr<btTriangleIndexVertexArray> terrainMesh, roofMesh;
    std::vector<std::unique_ptr<btCollisionObject>> bareObjects;
};

struct Query {
    Vector3 Origin, Direction;
    int Mask;
    bool Triggers;
};

std::vector<Query> RandomQueries(int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> spot(-26, 26), up(0.3f, 9), unit(-1, 1);
    const int masks[] = {~0, 1 << 10, 0x90400 | 0x8000, 1 << 17, (1 << 15) | (1 << 19)};
    std::vector<Query> queries;
    while (static_cast<int>(queries.size()) < count) {
        Vector3 d(unit(random), unit(random), unit(random));
        // Very short vectors are drawn again, since normalising them would magnify rounding. A
        // rejected draw does not count, so the result has exactly count queries.
        if (glm::length(d) < 0.1f) continue;
        queries.push_back({Vector3(spot(random), up(random), spot(random)), glm::normalize(d), masks[random() % 5], random() % 2 == 0});
    }
    return queries;
}

// Nearest hit per bare object along a ray or a sweep.
struct BareHit {
    float Fraction;
    int Triangle;
};

struct BareRay : btCollisionWorld::RayResultCallback {
    std::map<int, BareHit> Hits;
    bool HitTriggers;
    // This flag makes Bullet skip triangles met from behind, which is our rule for meshes and the
    // terrain.
    explicit BareRay(bool triggers) : HitTriggers(triggers) { m_flags = btTriangleRaycastCallback::kF_FilterBackfaces; }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        return RayResultCallback::needsCollision(proxy) && (HitTriggers || o->hasContactResponse());
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
        int index = r.m_collisionObject->getUserIndex();
        auto [it, added] = Hits.try_emplace(index, BareHit{r.m_hitFraction, -1});
        // A mesh can report several triangles; the nearest is kept. The closest fraction is
        // returned unchanged, so it stays 1 and Bullet goes on to report hits farther away.
        if (!added) it->second.Fraction = std::min(it->second.Fraction, r.m_hitFraction);
        return m_closestHitFraction;
    }
};

struct BareSweep : btCollisionWorld::ConvexResultCallback {
    // Every hit is kept, not just the nearest per object, because the closest-cast check has to
    // look for later triangles of the same mesh.
    std::vector<std::pair<int, BareHit>> Hits;
    bool HitTriggers;
    explicit BareSweep(bool triggers) : HitTriggers(triggers) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        return ConvexResultCallback::needsCollision(proxy) && (HitTriggers || o->hasContactResponse());
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        Hits.push_back({r.m_hitCollisionObject->getUserIndex(), {r.m_hitFraction, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1}});
        return m_closestHitFraction;
    }
};

struct BareContacts : btCollisionWorld::ContactResultCallback {
    std::map<int, float> Deepest;
    const btCollisionObject* Self;
    bool HitTriggers;
    BareContacts(const btCollisionObject* self, bool triggers) : Self(self), HitTriggers(triggers) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        return ContactResultCallback::needsCollision(proxy) && (HitTriggers || o->hasContactResponse());
    }
    btScalar addSingleResult(btManifoldPoint& p, const btCollisionObjectWrapper* a, int, int, const btCollisionObjectWrapper* b, int, int) override {
        // Bullet may hand over the pair in either order, so the probe is told apart by its
        // address.
        const btCollisionObject* other = a->getCollisionObject() == Self ? b->getCollisionObject() : a->getCollisionObject();
        int index = other->getUserIndex();
        auto [it, added] = Deepest.try_emplace(index, p.getDistance());
        if (!added) it->second = std::min(it->second, p.getDistance());
        return 0;
    }
};

std::string Describe(const char* what, size_t query, int index, const char* detail) {
    return std::string(what) + " query " + std::to_string(query) + ", collider " + std::to_string(index) + ": " + detail;
}

TEST_F(QueriesAgainstBullet, RaysFindWhatBulletFindsUnderOurRules) {
    constexpr float LENGTH = 60;
    std::vector<std::string> disagreements;
    int documented = 0, compared = 0;
    auto queries = RandomQueries(2000, 3);
    for (size_t qi = 0; qi < queries.size(); ++qi) {
        const Query& q = queries[qi];
        Triggers rule = q.Triggers ? Triggers::Hit : Triggers::Ignore;
        std::map<int, float> mine;
        for (const Hit& h : Physics::CastRayAll(q.Origin, q.Direction, LENGTH, q.Mask, rule)) mine[IndexOf(h.GetCollider())] = h.Distance;
        BareRay ray(q.Triggers);
        ray.m_collisionFilterGroup = ~0;
        ray.m_collisionFilterMask = q.Mask;
        bare.rayTest(Bt(q.Origin), Bt(q.Origin + q.Direction * LENGTH), ray);
        std::map<int, float> theirs;
        for (auto& [index, hit] : ray.Hits)
            if (Accepts(index, q.Mask, q.Triggers) && !Contains(index, q.Origin)) theirs[index] = hit.Fraction * LENGTH;
        // Where the two differ on a convex shape, a fine march along the ray decides.
        auto exact = [&](int index) {
            // Steps of half a millimetre overshoot the surface by about that much at most, and can
            // miss a corner that is cut more thinly. 60 m take some 120000 steps, so the march
            // runs only where the two sides differ.
            for (float t = 0; t < LENGTH; t += 0.0005f)
                if (Contains(index, q.Origin + q.Direction * t)) return t;
            return -1.0f;
        };
        for (auto& [index, distance] : mine) {
            ++compared;
            auto it = theirs.find(index);
            if (it != theirs.end() && std::fabs(it->second - distance) < TOLERANCE) continue;
            // -2 keeps terrain and roof out of the exception: there a difference above the
            // tolerance counts as a disagreement.
            float marched = Concave(index) ? -2 : exact(index);
            if (marched >= 0 && std::fabs(marched - distance) < 0.002f) {
                ++documented;
                continue;
            }
            std::string detail = it == theirs.end() ? "Bullet misses" : "Bullet at " + std::to_string(it->second);
            detail += ", ours at " + std::to_string(distance) + ", marched " + std::to_string(marched);
            disagreements.push_back(Describe("ray", qi, index, detail.c_str()));
        }
        for (auto& [index, distance] : theirs) {
            if (mine.count(index)) continue;
            // Bullet reports a hit but the march never gets inside: the ray only passes close to
            // the shape, and our miss stands.
            if (!Concave(index) && exact(index) < 0) {
                ++documented;
                continue;
            }
            disagreements.push_back(Describe("ray", qi, index, "only Bullet hits"));
        }
        // The closest hit is the nearest of all.
        Hit hit;
        bool found = Physics::CastRay(q.Origin, q.Direction, hit, LENGTH, q.Mask, rule);
        ASSERT_EQ(found, !mine.empty()) << qi;
        if (found) {
            auto nearest = std::min_element(mine.begin(), mine.end(), [](auto& a, auto& b) { return a.second < b.second; });
            EXPECT_NEAR(hit.Distance, nearest->second, 1e-4f) << qi;
        }
    }
    // Agreement on too few hits would prove little, so a minimum must have been compared, and the
    // excused ones must stay below a tenth of them.
    EXPECT_GT(compared, 400);
    EXPECT_LT(documented, compared / 10);
        // The message is evaluated only on failure, so front() is not called on an empty list.
        EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " disagreements, the first: " << disagreements.front();
}

TEST_F(QueriesAgainstBullet, SphereCastsFindWhatBulletFindsUnderOurRules) {
    constexpr float LENGTH = 40;
    std::vector<std::string> disagreements;
    int compared = 0;
    auto queries = RandomQueries(1000, 5);
    std::uniform_real_distribution<float> radii(0.05f, 0.6f);
    std::mt19937 random(9);
    for (size_t qi = 0; qi < queries.size(); ++qi) {
        const Query& q = queries[qi];
        float radius = radii(random);
        Triggers rule = q.Triggers ? Triggers::Hit : Triggers::Ignore;
        btSphereShape sphere(radius);
        // What the sphere starts in.
        btCollisionObject probe;
        probe.setCollisionShape(&sphere);
        probe.setWorldTransform(Pose(q.Origin, Math::Identity()));
        BareContacts start(&probe, q.Triggers);
        start.m_collisionFilterGroup = ~0;
        start.m_collisionFilterMask = q.Mask;
        bare.contactTest(&probe, start);
        std::map<int, bool> inside;
        for (auto& [index, depth] : start.Deepest)
            if (depth <= 0 && Accepts(index, q.Mask, q.Triggers)) inside[index] = true;
        // Bullet's sweep, kept to the faces' sides; per collider the nearest.
        BareSweep sweep(q.Triggers);
        sweep.m_collisionFilterGroup = ~0;
        sweep.m_collisionFilterMask = q.Mask;
        bare.convexSweepTest(&sphere, Pose(q.Origin, Math::Identity()), Pose(q.Origin + q.Direction * LENGTH, Math::Identity()), sweep);
        std::map<int, BareHit> along;
        for (auto& [index, hit] : sweep.Hits) {
            if (!Accepts(index, q.Mask, q.Triggers)) continue;
            // The sweep callback sets no flag against back faces, so each triangle is filtered by
            // its normal. This comes before the nearest is chosen, or a nearer back face would
            // hide a front face behind it.
            if (Concave(index) && FaceNormal(index, hit.Triangle).dot(Bt(q.Direction)) >= 0) continue;
            auto [it, added] = along.try_emplace(index, hit);
            if (!added && hit.Fraction < it->second.Fraction) it->second = hit;
        }
        // All hits: what it starts in at 0, then the rest by distance.
        std::map<int, float> theirs;
        for (auto& [index, yes] : inside) theirs[index] = 0;
        for (auto& [index, hit] : along)
            if (!inside.count(index)) theirs[index] = hit.Fraction * LENGTH;
        std::map<int, float> mine;
        for (const Hit& h : Physics::CastSphereAll(q.Origin, radius, q.Direction, LENGTH, q.Mask, rule)) mine[IndexOf(h.GetCollider())] = h.Distance;
        for (auto& [index, distance] : mine) {
            ++compared;
            auto it = theirs.find(index);
            if (it == theirs.end() || std::fabs(it->second - distance) > TOLERANCE)
                disagreements.push_back(Describe("sweep", qi, index, it == theirs.end() ? "Bullet misses" : "distances differ"));
        }
        for (auto& [index, distance] : theirs)
            if (!mine.count(index)) disagreements.push_back(Describe("sweep", qi, index, "only Bullet hits"));
        // The closest: convex colliders it starts in are passed over, of a mesh only the triangles touched at the start.
        float nearest = LENGTH + 1;
        for (auto& [index, hit] : along)
            if (!(inside.count(index) && !Concave(index))) {
                float fraction = hit.Fraction;
                // A mesh touched at the start counts again if a triangle farther on is met from
                // its front. The 2 below is past any real fraction, which ends at 1, so a mesh
                // without such a triangle is passed over.
                if (Concave(index) && fraction <= 0) {
                    // Another triangle of the mesh further on may still count: ask Bullet for it.
                    fraction = 2;
                    for (auto& [other, later] : sweep.Hits)
                        if (other == index && later.Fraction > 0 && FaceNormal(index, later.Triangle).dot(Bt(q.Direction)) < 0)
                            fraction = std::min(fraction, later.Fraction);
                    if (fraction > 1) continue;
                }
                nearest = std::min(nearest, fraction * LENGTH);
            }
        Hit hit;
        bool found = Physics::CastSphere(q.Origin, radius, q.Direction, hit, LENGTH, q.Mask, rule);
        // nearest keeps its start value of LENGTH + 1 when no collider qualifies, so nearest <=
        // LENGTH tells whether a hit is due.
        if (found != (nearest <= LENGTH) || (found && std::fabs(hit.Distance - nearest) > TOLERANCE))
            disagreements.push_back(Describe("closest sweep", qi, found ? IndexOf(hit.GetCollider()) : -1, "nearest differs"));
    }
    EXPECT_GT(compared, 200);
    EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " disagreements, the first: " << disagreements.front();
}

TEST_F(QueriesAgainstBullet, OverlapsFindWhatBulletFinds) {
    std::vector<std::string> disagreements;
    int compared = 0;
    auto queries = RandomQueries(1000, 7);
    std::uniform_real_distribution<float> radii(0.1f, 2.5f), lengths(0, 3);
    std::mt19937 random(11);
    for (size_t qi = 0; qi < queries.size(); ++qi) {
        const Query& q = queries[qi];
        float radius = radii(random);
        // Every second query is a capsule with a length of up to 3 m, the others are spheres with
        // length 0.
        float length = qi % 2 ? lengths(random) : 0;
        Vector3 end = q.Origin + q.Direction * length;
        Triggers rule = q.Triggers ? Triggers::Hit : Triggers::Ignore;
        std::vector<Collider*> found = length > 0 ? Physics::OverlapCapsule(q.Origin, end, radius, q.Mask, rule)
                                                  : Physics::OverlapSphere(q.Origin, radius, q.Mask, rule);
        std::unique_ptr<btConvexShape> shape;
        btTransform pose;
        if (length > 0) {
            shape = std::make_unique<btCapsuleShape>(radius, length);
            btVector3 axis = Bt(q.Direction), upAxis(0, 1, 0);
            btVector3 cross = upAxis.cross(axis);
            // Turns y onto the direction: for +x the cross product is -z and the angle 90 degrees.
            // Clamping keeps a dot product rounded just above 1 from making acos return NaN. If
            // the two are parallel the cross product vanishes and no turn is needed, also for
            // straight down, as a capsule looks the same both ways up.
            btQuaternion turn = cross.length() > 1e-5f ? btQuaternion(cross.normalized(), std::acos(std::clamp(upAxis.dot(axis), -1.0f, 1.0f)))
                                                       : btQuaternion::getIdentity();
            pose = btTransform(turn, Bt((q.Origin + end) * 0.5f));
        } else {
            shape = std::make_unique<btSphereShape>(radius);
            pose = Pose(q.Origin, Math::Identity());
        }
        btCollisionObject probe;
        probe.setCollisionShape(shape.get());
        probe.setWorldTransform(pose);
        BareContacts contacts(&probe, q.Triggers);
        contacts.m_collisionFilterGroup = ~0;
        contacts.m_collisionFilterMask = q.Mask;
        bare.contactTest(&probe, contacts);
        std::map<int, float> theirs;
        for (auto& [index, depth] : contacts.Deepest)
            if (depth <= 0 && Accepts(index, q.Mask, q.Triggers)) theirs[index] = depth;
        for (Collider* c : found) {
            ++compared;
            // Each match is erased, so what is left in theirs afterwards was found by Bullet
            // alone; an erase that removes nothing means a collider only we found.
            if (!theirs.erase(IndexOf(c))) disagreements.push_back(Describe("overlap", qi, IndexOf(c), "Bullet finds nothing"));
        }
        for (auto& [index, depth] : theirs)
            // Touching within a hair: either answer is right.
            if (depth < -1e-4f) disagreements.push_back(Describe("overlap", qi, index, "only Bullet finds it"));
    }
    EXPECT_GT(compared, 100);
    EXPECT_TRUE(disagreements.empty()) << disagreements.size() << " disagreements, the first: " << disagreements.front();
}

}  // namespace
