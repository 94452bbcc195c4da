/*
 * Builds small scenes through a TestClient, lets physics run, and compares the resulting poses,
 * velocities and callback records with values worked out from the scene's sizes. Step takes a
 * number of physics steps and Run a time in seconds. ContactLog components turn callbacks into
 * strings, and many tests compare the whole list, so an extra, missing or reordered event fails
 * them. Gravity and layer rules are set through static Physics calls, after the client exists and
 * before the steps they should affect. Expected numbers follow from box sizes and start positions,
 * so changing one usually means recomputing the other.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "PhysicsFixture.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"

namespace {

// Matches whole strings, so "exit Floor" does not count "trigger exit Floor". Useful where the
// list also holds earlier events.
int Count(const std::vector<std::string>& events, const std::string& what) {
    return static_cast<int>(std::count(events.begin(), events.end(), what));
}

// A crate whose box sits on a child object, dropped onto a static floor.
class CrateOnFloor : public ::testing::Test {
protected:
    void SetUp() override {
        Scene& scene = client.GetScene();
        // A box 1 high centred at -0.5 has its top at y = 0, so heights in these tests read
        // directly as heights above the floor.
        floor = MakeObject(scene, "Floor", Vector3(0, -0.5f, 0), 10);
        AddBox(floor, Vector3(20, 1, 20));
        floorLog = floor->Add<ContactLog>();
        crate = MakeObject(scene, "Crate", Vector3(0, 1, 0), 5);
        // The crate object has a body and a log but no collider of its own. Its only shape is on
        // the child, which is what lets the tests tell the body's object from the collider's
        // object.
        body = crate->Add<RigidBody>();
        crateLog = crate->Add<ContactLog>();
        SceneObject* shape = MakeObject(scene, "CrateShape", Vector3(0, 1, 0), 5, &crate->GetTransform());
        AddBox(shape, Vector3(1));
        shapeLog = shape->Add<ContactLog>();
    }

    TestClient client;
    SceneObject* floor = nullptr;
    SceneObject* crate = nullptr;
    RigidBody* body = nullptr;
    ContactLog* floorLog = nullptr;
    ContactLog* crateLog = nullptr;
    ContactLog* shapeLog = nullptr;
};

TEST_F(CrateOnFloor, SolidContactEntersStaysAndExitsOnTheBodysObject) {
    // The box's underside starts 0.5 above the floor, and the fall takes about 0.32 s. The rest of
    // the 1.5 s lets it settle at half its height, 0.5, and collect stay callbacks.
    client.Run(1.5);
    EXPECT_NEAR(crate->GetTransform().Position().y, 0.5f, 0.03f);
    EXPECT_EQ(crateLog->Events, (std::vector<std::string>{"enter Floor"}));
    // The two sides name different things: callbacks go to the object with the body, but the name
    // recorded is that of the other collider's object. The floor therefore hears "CrateShape", not
    // "Crate".
    EXPECT_EQ(floorLog->Events, (std::vector<std::string>{"enter CrateShape"}));
    EXPECT_GT(crateLog->Stays, 20);
    // The child owns the touching collider yet hears nothing, because its body's object receives
    // the callbacks instead.
    EXPECT_TRUE(shapeLog->Events.empty());
    EXPECT_EQ(shapeLog->Stays, 0);
    // The landing came from above: the normal points up to the crate, the floor pushed it up.
    const Contact& hit = crateLog->LastBegin;
    EXPECT_EQ(hit.OtherCollider->Owner().Name(), "Floor");
    // The floor is a plain collider without a body, so a contact handler has to expect null here.
    EXPECT_EQ(hit.OtherRigidBody.Get(), nullptr);
    EXPECT_EQ(hit.ThisCollider->Owner().Name(), "CrateShape");
    ASSERT_FALSE(hit.Points.empty());
    EXPECT_NEAR(hit.Points[0].Normal.y, 1, 1e-3);
    EXPECT_GT(hit.Impulse.y, 0);
    // The crate lands at about 3.1 m/s downwards. A positive y therefore means the other side's
    // velocity minus this side's.
    EXPECT_GT(hit.RelativeVelocity.y, 1);

    // Moving the transform by code teleports the body off the floor.
    crate->GetTransform().SetPosition(Vector3(0, 5, 0));
    client.Step(2);
    EXPECT_EQ(Count(crateLog->Events, "exit Floor"), 1);
    EXPECT_EQ(Count(floorLog->Events, "exit CrateShape"), 1);
    // Two steps of falling cost far less than 0.5 m, so this also shows that the body kept the new
    // position and was not put back at its old one.
    EXPECT_GT(crate->GetTransform().Position().y, 4.5f);
}

TEST_F(CrateOnFloor, IgnoredLayersPassThroughEachOther) {
    Physics::SetLayersIgnored(5, 10);
    // Asked in the opposite order to the call above: the rule belongs to the pair of layers, not
    // to a direction.
    EXPECT_TRUE(Physics::LayersIgnored(10, 5));
    client.Run(1);
    // One second of free fall from y = 1 ends near -3.9, well below the floor's underside at -1.
    EXPECT_LT(crate->GetTransform().Position().y, -1);
    EXPECT_TRUE(crateLog->Events.empty());
}

TEST_F(CrateOnFloor, ParachuteForceSlowsTheFall) {
    class Parachute : public Component {
    public:
        float Force = 0;
        // The force is added again in every physics step. The figures below hold only if one call
        // acts for one step and does not pile up.
        void OnPhysicsStep() override { Get<RigidBody>()->AddForce(Math::Up * Force); }
    };
    // With the floor gone, both objects fall for the whole second, and the crate serves as the
    // unslowed comparison.
    floor->SetActive(false);
    SceneObject* other = MakeObject(client.GetScene(), "Slow", Vector3(5, 1, 0), 5);
    auto* slowBody = other->Add<RigidBody>();
    slowBody->SetMass(50);
    AddBox(other, Vector3(1));
    // Cancels 80% of the weight of the 50 kg body: 392.4 N up against 490.5 N down leaves 0.2 g.
    // The factor 50 must stay equal to the mass set above.
    other->Add<Parachute>()->Force = 50 * 9.81f * 0.8f;
    client.Run(1);
    float freeFall = 1 - crate->GetTransform().Position().y;
    float slowFall = 1 - other->GetTransform().Position().y;
    // Distance after 1 s is half the acceleration: 4.905 m for the crate and 0.981 m for the
    // slowed body, which then moves at 1.962 m/s. The tolerances absorb the error of moving in
    // discrete steps.
    EXPECT_NEAR(freeFall, 0.5f * 9.81f, 0.3f);
    EXPECT_NEAR(slowFall, 0.5f * 9.81f * 0.2f, 0.1f);
    EXPECT_NEAR(slowBody->Velocity().y, -9.81f * 0.2f, 0.05f);
}

TEST(RigidBodies, ImpulseAtAPointTurnsTheBodyUnlessAtTheCentreOfMass) {
    TestClient client;
    Physics::SetGravity(Vector3(0));
    struct Case {
        Vector3 CenterOfMass;
        // When false, the centre is left to be computed from the collider. The box is centred on
        // its object, so the expected value is still zero.
        bool ExplicitCenter;
        Vector3 At;  // local point of the impulse
        bool Turns;
    };
    // What matters is the distance between the impulse point and the centre of mass, not the
    // object's origin. The last two rows show it: with the centre at x = 1, a push there does not
    // turn the box, while a push at the origin has a 1 m arm and does.
    const Case cases[] = {
        {Vector3(0), false, Vector3(0), false},
        {Vector3(0), false, Vector3(1, 0, 0), true},
        {Vector3(1, 0, 0), true, Vector3(1, 0, 0), false},
        {Vector3(1, 0, 0), true, Vector3(0), true},
    };
    float x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.At.x);
        // Each box starts 10 further along x, because boxes from earlier cases stay in the scene
        // and keep moving.
        SceneObject* o = MakeObject(client.GetScene(), "Box", Vector3(x += 10, 0, 0));
        auto* body = o->Add<RigidBody>();
        AddBox(o, Vector3(2, 1, 1));
        if (c.ExplicitCenter) body->SetCenterOfMass(c.CenterOfMass);
        // No step has run since the object was placed, so this has to come before the world centre
        // is read and the impulse applied.
        Physics::ApplyTransformMoves();
        // The object is not rotated yet, so the local centre can be added to the position
        // directly.
        EXPECT_NEAR(glm::length(body->WorldCenterOfMass() - (o->GetTransform().Position() + c.CenterOfMass)), 0, 1e-4);
        body->AddForceAtPosition(Vector3(0, 0, 5), o->GetTransform().TransformPoint(c.At), ForceKind::Impulse);
        client.Step(3);
        // The impulse runs along z and the arm along x, so the turn is about y. Its sign differs
        // between the two turning rows, hence the absolute value.
        float spin = std::fabs(body->AngularVelocity().y);
        if (c.Turns) {
            EXPECT_GT(spin, 0.5f);
            EXPECT_GT(std::fabs(Math::DeltaAngle(0, o->GetTransform().EulerAngles().y)), 1);
        } else {
            EXPECT_LT(spin, 1e-3f);
        }
        // Checked for every row: an off-centre impulse adds spin without taking away linear speed.
        EXPECT_GT(body->Velocity().z, 4.9f);
    }
}

TEST(RigidBodies, KinematicBodyFollowsItsTransformAndPushesACrate) {
    TestClient client;
    Physics::SetGravity(Vector3(0));
    SceneObject* pusher = MakeObject(client.GetScene(), "Pusher", Vector3(0, 0, 0));
    auto* body = pusher->Add<RigidBody>();
    body->SetIsKinematic(true);
    AddBox(pusher, Vector3(1));
    // The facing sides are at 0.5 and 1.1, so the pusher crosses a 0.6 gap in 12 moves before it
    // touches the crate.
    SceneObject* crate = MakeObject(client.GetScene(), "Crate", Vector3(1.6f, 0, 0));
    crate->Add<RigidBody>();
    AddBox(crate, Vector3(1));
    for (int i = 0; i < 30; ++i) {
        // Each target builds on the body's current position, so the moves add up only if every
        // step carries out the one before: 30 × 0.05 = 1.5.
        body->MovePosition(body->Position() + Vector3(0.05f, 0, 0));
        client.Step();
    }
    // The tolerance is slightly more than one move of 0.05. The pusher's front ends near 2.0,
    // which puts the crate's centre near 2.5 or beyond.
    EXPECT_NEAR(pusher->GetTransform().Position().x, 1.5f, 0.06f);
    EXPECT_GT(crate->GetTransform().Position().x, 2.4f);
}

TEST(RigidBodies, InterpolationModeExtrapolatesTheDrawnPose) {
    TestClient client;
    SceneObject* o = MakeObject(client.GetScene(), "Car", Vector3(0, 10, 0));
    auto* body = o->Add<RigidBody>();
    AddBox(o, Vector3(1));
    body->SetUseGravity(false);
    body->SetVelocity(Vector3(10, 0, 0));
    client.Step(3);
    Vector3 now = o->GetTransform().Position();
    EXPECT_NEAR(now.y, 10, 1e-4);
    // Without extrapolation the drawn position is exactly the stepped one, whatever time is passed
    // in.
    EXPECT_EQ(body->DrawPosition(0.01f), now);
    body->Interpolation = RigidBodyInterpolation::Extrapolate;
    // No step lies in between, so only the mode changed: 10 m/s × 0.01 s puts the drawn pose 0.1
    // ahead.
    EXPECT_NEAR(body->DrawPosition(0.01f).x, now.x + 0.1f, 1e-3);
}

// Height function for MakeTerrain that puts the ground at the corner's y everywhere.
float Flat(float, float) { return 0; }

// Grenade-sized spheres (radius 0.05) thrown at the ground and at a 0.2 m
// wall stop at them at every speed up to 80 m/s.
TEST(FastBodies, SmallSpheresStopAtTerrainAndThinWalls) {
    constexpr int THROWS = 24;
    for (float speed : {10.0f, 20.0f, 40.0f, 80.0f}) {
        TestClient client;
        Scene& scene = client.GetScene();
        // Balls share layer 20 and must not knock each other off course, or a miss would say
        // nothing about the ground or the wall.
        Physics::SetLayersIgnored(20, 20);
        MakeTerrain(scene, Vector3(-100, 0, -100), 65, 200, &Flat);
        // The wall's faces are at x = 59.9 and 60.1. At 80 m/s a ball covers that thickness in 2.5
        // ms, so checking positions only at the end of longer steps could miss it.
        AddBox(MakeObject(scene, "Wall", Vector3(60, 50, 0), 10), Vector3(0.2f, 100, 200));
        std::vector<RigidBody*> down, across;
        for (int i = 0; i < THROWS; ++i) {
            // Runs from 0 to 23/24 and varies start point and angle together, so the throws meet
            // the surfaces at different places and slants.
            float t = static_cast<float>(i) / THROWS;
            auto throwBall = [&](const Vector3& from, const Vector3& direction) {
                SceneObject* ball = MakeObject(scene, "Ball", from, 20);
                ball->Add<SphereCollider>()->SetRadius(0.05f);
                auto* body = ball->Add<RigidBody>();
                body->SetMass(0.4f);
                // Normalizing first makes the speed exact for every direction.
                body->SetVelocity(glm::normalize(direction) * speed);
                return body;
            };
            down.push_back(throwBall(Vector3(-40 + 80 * t, 1.3f + t, -30 + 37 * t), Vector3(std::sin(7.0f * t), -1 - t, 0.5f)));
            across.push_back(throwBall(Vector3(58.5f - t, 0.5f + 8 * t, -40 + 80 * t), Vector3(1, 0.4f - t, std::cos(5.0f * t))));
        }
        client.Run(1.5);
        int underground = 0, beyondWall = 0;
        // Each comparison adds 0 or 1. A resting ball's centre is at 0.05, so -0.1 allows slight
        // sinking but not a ball that went through. Beyond the wall, the limit is its far face.
        for (RigidBody* b : down) underground += b->Position().y < -0.1f;
        for (RigidBody* b : across) beyondWall += b->Position().x > 60.1f;
        EXPECT_EQ(underground, 0) << speed << " m/s: " << underground << " of " << THROWS << " through the terrain";
        EXPECT_EQ(beyondWall, 0) << speed << " m/s: " << beyondWall << " of " << THROWS << " through the wall";
    }
}

// A trigger volume and a kinematic body with a capsule and a child trigger walking through it.
TEST(Triggers, EnterStayAndExitReachBothSidesWithAChildCollider) {
    TestClient client;
    Scene& scene = client.GetScene();
    SceneObject* zone = MakeObject(scene, "Zone", Vector3(0, 0, 5), 17);
    AddBox(zone, Vector3(2), true);
    auto* zoneLog = zone->Add<ContactLog>();
    SceneObject* walker = MakeObject(scene, "Walker", Vector3(0, 0, 0), 15);
    auto* body = walker->Add<RigidBody>();
    body->SetIsKinematic(true);
    auto* walkerLog = walker->Add<ContactLog>();
    SceneObject* sensor = MakeObject(scene, "Sensor", Vector3(0, 0, 0), 15, &walker->GetTransform());
    sensor->Add<SphereCollider>()->SetIsTrigger(true);

    // The zone covers z from 4 to 6. At i = 25 the walker has made 26 moves and stands at 5.2,
    // inside; after all 50 it is at 10, well past.
    for (int i = 0; i < 50; ++i) {
        walker->GetTransform().Translate(Vector3(0, 0, 0.2f));
        client.Step();
        if (i == 25) {
            EXPECT_EQ(walkerLog->Events, (std::vector<std::string>{"trigger enter Zone"}));
            // The zone hears the child's name because the child owns the collider, while the
            // walker gets the callbacks for it through its body.
            EXPECT_EQ(zoneLog->Events, (std::vector<std::string>{"trigger enter Sensor"}));
            EXPECT_GT(walkerLog->Stays, 3);
        }
    }
    EXPECT_EQ(walkerLog->Events, (std::vector<std::string>{"trigger enter Zone", "trigger exit Zone"}));
    EXPECT_EQ(zoneLog->Events, (std::vector<std::string>{"trigger enter Sensor", "trigger exit Sensor"}));
}

TEST(Triggers, StaticTriggerAndStaticColliderNeverTouch) {
    TestClient client;
    SceneObject* zone = MakeObject(client.GetScene(), "Zone", Vector3(0), 17);
    AddBox(zone, Vector3(2), true);
    auto* log = zone->Add<ContactLog>();
    // The rock overlaps the zone, so the silence comes from neither object having a body, not from
    // distance.
    AddBox(MakeObject(client.GetScene(), "Rock", Vector3(0.5f, 0, 0), 10), Vector3(1));
    client.Step(5);
    EXPECT_TRUE(log->Events.empty());
    // Goes further than the empty log: no pair is kept at all, not merely one without callbacks.
    EXPECT_EQ(PhysicsWorld::Current().ContactPairCount(), 0u);
}

TEST(Triggers, ADisabledColliderLeavesItsPairsQuietly) {
    TestClient client;
    SceneObject* zone = MakeObject(client.GetScene(), "Zone", Vector3(0), 17);
    AddBox(zone, Vector3(2), true);
    auto* log = zone->Add<ContactLog>();
    SceneObject* ball = MakeObject(client.GetScene(), "Ball", Vector3(0), 15);
    ball->Add<RigidBody>()->SetIsKinematic(true);
    auto* sphere = ball->Add<SphereCollider>();
    client.Step(2);
    EXPECT_EQ(log->Events, (std::vector<std::string>{"trigger enter Ball"}));
    sphere->SetEnabled(false);
    client.Step(2);
    // Disabling a collider inside the zone sends no exit. A component that counts enters against
    // exits has to allow for that.
    EXPECT_EQ(log->Events.size(), 1u);
    sphere->SetEnabled(true);
    client.Step(2);
    // The pair was really dropped, so enabling the collider again counts as a new enter.
    EXPECT_EQ(Count(log->Events, "trigger enter Ball"), 2);
    client.GetScene().Destroy(ball);
    client.Step(2);
    // Destroying the object is as quiet as disabling its collider.
    EXPECT_EQ(Count(log->Events, "trigger exit Ball"), 0);
}

// A zone that grows and shrinks every step keeps one pair with what is in it.
TEST(ContactsFollowColliders, AResizedTriggerKeepsItsIdAndItsPair) {
    TestClient client;
    Scene& scene = client.GetScene();
    SceneObject* zone = MakeObject(scene, "Zone", Vector3(0), 17);
    BoxCollider* box = AddBox(zone, Vector3(2), true);
    auto* log = zone->Add<ContactLog>();
    SceneObject* ball = MakeObject(scene, "Ball", Vector3(0), 15);
    ball->Add<RigidBody>()->SetIsKinematic(true);
    ball->Add<SphereCollider>()->SetRadius(0.2f);
    client.Step();
    int id = box->Id();
    for (int i = 0; i < 9; ++i) {
        // Sizes cycle through 2.0, 2.1 and 2.2, so the box both grows and shrinks. The ball has
        // radius 0.2 and sits at the centre, inside at every size.
        box->SetSize(Vector3(2 + 0.1f * static_cast<float>(i % 3)));
        client.Step();
    }
    EXPECT_EQ(box->Id(), id);
    EXPECT_EQ(log->Events, (std::vector<std::string>{"trigger enter Ball"}));
    // A real departure still has to be reported, which shows that the pair survived the resizing
    // in working order.
    ball->GetTransform().SetPosition(Vector3(10, 0, 0));
    client.Step(2);
    EXPECT_EQ(log->Events, (std::vector<std::string>{"trigger enter Ball", "trigger exit Ball"}));
}

// A character's body on the live layer carries a hit box on the hit-box layer, which the map ignores.
TEST(ContactsFollowColliders, APartUsesTheCollisionRulesOfItsOwnLayer) {
    TestClient client;
    Scene& scene = client.GetScene();
    Physics::SetLayersIgnored(16, 10);
    AddBox(MakeObject(scene, "Floor", Vector3(0, -0.5f, 0), 10), Vector3(20, 1, 20));
    SceneObject* character = MakeObject(scene, "Character", Vector3(0, 2, 0), 15);
    auto* body = character->Add<RigidBody>();
    // Keeps the character upright, so the hit box stays below it instead of swinging round as the
    // sphere rolls.
    body->SetFreezeRotation(true);
    character->Add<SphereCollider>()->SetRadius(0.5f);
    // The hit box reaches 1.0 below the character's origin. If it met the floor, the character
    // would rest near y = 1.0 instead of on its sphere at 0.5.
    AddBox(MakeObject(scene, "HitBox", Vector3(0, 1.2f, 0), 16, &character->GetTransform()), Vector3(0.4f));
    client.Run(2);
    EXPECT_NEAR(character->GetTransform().Position().y, 0.5f, 0.05f);
    // The hit box still meets what its layer touches.
    SceneObject* crate = MakeObject(scene, "Crate", Vector3(0, -0.2f, 3), 16);
    crate->Add<RigidBody>()->SetIsKinematic(true);
    AddBox(crate, Vector3(1));
    auto* log = character->Add<ContactLog>();
    crate->GetTransform().SetPosition(Vector3(0, 0.9f, 0.5f));
    client.Step(2);
    EXPECT_EQ(Count(log->Events, "enter Crate"), 1);
}

TEST(ContactsFollowColliders, AColliderMovedOffItsBodyLeavesIt) {
    TestClient client;
    Scene& scene = client.GetScene();
    SceneObject* car = MakeObject(scene, "Car", Vector3(0), 26);
    auto* carBody = car->Add<RigidBody>();
    carBody->SetIsKinematic(true);
    AddBox(car, Vector3(2, 1, 4));
    SceneObject* door = MakeObject(scene, "Door", Vector3(1.5f, 0, 0), 26, &car->GetTransform());
    BoxCollider* panel = AddBox(door, Vector3(0.1f, 1, 1));
    SceneObject* shed = MakeObject(scene, "Shed", Vector3(20, 0, 0), 10);
    SceneObject* trailer = MakeObject(scene, "Trailer", Vector3(-20, 0, 0), 26);
    auto* trailerBody = trailer->Add<RigidBody>();
    trailerBody->SetIsKinematic(true);
    client.Step();
    ASSERT_EQ(panel->AttachedRigidBody(), carBody);
    int id = panel->Id();

    // The shed has no body, so the panel should become a plain collider. It keeps its place in the
    // world and its id.
    door->GetTransform().SetParent(&shed->GetTransform());
    client.Step();
    EXPECT_EQ(panel->AttachedRigidBody(), nullptr);
    EXPECT_EQ(carBody->Parts().size(), 1u);
    EXPECT_EQ(panel->Id(), id);
    // Driving the car away tells a detached door from one that still follows the body.
    car->GetTransform().SetPosition(Vector3(0, 0, 10));
    client.Step();
    Hit hit;
    // The ray passes through x = 1.5 from z = -5 to 5 and meets the panel at z = -0.5. The mask
    // has only bit 26, the door's layer.
    ASSERT_TRUE(Physics::CastRay(Vector3(1.5f, 0, -5), Math::Forward, hit, 10, 1 << 26));
    EXPECT_EQ(hit.GetCollider(), panel);

    door->GetTransform().SetParent(&trailer->GetTransform());
    client.Step();
    EXPECT_EQ(panel->AttachedRigidBody(), trailerBody);
    EXPECT_EQ(panel->ContactReceiver().Name(), "Trailer");
}

// Picks up what enters: destroys the other side's body in its own callback.
class PickUp : public Component {
public:
    // Destroys the object that receives the other side's callbacks, not necessarily the one
    // holding the collider.
    void OnTriggerBegin(Collider& other) override { Runtime::Current().ActiveScene().Destroy(&other.ContactReceiver()); }
};

TEST(ContactsFollowColliders, ABodyDestroyedInATriggerCallbackStillHearsItsEnter) {
    // Both creation orders are tried because the side handled first could otherwise decide whether
    // the destroyed item still hears its enter.
    for (bool zoneFirst : {true, false}) {
        SCOPED_TRACE(zoneFirst ? "zone has the lower id" : "item has the lower id");
        TestClient client;
        Scene& scene = client.GetScene();
        auto makeZone = [&] {
            SceneObject* zone = MakeObject(scene, "Zone", Vector3(0), 17);
            AddBox(zone, Vector3(2), true);
            zone->Add<PickUp>();
            return zone->Add<ContactLog>();
        };
        auto makeItem = [&] {
            SceneObject* item = MakeObject(scene, "Item", Vector3(5, 0, 0), 15);
            item->Add<RigidBody>()->SetIsKinematic(true);
            item->Add<SphereCollider>()->SetRadius(0.3f);
            return item->Add<ContactLog>();
        };
        ContactLog* zoneLog = zoneFirst ? makeZone() : nullptr;
        // A Ref rather than a raw pointer, because the item is destroyed during the test and the
        // end checks that this reads as null.
        Ref<ContactLog> itemLog = makeItem();
        if (!zoneFirst) zoneLog = makeZone();
        // The item is still at x = 5, outside the zone, so the enter happens only after the
        // recorder below is in place.
        client.Step();
        std::vector<std::string> itemEvents;
        itemLog->Owner().GetTransform().SetPosition(Vector3(0));
        struct Copy : Component {
            ContactLog* From = nullptr;
            std::vector<std::string>* To = nullptr;
            // Saves the item's log while it still exists, into a vector that outlives it.
            // ContactLog has to be called before this component, otherwise the copy would be empty
            // and the check below would fail.
            void OnTriggerBegin(Collider&) override { *To = From->Events; }
        };
        auto* copy = itemLog->Owner().Add<Copy>();
        copy->From = itemLog.Get();
        copy->To = &itemEvents;
        client.Step(3);
        EXPECT_EQ(zoneLog->Events, (std::vector<std::string>{"trigger enter Item"}));
        EXPECT_EQ(itemEvents, (std::vector<std::string>{"trigger enter Zone"}));
        EXPECT_EQ(itemLog.Get(), nullptr);
        EXPECT_EQ(PhysicsWorld::Current().ContactPairCount(), 0u);
    }
}

// A crate asleep on a shelf falls when the shelf goes, whichever way it goes.
TEST(SleepingBodies, WakeWhenTheirSupportIsSwitchedOffDestroyedOrMoved) {
    enum class Way { SwitchedOff, Destroyed, Moved, BodyDestroyed };  // the last: a sleeping body underneath
    for (Way way : {Way::SwitchedOff, Way::Destroyed, Way::Moved, Way::BodyDestroyed}) {
        SCOPED_TRACE(static_cast<int>(way));
        TestClient client;
        Scene& scene = client.GetScene();
        AddBox(MakeObject(scene, "Floor", Vector3(0, -0.5f, 0), 10), Vector3(20, 1, 20));
        SceneObject* shelf = MakeObject(scene, "Shelf", Vector3(0, 1, 0), 10);
        // The board spans y from 0 to 2, so a crate 0.5 high rests on it at 2.25, and on the floor
        // at 0.25 once it is gone.
        BoxCollider* board = AddBox(shelf, Vector3(2));
        if (way == Way::BodyDestroyed) shelf->Add<RigidBody>()->SetMass(50);  // a heavier crate underneath
        SceneObject* crate = MakeObject(scene, "Crate", Vector3(0, 2.3f, 0), 5);
        auto* body = crate->Add<RigidBody>();
        AddBox(crate, Vector3(0.5f));
        client.Run(4);
        // The crate must really be asleep here, since an awake one would fall anyway and prove
        // nothing about waking.
        ASSERT_TRUE(body->IsSleeping());
        ASSERT_NEAR(crate->GetTransform().Position().y, 2.25f, 0.05f);
        switch (way) {
            case Way::SwitchedOff: board->SetEnabled(false); break;
            case Way::Destroyed: scene.Destroy(shelf); break;
            case Way::Moved: shelf->GetTransform().SetPosition(Vector3(5, 1, 0)); break;
            // Same call as for Destroyed; the difference is the body added to the shelf during
            // setup.
            case Way::BodyDestroyed: scene.Destroy(shelf); break;
        }
        // The 2 m drop takes about 0.64 s, leaving time to settle.
        client.Run(1.5);
        EXPECT_NEAR(crate->GetTransform().Position().y, 0.25f, 0.05f);
    }
}

}  // namespace
