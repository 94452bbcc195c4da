/*
 * Checks the Physics queries (rays, segments, sphere sweeps, overlaps) on scenes small enough to
 * work out the expected distances by hand. The query functions take no world argument, so each
 * test that queries keeps a TestClient alive and builds its objects in that client's scene first.
 * Tests on the fixture share one row of colliders along +z, set up anew for each of them; the
 * others build their own boxes, meshes and terrains. Masks are plain ints in which bit n selects
 * layer n, so 0x90400 stands for layers 10, 16 and 19.
 */
#include <gtest/gtest.h>

#include "PhysicsFixture.h"
#include "platform/physics/LayerMask.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"

namespace {

// Marks the object that owns a hit box, as a character would.
class Holder : public Component {};

// Along +z from the origin: a live character's capsule (layer 15) at z 3, a
// hit box (16) at z 5 under an owner object, an interaction trigger (17) at
// z 7, a map wall (10) at z 10, a car hit collider (19) at z 15 and a ladder
// volume (22) at z 20. Every face the ray meets lies 0.5 m before the centre.
class PhysicsQueries : public ::testing::Test {
protected:
    // The position given to MakeObject is a world position even with a parent: the hit box hangs
    // under the character at z 3, yet its face is expected at 4.5, half a metre before z 5.
    void SetUp() override {
        Scene& scene = client.GetScene();
        SceneObject* character = MakeObject(scene, "Character", Vector3(0, 0, 3), 15);
        character->Add<Holder>();
        auto* capsule = character->Add<CapsuleCollider>();
        capsule->SetRadius(0.5f);
        capsule->SetHeight(2);
        SceneObject* hitBox = MakeObject(scene, "HitBox", Vector3(0, 0, 5), 16, &character->GetTransform());
        AddBox(hitBox, Vector3(1));
        AddBox(MakeObject(scene, "Marker", Vector3(0, 0, 7), 17), Vector3(1), true);
        AddBox(MakeObject(scene, "Wall", Vector3(0, 0, 10), 10), Vector3(4, 4, 1));
        AddBox(MakeObject(scene, "CarHit", Vector3(0, 0, 15), 19), Vector3(1));
        AddBox(MakeObject(scene, "Ladder", Vector3(0, 0, 20), 22), Vector3(1), true);
    }

    TestClient client;
};

TEST_F(PhysicsQueries, CastRayFindsTheNearestColliderOnTheMask) {
    struct Case {
        int Mask;
        float MaxDistance;
        Triggers TriggerRule;
        const char* Expected;  // nullptr: nothing
        float Distance;
    };
    // The 4.4 m row stops 0.1 m short of the hit box's face at 4.5, and the row with mask 0
    // selects no layer. The two marker rows differ only in the trigger rule.
    const Case cases[] = {
        {0x90400, 100, Triggers::AsWorld, "HitBox", 4.5f},
        {1024, 100, Triggers::AsWorld, "Wall", 9.5f},
        {131072, 100, Triggers::AsWorld, "Marker", 6.5f},
        {131072, 100, Triggers::Ignore, nullptr, 0},
        {0x4008000, 100, Triggers::AsWorld, "Character", 2.5f},
        {1 << 19, 100, Triggers::AsWorld, "CarHit", 14.5f},
        {0x400000, 100, Triggers::Hit, "Ladder", 19.5f},
        {0x90400, 4.4f, Triggers::AsWorld, nullptr, 0},
        {0, 100, Triggers::AsWorld, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << std::hex << c.Mask);
        Hit hit;
        bool found = Physics::CastRay(Vector3(0), Math::Forward, hit, c.MaxDistance, c.Mask, c.TriggerRule);
        ASSERT_EQ(found, c.Expected != nullptr);
        if (!found) continue;
        EXPECT_EQ(hit.GetCollider()->Owner().Name(), c.Expected);
        EXPECT_NEAR(hit.Distance, c.Distance, 1e-3);
        EXPECT_NEAR(hit.Point.z, c.Distance, 1e-3);
        EXPECT_NEAR(hit.Normal.z, -1, 1e-3);
    }
}

TEST_F(PhysicsQueries, HitLeadsToTheComponentThatOwnsTheCollider) {
    Hit hit;
    ASSERT_TRUE(Physics::CastRay(Vector3(0), Math::Forward, hit, 100, 1 << 16));
    Holder* owner = hit.GetCollider()->Owner().GetInParents<Holder>();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Owner().Name(), "Character");
    // No RigidBody is in the scene, so the hit's transform is the collider's own. With a body it
    // would be the body's transform, as PhysicsWorldTest.cpp checks.
    EXPECT_EQ(hit.GetRigidBody(), nullptr);
    EXPECT_EQ(hit.GetTransform(), &hit.GetCollider()->GetTransform());
}

