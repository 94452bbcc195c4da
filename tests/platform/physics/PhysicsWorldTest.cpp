/*
 * Runs whole simulations through test clients and checks what the physics world does over time:
 * repeatability, separation between clients, bodies whose colliders sit on child objects,
 * kinematic switching, removal of a body and refusal of sizes and positions too large to simulate.
 * Most tests change transforms or bodies, advance the client by steps or seconds, and then read
 * transforms or cast rays. A moved bone is looked for only after steps have run.
 */
#include <gtest/gtest.h>

#include <limits>

#include "PhysicsFixture.h"
#include "platform/engine/Log.h"
#include "platform/physics/CharacterControllerBase.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "support/ClientCluster.h"

namespace {

// A pile of crates tumbling onto a floor and a walker crossing it; returns every final position.
std::vector<Vector3> RunPile() {
    TestClient client;
    Scene& scene = client.GetScene();
    AddBox(MakeObject(scene, "Floor", Vector3(0, -0.5f, 0), 10), Vector3(40, 1, 40));
    std::vector<SceneObject*> crates;
    for (int i = 0; i < 12; ++i) {
        // Crates of 1 m start 1.1 m apart in height, shifted and turned a little by index, so they
        // land on each other off centre; a straight stack would exercise far fewer contacts.
        SceneObject* crate = MakeObject(scene, "Crate", Vector3(0.3f * static_cast<float>(i % 3), 1.0f + 1.1f * static_cast<float>(i), 0.2f * static_cast<float>(i % 2)), 5);
        crate->GetTransform().SetRotation(Math::Euler(0, 17.0f * static_cast<float>(i), 5));
        crate->Add<RigidBody>();
        AddBox(crate, Vector3(1));
        crates.push_back(crate);
    }
    std::vector<Vector3> end;
    client.Run(4);
    for (SceneObject* c : crates) end.push_back(c->GetTransform().Position());
    return end;
}

TEST(PhysicsWorld, TheSameSceneEndsTheSameEveryRun) {
    std::vector<Vector3> first = RunPile();
    std::vector<Vector3> second = RunPile();
    ASSERT_EQ(first.size(), second.size());
    // Positions are compared with plain equality, without tolerance: even a change in the order of
    // contacts between two runs may show up in the last bits.
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << i;
    // The pile did fall and spread.
    float highest = 0;
    // Two runs in which nothing moved would be equal too. The top crate starts at 1 + 1.1 * 11 =
    // 13.1 m, above the bound of 12.
    for (const Vector3& p : first) highest = std::max(highest, p.y);
    EXPECT_LT(highest, 12);
}

TEST(PhysicsWorld, EachClientHasItsOwnWorld) {
    ClientCluster cluster(2);
    cluster.With(0, [] {
        AddBox(MakeObject(Runtime::Current().ActiveScene(), "Wall", Vector3(0, 0, 5), 10), Vector3(4, 4, 1));
        Physics::SetLayersIgnored(3, 4);
    });
    // The ray in client 0 is the control: without a hit here, the miss in client 1 would prove
    // nothing.
    cluster.With(0, [] { EXPECT_TRUE(Physics::CastRay(Vector3(0), Math::Forward, 10, 1024)); });
    cluster.With(1, [] {
        EXPECT_FALSE(Physics::CastRay(Vector3(0), Math::Forward, 10, 1024));
        EXPECT_FALSE(Physics::LayersIgnored(3, 4));
        EXPECT_EQ(PhysicsWorld::Current().ColliderCount(), 0u);
    });
}

TEST(PhysicsWorld, PartsOnChildObjectsFollowTheirBones) {
    TestClient client;
    Scene& scene = client.GetScene();
    SceneObject* character = MakeObject(scene, "Character", Vector3(0), 15);
    auto* body = character->Add<RigidBody>();
    body->SetIsKinematic(true);
    AddBox(character, Vector3(0.5f, 1.8f, 0.5f));
    SceneObject* arm = MakeObject(scene, "Arm", Vector3(1, 1, 0), 16, &character->GetTransform());
    BoxCollider* hitBox = AddBox(arm, Vector3(0.3f));
    client.Step();
    ASSERT_EQ(body->Parts().size(), 2u);
    EXPECT_EQ(hitBox->AttachedRigidBody(), body);
    EXPECT_EQ(&hitBox->ContactReceiver(), character);
    Hit hit;
    ASSERT_TRUE(Physics::CastRay(Vector3(1, 1, -5), Math::Forward, hit, 10, 1 << 16));
    EXPECT_EQ(hit.GetCollider(), hitBox);
    // The hit keeps both views: the collider and its layer 16 belong to the arm, while body and
    // transform are those of the character that carries the RigidBody.
    EXPECT_EQ(hit.GetRigidBody(), body);
    EXPECT_EQ(hit.GetTransform(), &character->GetTransform());
    // The arm swings (as an animation would turn it); the next step moves its part along.
    arm->GetTransform().SetLocalPosition(Vector3(-1, 1, 0));
    client.Step(2);
    EXPECT_FALSE(Physics::CastRay(Vector3(1, 1, -5), Math::Forward, 10, 1 << 16));
    EXPECT_TRUE(Physics::CastRay(Vector3(-1, 1, -5), Math::Forward, 10, 1 << 16));
    // The whole character moves with its transform.
    character->GetTransform().SetPosition(Vector3(10, 0, 0));
    client.Step(2);
    EXPECT_TRUE(Physics::CastRay(Vector3(9, 1, -5), Math::Forward, 10, 1 << 16));
}

TEST(PhysicsWorld, AKinematicSwitchFreezesAndReleasesABody) {
    TestClient client;
    SceneObject* crate = MakeObject(client.GetScene(), "Crate", Vector3(0, 10, 0));
    auto* body = crate->Add<RigidBody>();
    AddBox(crate, Vector3(1));
    client.Run(0.5);
    float falling = crate->GetTransform().Position().y;
    EXPECT_LT(falling, 9);
    body->SetIsKinematic(true);
    client.Run(0.5);
    EXPECT_NEAR(crate->GetTransform().Position().y, falling, 1e-5);
    body->SetIsKinematic(false);
    client.Run(0.5);
    // The crate fell more than 1 m in the first half second from rest, so a bound of 0.5 m leaves
    // room.
    EXPECT_LT(crate->GetTransform().Position().y, falling - 0.5f);
}

TEST(PhysicsWorld, RemovingTheBodyLeavesItsCollidersStatic) {
    TestClient client;
    SceneObject* crate = MakeObject(client.GetScene(), "Crate", Vector3(0, 10, 0));
    auto* body = crate->Add<RigidBody>();
    BoxCollider* box = AddBox(crate, Vector3(1));
    client.Step();
    EXPECT_EQ(box->AttachedRigidBody(), body);
    client.GetScene().Destroy(body);
    // Thirty steps give gravity time to pull down a crate that is still dynamic; the check at 10 m
    // would then fail.
    client.Step(30);
    EXPECT_EQ(box->AttachedRigidBody(), nullptr);
    EXPECT_TRUE(box->InWorld());
    EXPECT_NEAR(crate->GetTransform().Position().y, 10, 0.01f);
    EXPECT_TRUE(Physics::CastRay(Vector3(0, 20, 0), -Math::Up, 20, ~0));
}

// A sphere scaled to 1e30, a box of size 1e9 and a crate moved 1e20 m away:
// each is refused with a log line, and nothing that touches them turns to NaN.
TEST(PhysicsWorld, SizesScalesAndPositionsBeyondTheWorldAreRefused) {
    TestClient client;
    LogCapture log;
    Scene& scene = client.GetScene();
    AddBox(MakeObject(scene, "Floor", Vector3(0, -0.5f, 0), 10), Vector3(40, 1, 40));
    SceneObject* blob = MakeObject(scene, "Blob", Vector3(0, 1, 0), 10);
    blob->GetTransform().SetLocalScale(Vector3(1e30f));
    blob->Add<SphereCollider>()->SetRadius(0.5f);
    SceneObject* slab = MakeObject(scene, "Slab", Vector3(3, 1, 0), 10);
    BoxCollider* slabBox = AddBox(slab, Vector3(1));
    slabBox->SetSize(Vector3(1e9f, 1, 1));
    SphereCollider* ball = MakeObject(scene, "Ball", Vector3(-3, 1, 0), 10)->Add<SphereCollider>();
    ball->SetRadius(std::numeric_limits<float>::infinity());
    std::vector<SceneObject*> crates;
    for (float x : {0.0f, 3.0f, -3.0f, 6.0f}) {
        SceneObject* crate = MakeObject(scene, "Crate", Vector3(x, 1.5f, 0), 5);
        crate->Add<RigidBody>();
        AddBox(crate, Vector3(0.5f));
        crates.push_back(crate);
    }
    client.Run(0.5);
    // Both ways to place a body are tried, through the RigidBody and through the transform; each
    // has its own refusal and log line.
    crates[3]->Get<RigidBody>()->MovePosition(Vector3(1e20f, 0, 0));
    crates[3]->GetTransform().SetPosition(Vector3(6, 1e25f, 0));
    client.Run(1.5);
    EXPECT_TRUE(log.Contains("Blob left out"));
    EXPECT_TRUE(log.Contains("Slab refused"));
    EXPECT_TRUE(log.Contains("Ball refused inf"));
    EXPECT_TRUE(log.Contains("RigidBody::MovePosition - Crate refused"));
    EXPECT_TRUE(log.Contains("Crate refused position"));
    EXPECT_EQ(slabBox->Size(), Vector3(1));
    EXPECT_EQ(ball->Radius(), 0.5f);
    // On the floor through the left-out blob, on the slab and the ball at their old sizes, and where it was.
    const float rests[] = {0.25f, 1.75f, 1.75f, 0.25f};
    // A crate is 0.5 m high, so its centre rests 0.25 above the floor at 0 and 0.25 above the 1.5
    // m tops of slab and ball, at 1.75. A NaN position fails both checks, as no comparison with
    // NaN holds.
    for (size_t i = 0; i < crates.size(); ++i) {
        Vector3 p = crates[i]->GetTransform().Position();
        EXPECT_NEAR(p.y, rests[i], 0.05f) << i;
        EXPECT_LT(std::fabs(p.x), 7) << i;
    }
}

}  // namespace