TEST_F(PhysicsQueries, QueriesHitTriggersUnlessSwitchedOff) {
    // Without a rule the call follows the switch, which starts on; an explicit Triggers::Hit
    // overrules the switch when it is off.
    EXPECT_TRUE(Physics::CastRay(Vector3(0), Math::Forward, 100, 131072));
    Physics::SetQueriesHitTriggers(false);
    EXPECT_FALSE(Physics::CastRay(Vector3(0), Math::Forward, 100, 131072));
    EXPECT_TRUE(Physics::CastRay(Vector3(0), Math::Forward, 100, 131072, Triggers::Hit));
}

TEST_F(PhysicsQueries, CastRayAllListsEveryColliderNearestFirst) {
    auto hits = Physics::CastRayAll(Vector3(0), Math::Forward, 100, ~0);
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.GetCollider()->Owner().Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Character", "HitBox", "Marker", "Wall", "CarHit", "Ladder"}));
    // The mask admits three colliders (hit box, wall, car) but the array holds two: the return
    // value is the number written, and the nearest ones are kept.
    Hit two[2];
    EXPECT_EQ(Physics::CastRayAll(Vector3(0), Math::Forward, two, 100, 0x90400), 2);
    EXPECT_EQ(two[1].GetCollider()->Owner().Name(), "Wall");
}

TEST_F(PhysicsQueries, EqualDistancesAreOrderedByColliderId) {
    Scene& scene = client.GetScene();
    // Both boxes have their face at z 29.5, so from z 25 each distance is 4.5 and only the id can
    // order them.
    BoxCollider* first = AddBox(MakeObject(scene, "First", Vector3(0, 0, 30), 5), Vector3(2, 2, 1));
    BoxCollider* second = AddBox(MakeObject(scene, "Second", Vector3(0, 0, 30), 5), Vector3(2, 2, 1));
    // The checks below assume that the box created first has the lower id; without this the
    // expected order would mean nothing.
    ASSERT_LT(first->Id(), second->Id());
    auto hits = Physics::CastRayAll(Vector3(0, 0, 25), Math::Forward, 10, 1 << 5);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].GetCollider(), first);
    EXPECT_EQ(hits[1].GetCollider(), second);
    Hit hit;
    ASSERT_TRUE(Physics::CastRay(Vector3(0, 0, 25), Math::Forward, hit, 10, 1 << 5));
    EXPECT_EQ(hit.GetCollider(), first);
}

TEST_F(PhysicsQueries, RayStartingInsideAColliderDoesNotHitIt) {
    Hit hit;
    ASSERT_TRUE(Physics::CastRay(Vector3(0, 0, 5), Math::Forward, hit, 100, 0x90400));
    EXPECT_EQ(hit.GetCollider()->Owner().Name(), "Wall");
}

// Shots from a muzzle inside the shooter's own hit volumes pass out of them.
TEST(RayStartingInside, NoShapeIsHitFromWithin) {
    TestClient client;
    Scene& scene = client.GetScene();
    AddBox(MakeObject(scene, "Wall", Vector3(0, 0, 10), 10), Vector3(40, 40, 1));
    SceneObject* ball = MakeObject(scene, "Ball", Vector3(0), 16);
    ball->Add<SphereCollider>()->SetRadius(0.5f);
    SceneObject* pill = MakeObject(scene, "Pill", Vector3(0), 16);
    auto* capsule = pill->Add<CapsuleCollider>();
    capsule->SetRadius(0.4f);
    capsule->SetHeight(1.8f);
    SceneObject* crate = MakeObject(scene, "Crate", Vector3(0), 16);
    crate->GetTransform().SetRotation(Math::Euler(20, 35, 0));
    AddBox(crate, Vector3(1));
    // The same shapes as parts of a moving body.
    SceneObject* body = MakeObject(scene, "Body", Vector3(0), 15);
    body->Add<RigidBody>()->SetIsKinematic(true);
    body->Add<SphereCollider>()->SetRadius(0.6f);
    auto* torso = MakeObject(scene, "Torso", Vector3(0, 0.2f, 0), 15, &body->GetTransform())->Add<CapsuleCollider>();
    torso->SetRadius(0.35f);
    client.Step();
    // Each origin must lie inside all five shapes. The farthest, (0.1, 0.3, -0.2), is about 0.37 m
    // from the centre, less than the 0.5 m a unit cube reaches in any rotation, and 0.22 m off the
    // capsules' axes, less than their radii of 0.4 and 0.35.
    const Vector3 origins[] = {Vector3(0), Vector3(0.1f, 0.3f, -0.2f), Vector3(0, 0.35f, 0.1f)};
    const Vector3 directions[] = {Math::Forward, glm::normalize(Vector3(0.3f, 0.2f, 1)), glm::normalize(Vector3(-0.2f, -0.4f, 1))};
    for (const Vector3& origin : origins)
        for (const Vector3& direction : directions) {
            SCOPED_TRACE(testing::Message() << origin.x << "," << origin.y << "," << origin.z << " towards "
                                            << direction.x << "," << direction.y << "," << direction.z);
            auto hits = Physics::CastRayAll(origin, direction, 30, ~0);
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_EQ(hits[0].GetCollider()->Owner().Name(), "Wall");
            Hit hit;
            ASSERT_TRUE(Physics::CastRay(origin, direction, hit, 30, ~0));
            EXPECT_EQ(hit.GetCollider()->Owner().Name(), "Wall");
        }
}

// A 25 cm head box is hit wherever the ray meets its face, up to its edges and corners.
TEST(BoxFaces, RaysMeetTheFaceExactlyUpToItsEdges) {
    TestClient client;
    Scene& scene = client.GetScene();
    AddBox(MakeObject(scene, "Head", Vector3(0, 0, 5), 16), Vector3(0.25f));
    SceneObject* body = MakeObject(scene, "Body", Vector3(3, 0, 5), 15);
    body->Add<RigidBody>()->SetIsKinematic(true);
    AddBox(MakeObject(scene, "BodyHead", Vector3(3, 0, 5), 16, &body->GetTransform()), Vector3(0.25f));
    // The sphere gives the body a second part. It is on layer 15, so the rays on layer 16 cannot
    // meet it.
    body->Add<SphereCollider>()->SetCenter(Vector3(0, -2, 0));
    client.Step();
    for (float x0 : {0.0f, 3.0f}) {
        int misses = 0, strays = 0;
        // Half the box is 0.125 m, so the outermost rays pass 0.1 mm inside the edge; a box
        // rounded at its edges would lose them.
        for (float u : {-0.1249f, -0.124f, -0.1f, 0.0f, 0.06f, 0.1245f, 0.1249f})
            for (float v : {-0.1249f, -0.12f, 0.0f, 0.1249f}) {
                Hit hit;
                if (!Physics::CastRay(Vector3(x0 + u, v, 0), Math::Forward, hit, 10, 1 << 16)) {
                    ++misses;
                    continue;
                }
                if (std::fabs(hit.Distance - 4.875f) > 1e-4f || std::fabs(hit.Normal.z + 1) > 1e-4f) ++strays;
            }
        EXPECT_EQ(misses, 0) << "box at x " << x0;
        EXPECT_EQ(strays, 0) << "box at x " << x0;
        for (const Vector3& beside : {Vector3(x0 + 0.1252f, 0, 0), Vector3(x0, -0.1252f, 0), Vector3(x0 + 0.1251f, 0.1251f, 0)})
            EXPECT_FALSE(Physics::CastRay(beside, Math::Forward, 10, 1 << 16)) << beside.x << "," << beside.y;
    }
}

TEST_F(PhysicsQueries, CastSegmentStopsAtItsEnd) {
    Hit hit;
    EXPECT_FALSE(Physics::CastSegment(Vector3(0), Vector3(0, 0, 9), hit, 1024));
    ASSERT_TRUE(Physics::CastSegment(Vector3(0), Vector3(0, 0, 10), hit, 1024));
    EXPECT_NEAR(hit.Distance, 9.5f, 1e-3);
}

TEST_F(PhysicsQueries, CastSphereReportsTheSurfacePointOfTheNearestHit) {
    Hit hit;
    // Distance is the way the sphere's centre travels, 4.5 - 0.3 = 4.2, while Point lies on the
    // surface that was touched, at 4.5.
    ASSERT_TRUE(Physics::CastSphere(Vector3(0), 0.3f, Math::Forward, hit, 100, 0x90400));
    EXPECT_EQ(hit.GetCollider()->Owner().Name(), "HitBox");
    EXPECT_NEAR(hit.Distance, 4.2f, 0.01);
    EXPECT_NEAR(hit.Point.z, 4.5f, 0.01);
    // Off the ray's line, but within the radius of the wall's edge.
    ASSERT_TRUE(Physics::CastSphere(Vector3(2.2f, 0, 0), 0.3f, Math::Forward, hit, 100, 1024));
    EXPECT_EQ(hit.GetCollider()->Owner().Name(), "Wall");
    // The wall is 4 m wide and ends at x 2. A centre at 2.2 passes 0.2 m from the edge, within the
    // radius of 0.3; one at 2.4 passes 0.4 m away.
    EXPECT_FALSE(Physics::CastSphere(Vector3(2.4f, 0, 0), 0.3f, Math::Forward, hit, 100, 1024));
}

TEST_F(PhysicsQueries, SweepStartingInsideReportsThatColliderFirstWithPointZero) {
    // A melee swing from inside the hit box: the box, then the wall and the car behind it.
    auto hits = Physics::CastSphereAll(Vector3(0, 0, 5), 0.8f, Math::Forward, 20, 0x90400);
    // With the centre at z 5 and radius 0.8 the sphere's front starts at 5.8, which leaves 9.5 -
    // 5.8 = 3.7 to the wall and 14.5 - 5.8 = 8.7 to the car.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].GetCollider()->Owner().Name(), "HitBox");
    // A collider touched at the start is marked by Distance 0, a zero Point and a normal against
    // the sweep. Callers must not take Point as a place in the scene then.
    EXPECT_EQ(hits[0].Distance, 0);
    EXPECT_EQ(hits[0].Point, Vector3(0));
    EXPECT_EQ(hits[0].Normal, -Math::Forward);
    EXPECT_EQ(hits[1].GetCollider()->Owner().Name(), "Wall");
    EXPECT_NEAR(hits[1].Distance, 3.7f, 0.01);
    EXPECT_EQ(hits[2].GetCollider()->Owner().Name(), "CarHit");
    EXPECT_NEAR(hits[2].Distance, 8.7f, 0.01);
    // The buffer of a fixed size keeps the first ones.
    Hit buffer[2];
    EXPECT_EQ(Physics::CastSphereAll(Vector3(0, 0, 5), 0.8f, Math::Forward, buffer, 20, 0x90400), 2);
    EXPECT_EQ(buffer[1].GetCollider()->Owner().Name(), "Wall");
    // The closest-hit cast passes over the collider it starts in.
    Hit hit;
    ASSERT_TRUE(Physics::CastSphere(Vector3(0, 0, 5), 0.8f, Math::Forward, hit, 20, 0x90400));
    EXPECT_EQ(hit.GetCollider()->Owner().Name(), "Wall");
}

TEST_F(PhysicsQueries, OverlapsAreNearestFirstAndKeepToTheResultLimit) {
    // The sphere spans z 1.8 to 6.6. From its centre the gaps to the hit box, the character and
    // the marker are 0.3, 0.7 and 2.3 m, and their centres are 0.8, 1.2 and 2.8 m away, so the
    // order holds by either measure.
    auto all = Physics::OverlapSphere(Vector3(0, 0, 4.2f), 2.4f, ~0);
    std::vector<std::string> names;
    for (Collider* c : all) names.push_back(c->Owner().Name());
    EXPECT_EQ(names, (std::vector<std::string>{"HitBox", "Character", "Marker"}));

    Ref<Collider> one[1];
    EXPECT_EQ(Physics::OverlapSphere(Vector3(0, 0, 4.2f), 2, one, ~0), 1);
    EXPECT_EQ(one[0]->Owner().Name(), "HitBox");
    Ref<Collider> room[8];
    EXPECT_EQ(Physics::OverlapSphere(Vector3(0, 0, 4.2f), 2, room, 0x4008000), 1);
    EXPECT_EQ(room[0]->Owner().Name(), "Character");
    EXPECT_TRUE(Physics::OverlapSphere(Vector3(0, 0, 4.2f), 2, 1 << 26).empty());

    // The interaction scan: a capsule 6 m ahead of the camera, radius 0.6, one result.
    Ref<Collider> marker[1];
    // The capsule ends at its second point plus the radius: 6 + 0.6 = 6.6 reaches the marker's
    // face at 6.5, while 5.8 + 0.6 = 6.4 does not.
    EXPECT_EQ(Physics::OverlapCapsule(Vector3(0), Vector3(0, 0, 6), 0.6f, marker, 131072), 1);
    EXPECT_EQ(marker[0]->Owner().Name(), "Marker");
    EXPECT_EQ(Physics::OverlapCapsule(Vector3(0), Vector3(0, 0, 5.8f), 0.6f, marker, 131072), 0);
}

TEST_F(PhysicsQueries, SphereCheckFindsTheLadderOnlyWhenTouching) {
    // The ladder begins at z 19.5: 19.3 + 0.24 = 19.54 touches it, 19.2 + 0.24 = 19.44 stays
    // short.
    EXPECT_TRUE(Physics::AnyInSphere(Vector3(0, 0, 19.3f), 0.24f, 0x400000));
    EXPECT_FALSE(Physics::AnyInSphere(Vector3(0, 0, 19.2f), 0.24f, 0x400000));
    EXPECT_FALSE(Physics::AnyInSphere(Vector3(0, 0, 19.3f), 0.24f, 1024));
}

TEST_F(PhysicsQueries, MovedAndDisabledCollidersAreSeenAfterASync) {
    SceneObject* wall = client.GetScene().Find("Wall");
    wall->GetTransform().SetPosition(Vector3(0, 0, 12));
    // A moved transform is handed to the physics world here, without running a step. Switching the
    // object off or on and changing its layer, below, need no such call before the next query.
    Physics::ApplyTransformMoves();
    Hit hit;
    ASSERT_TRUE(Physics::CastRay(Vector3(0), Math::Forward, hit, 100, 1024));
    EXPECT_NEAR(hit.Distance, 11.5f, 1e-3);
    wall->SetActive(false);
    EXPECT_FALSE(Physics::CastRay(Vector3(0), Math::Forward, 100, 1024));
    wall->SetActive(true);
    EXPECT_TRUE(Physics::CastRay(Vector3(0), Math::Forward, 100, 1024));
    wall->SetLayer(11);
    EXPECT_FALSE(Physics::CastRay(Vector3(0), Math::Forward, 100, 1024));
}

TEST_F(PhysicsQueries, BadInputFindsNothing) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    Hit hit;
    // A NaN coordinate, a direction without length, a negative distance and a bad radius give an
    // empty answer, not an exception. Infinity is a valid distance, which the one expected hit
    // confirms.
    EXPECT_FALSE(Physics::CastRay(Vector3(nan, 0, 0), Math::Forward, hit, 100, ~0));
    EXPECT_FALSE(Physics::CastRay(Vector3(0), Vector3(0), hit, 100, ~0));
    EXPECT_FALSE(Physics::CastRay(Vector3(0), Math::Forward, hit, -1, ~0));
    EXPECT_TRUE(Physics::CastRay(Vector3(0), Math::Forward, hit, Physics::Infinity, ~0));
    EXPECT_TRUE(Physics::OverlapSphere(Vector3(0, 0, 5), -1, ~0).empty());
    EXPECT_TRUE(Physics::CastSphereAll(Vector3(0), nan, Math::Forward, 10, ~0).empty());
}

TEST(LayerNames, NamesAndMasksFollowTheProjectLayers) {
    EXPECT_EQ(LayerMask::NameToLayer("MapObject"), 10);
    EXPECT_EQ(LayerMask::NameToLayer("Car"), 26);
    // An unknown name gives -1, and GetMask leaves such a name out rather than shifting by -1 or
    // failing.
    EXPECT_EQ(LayerMask::NameToLayer("Nothing"), -1);
    EXPECT_EQ(LayerMask::LayerToName(22), "Ladder");
    EXPECT_EQ(LayerMask::LayerToName(40), "");
    EXPECT_EQ(LayerMask::GetMask({"MapObject", "Car"}), 1024 | (1 << 26));
    EXPECT_EQ(LayerMask::GetMask({"MapObject", "Nothing"}), 1024);
    // Layer 31 lands on the sign bit, so a mask can be a negative int; compare masks with 0 only
    // for equality.
    EXPECT_EQ(LayerMask::Bit(31), static_cast<int>(0x80000000u));
}

// Height in metres in the terrain's own coordinates, rising 1 in 10 along x. A plane is reproduced
// exactly by the triangles between the samples, which is why points off the grid can be checked to
// a millimetre.
float Slope(float x, float) { return 2 + 0.1f * x; }
float Flat(float, float) { return 0; }

TEST(TerrainQueries, RaysAndSweepsMeetTheSurfaceFromAboveOnly) {
    TestClient client;
    TerrainCollider* terrain = MakeTerrain(client.GetScene(), Vector3(100, 5, 100), 33, 64, &Slope);
    for (float x : {101.0f, 120.5f, 150.25f}) {
        SCOPED_TRACE(x);
        Vector3 above(x, 50, 130.3f);
        float expected = 5 + 2 + 0.1f * (x - 100);
        EXPECT_NEAR(terrain->SampleHeight(above), expected, 1e-3);
        Hit hit;
        ASSERT_TRUE(Physics::CastRay(above, -Math::Up, hit, 100, 1024));
        EXPECT_EQ(hit.GetCollider(), terrain);
        EXPECT_NEAR(hit.Point.y, expected, 1e-3);
        EXPECT_NEAR(hit.Normal.y, 1 / std::sqrt(1.01f), 1e-3);
        ASSERT_TRUE(Physics::CastSphere(above, 0.5f, -Math::Up, hit, 100, 1024));
        EXPECT_NEAR(hit.Point.y, expected, 0.02);
        EXPECT_FALSE(Physics::CastRay(Vector3(x, 0, 130.3f), Math::Up, 100, 1024));
    }
    EXPECT_FALSE(Physics::CastRay(Vector3(90, 50, 130), -Math::Up, 100, 1024));
}

// Flat ground with a ridge 10 m high across x 40..60.
float Ridge(float x, float) { return x < 40 || x > 60 ? 0 : 10 - std::fabs(x - 50); }

TEST(TerrainQueries, ASweepStartingOnTheGroundStillMeetsTheHillAhead) {
    TestClient client;
    TerrainCollider* terrain = MakeTerrain(client.GetScene(), Vector3(0), 51, 100, &Ridge);
    for (float lift : {0.25f, 0.3f, 0.32f}) {
        SCOPED_TRACE(lift);
        Vector3 start(20, lift, 50);  // a 0.3 m sphere resting on, in or just above the ground
        Hit hit;
        ASSERT_TRUE(Physics::CastSphere(start, 0.3f, Math::Right, hit, Physics::Infinity, 1024));
        EXPECT_EQ(hit.GetCollider(), terrain);
        // With lift 0.3 the sphere touches the 45 degree slope 0.3 - 0.212 = 0.088 m up, at x
        // 40.09. A cast that stopped at the ground it starts on would report an x near 20.
        EXPECT_GT(hit.Point.x, 40);
        EXPECT_LT(hit.Point.x, 41);
        auto all = Physics::CastSphereAll(start, 0.3f, Math::Right, 100, 1024);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back().GetCollider(), terrain);
    }
}

TEST(TerrainQueries, SweepsMeetMeshesAndTheTerrainFromAboveOnly) {
    TestClient client;
    Scene& scene = client.GetScene();
    TerrainCollider* terrain = MakeTerrain(scene, Vector3(-50, 0, -50), 26, 100, &Flat);
    SceneObject* o = MakeObject(scene, "Roof", Vector3(0, 6, 0), 10);
    auto* roof = o->Add<MeshCollider>();
    // Each index triple winds so that (b - a) x (c - a) points up: for 0, 1, 2 that is (0, 0, 10)
    // x (10, 0, 0) = (0, 100, 0). Reversed triples would turn the roof's solid side down.
    roof->SetMesh({Vector3(-5, 0, -5), Vector3(-5, 0, 5), Vector3(5, 0, -5), Vector3(5, 0, 5)}, {0, 1, 2, 2, 1, 3});
    Hit hit;
    // From under the ground, up through the ground and the roof, into the open.
    EXPECT_FALSE(Physics::CastSphere(Vector3(1, -3, 1), 0.2f, Math::Up, hit, 20, 1024));
    EXPECT_TRUE(Physics::CastSphereAll(Vector3(1, -3, 1), 0.2f, Math::Up, 20, 1024).empty());
    // From above, down onto the roof, and beside it onto the ground.
    ASSERT_TRUE(Physics::CastSphere(Vector3(1, 10, 1), 0.2f, -Math::Up, hit, 20, 1024));
    EXPECT_EQ(hit.GetCollider(), roof);
    EXPECT_NEAR(hit.Point.y, 6, 0.01);
    ASSERT_TRUE(Physics::CastSphere(Vector3(8, 10, 1), 0.2f, -Math::Up, hit, 20, 1024));
    EXPECT_EQ(hit.GetCollider(), terrain);
    auto all = Physics::CastSphereAll(Vector3(1, 10, 1), 0.2f, -Math::Up, 20, 1024);
    // CastSphereAll does not stop at the roof: both surfaces are met from above, at 3.8 and 9.8 m.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].GetCollider(), roof);
    EXPECT_EQ(all[1].GetCollider(), terrain);
}

TEST(TerrainQueries, AnUnboundedSphereCastReachesAsFarAsTheWorld) {
    TestClient client;
    Scene& scene = client.GetScene();
    AddBox(MakeObject(scene, "Far", Vector3(0, 0, 3000), 10), Vector3(4));
    AddBox(MakeObject(scene, "Near", Vector3(0, 0, -10), 10), Vector3(4));
    Hit hit;
    // An end point cannot be had by multiplying, since infinity times the direction's zero
    // components is NaN. The cast must nevertheless reach the farthest collider, also from a start
    // outside the world's extent.
    ASSERT_TRUE(Physics::CastSphere(Vector3(0), 0.5f, Math::Forward, hit, Physics::Infinity, 1024));
    EXPECT_NEAR(hit.Distance, 2997.5f, 0.05f);
    EXPECT_EQ(Physics::CastSphereAll(Vector3(0), 0.5f, Math::Forward, Physics::Infinity, 1024).size(), 1u);
    EXPECT_FALSE(Physics::CastSphere(Vector3(0), 0.5f, Math::Up, hit, Physics::Infinity, 1024));
    // From outside the world's extent, towards it and away from it.
    ASSERT_TRUE(Physics::CastSphere(Vector3(0, 0, -5000), 0.5f, Math::Forward, hit, Physics::Infinity, 1024));
    EXPECT_EQ(hit.GetCollider()->Owner().Name(), "Near");
    EXPECT_FALSE(Physics::CastSphere(Vector3(0, 0, -5000), 0.5f, -Math::Forward, hit, Physics::Infinity, 1024));
}

TEST(TerrainQueries, BadHeightDataIsRefused) {
    TestClient client;
    auto* terrain = client.GetScene().CreateObject("T")->Add<TerrainCollider>();
    // One sample in a direction makes no cell, three heights do not fill a 2 by 2 grid, a zero
    // size has no area and a NaN height no surface.
    EXPECT_THROW(terrain->SetHeights(1, 2, 10, 10, {0, 0}), std::invalid_argument);
    EXPECT_THROW(terrain->SetHeights(2, 2, 10, 10, {0, 0, 0}), std::invalid_argument);
    EXPECT_THROW(terrain->SetHeights(2, 2, 0, 10, {0, 0, 0, 0}), std::invalid_argument);
    EXPECT_THROW(terrain->SetHeights(2, 2, 10, 10, {0, 0, std::nanf(""), 0}), std::invalid_argument);
    auto* mesh = client.GetScene().CreateObject("M")->Add<MeshCollider>();
    // Index 2 has no vertex among two, and two indices do not make a whole triangle.
    EXPECT_THROW(mesh->SetMesh({Vector3(0), Vector3(1, 0, 0)}, {0, 1, 2}), std::invalid_argument);
    EXPECT_THROW(mesh->SetMesh({Vector3(0)}, {0, 0}), std::invalid_argument);
}

TEST(MeshQueries, ATriangleMeshIsHitOnItsFrontFaces) {
    TestClient client;
    SceneObject* o = MakeObject(client.GetScene(), "Roof", Vector3(0, 3, 0), 10);
    auto* mesh = o->Add<MeshCollider>();
    mesh->SetMesh({Vector3(-5, 0, -5), Vector3(-5, 0, 5), Vector3(5, 0, -5), Vector3(5, 0, 5)}, {0, 1, 2, 2, 1, 3});
    Hit hit;
    ASSERT_TRUE(Physics::CastRay(Vector3(1, 10, 1), -Math::Up, hit, 100, 1024));
    EXPECT_NEAR(hit.Point.y, 3, 1e-4);
    EXPECT_FALSE(Physics::CastRay(Vector3(1, 0, 1), Math::Up, 100, 1024));
}

}  // namespace
