/*
 * Drives a capsule character through small physics scenes and checks where it ends up.
 * MakeCharacter assembles the body, the capsule and a controller; a test then sets MoveDirection,
 * TargetSpeed or Jump on the controller and advances the client, whose steps do the moving. Limits
 * such as slope and fall speed sit on the controller's Movement and Detection parts. Where a rule
 * must hold all the way, the test advances single 0.02 s frames and checks after each; otherwise
 * it runs for some seconds and looks at the final position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PhysicsFixture.h"
#include "platform/physics/CharacterControllerBase.h"
#include "platform/physics/CharacterMovement.h"
#include "platform/physics/GroundDetection.h"
#include "platform/physics/Physics.h"

namespace {

// The player's ladder rule on top of the base: a sphere ahead of the feet
// looks for a ladder volume, and on a ladder the move direction gains up.
class LadderClimber : public CharacterControllerBase {
public:
    // The result of the latest step's check, kept for the test to read.
    bool OnLadder = false;

protected:
    // The upward part has to be added before the base step, which does the moving with
    // MoveDirection.
    void MoveStep() override {
        Transform& t = GetTransform();
        // The mask has only bit 22 set, the layer the ladder test puts its ladder on. The sphere
        // sits 0.8 m ahead of the feet and 0.2 m up.
        OnLadder = Physics::AnyInSphere(t.Position() + 0.8f * t.Forward() + 0.2f * Math::Up, 0.24f, 0x400000);
        Vector3 given = MoveDirection;
        if (OnLadder) MoveDirection += Math::Up;
        CharacterControllerBase::MoveStep();
        // Put back so that the caller's direction stays as given; otherwise another upward unit
        // would pile up with each step on the ladder.
        MoveDirection = given;
    }
};

// The object's position is the character's feet: a 1.8 m capsule centred 0.9 m up has its lowest
// point at the origin. The controller is added last, when the body and the capsule are already
// there. Rotation is frozen so that contacts cannot tip the capsule over.
template <class Controller = CharacterControllerBase>
Controller* MakeCharacter(Scene& scene, const Vector3& feet) {
    SceneObject* o = MakeObject(scene, "Player", feet, 15);
    o->Add<RigidBody>()->SetFreezeRotation(true);
    auto* capsule = o->Add<CapsuleCollider>();
    capsule->SetRadius(0.3f);
    capsule->SetHeight(1.8f);
    capsule->SetCenter(Vector3(0, 0.9f, 0));
    return o->Add<Controller>();
}

// Waves half a metre high, repeating every 8 m along x and every 10 m along z.
float Bumps(float x, float z) { return 0.5f * std::sin(x * 2 * Math::Pi / 8) * std::cos(z * 2 * Math::Pi / 10); }
float Flat(float, float) { return 0; }

TEST(CharacterController, StaysGroundedWalkingOverATerrain) {
    TestClient client;
    TerrainCollider* terrain = MakeTerrain(client.GetScene(), Vector3(0), 61, 60, &Bumps);
    // Starts 5 cm above the sampled ground. At z 30 the cosine is 1, so the walk along x crosses
    // the waves at their full height.
    auto* walker = MakeCharacter(client.GetScene(), Vector3(5, terrain->SampleHeight(Vector3(5, 0, 30)) + 0.05f, 30));
    client.Run(0.5);
    ASSERT_TRUE(walker->IsGrounded());
    walker->MoveDirection = Math::Right;
    walker->TargetSpeed = 5;
    float startX = walker->GetTransform().Position().x;
    for (int step = 0; step < 200; ++step) {
        client.GetRuntime().Frame(0.02);
        Vector3 feet = walker->GetTransform().Position();
        // Checked in each frame, because a short hop off a crest would no longer show at the end.
        ASSERT_TRUE(walker->IsGrounded()) << "step " << step << " at x " << feet.x;
        ASSERT_NEAR(feet.y, terrain->SampleHeight(feet), 0.1f) << "step " << step;
    }
    // 200 frames of 0.02 s at 5 m/s are 20 m, measured over the ground and not along the slope.
    EXPECT_NEAR(walker->GetTransform().Position().x - startX, 20, 1.0f);
    EXPECT_NEAR(walker->GetTransform().Position().z, 30, 0.05f);
}

// Ramp receives only x and z, so the steepness reaches it through this variable, which has to be
// set before MakeTerrain is called.
float rampTangent = 0;
float Ramp(float x, float) { return std::max(0.0f, x - 10) * rampTangent; }

TEST(CharacterController, ClimbsSlopesUpToTheSlopeLimitAndNoSteeper) {
    struct Case {
        float Slope;
        float Limit;
        bool Climbs;
    };
    // Slopes on both sides of a 50 degree limit, and 60 degrees once more with a limit that allows
    // it, so the refusal comes from the limit and not from the steepness itself.
    const Case cases[] = {{30, 50, true}, {45, 50, true}, {55, 50, false}, {60, 50, false}, {60, 89, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slope " << c.Slope << " limit " << c.Limit);
        TestClient client;
        rampTangent = std::tan(c.Slope * Math::Deg2Rad);
        MakeTerrain(client.GetScene(), Vector3(0, 0, -10), 41, 40, &Ramp);
        auto* walker = MakeCharacter(client.GetScene(), Vector3(5, 0.05f, 10));
        // Movement and ground detection hold a limit each, and both are set to the same value so
        // that they agree on what counts as ground.
        walker->Movement()->SlopeLimit = c.Limit;
        walker->Detection()->GroundLimit = c.Limit;
        walker->MoveDirection = Math::Right;
        walker->TargetSpeed = 4;
        client.Run(4);
        Vector3 feet = walker->GetTransform().Position();
        if (c.Climbs) {
            EXPECT_GT(feet.y, 5);
            // The round bottom touches the slope uphill of the feet.
            float lift = 0.3f * (1 / std::cos(c.Slope * Math::Deg2Rad) - 1);
            EXPECT_NEAR(feet.y, (feet.x - 10) * rampTangent + lift, 0.05f);
            EXPECT_TRUE(walker->IsGrounded());
        } else {
            // The foot of the slope is at x 10, so the character may press against it but not get
            // up it.
            EXPECT_LT(feet.y, 0.3f);
            EXPECT_LT(feet.x, 10.6f);
        }
    }
}

TEST(CharacterController, FallsNoFasterThanTheMaximumFallSpeed) {
    for (float limit : {20.0f, 5.0f}) {
        SCOPED_TRACE(limit);
        TestClient client;
        MakeTerrain(client.GetScene(), Vector3(-20, 0, -20), 11, 40, &Flat);
        auto* faller = MakeCharacter(client.GetScene(), Vector3(0, 40, 0));
        faller->Movement()->MaxFallSpeed = limit;
        float fastest = 0;
        float last = 40;
        // At most 12 seconds; falling 40 m at 5 m/s takes a little over 8.
        for (int step = 0; step < 600 && !faller->IsGrounded(); ++step) {
            client.GetRuntime().Frame(0.02);
            float y = faller->GetTransform().Position().y;
            // Worked out from the positions, so it measures the real fall and not a velocity the
            // controller reports.
            fastest = std::max(fastest, (last - y) / 0.02f);
            last = y;
        }
        EXPECT_TRUE(faller->IsGrounded());
        // Near the limit from both sides: the fall must reach it and not pass it.
        EXPECT_NEAR(fastest, limit, 0.01f);
        EXPECT_NEAR(faller->GetTransform().Position().y, 0, 0.05f);
    }
}

TEST(CharacterController, JumpsOncePerPressAndLands) {
    TestClient client;
    MakeTerrain(client.GetScene(), Vector3(-20, 0, -20), 11, 40, &Flat);
    auto* jumper = MakeCharacter(client.GetScene(), Vector3(0, 0.05f, 0));
    jumper->JumpHeight = 1;
    client.Run(0.3);
    ASSERT_TRUE(jumper->IsGrounded());
    // Stays set through the whole loop, as when a key is held down.
    jumper->Jump = true;
    float highest = 0;
    int landings = 0;
    bool wasGrounded = true;
    for (int step = 0; step < 150; ++step) {
        client.GetRuntime().Frame(0.02);
        highest = std::max(highest, jumper->GetTransform().Position().y);
        // Counts changes from air to ground, so a second jump would add a second landing.
        if (jumper->IsGrounded() && !wasGrounded) ++landings;
        wasGrounded = jumper->IsGrounded();
    }
    EXPECT_NEAR(highest, 1, 0.1f);
    EXPECT_EQ(landings, 1);  // the flag is still held: no second jump
    // The release has to be seen by some steps before the flag is set again, so that the next one
    // counts as a new press.
    jumper->Jump = false;
    client.Run(0.1);
    jumper->Jump = true;
    client.Run(0.2);
    EXPECT_GT(jumper->GetTransform().Position().y, 0.5f);
    EXPECT_TRUE(jumper->IsJumping());
}

TEST(CharacterController, ASphereCheckAheadFindsTheLadderAndTheCharacterClimbs) {
    for (bool ladder : {true, false}) {
        SCOPED_TRACE(ladder);
        TestClient client;
        Scene& scene = client.GetScene();
        MakeTerrain(scene, Vector3(-20, 0, -20), 11, 40, &Flat);
        // The ladder is a trigger and does not block the way. It covers z 0.8 to 1.2, and the
        // climber's sphere is centred at z 0.8, so they overlap from the start.
        if (ladder) AddBox(MakeObject(scene, "Ladder", Vector3(0, 3, 1), 22), Vector3(1, 6, 0.4f), true);
        // No move direction is set, so any height gained comes from the ladder rule alone; the
        // round without a ladder confirms it.
        auto* climber = MakeCharacter<LadderClimber>(scene, Vector3(0, 0.05f, 0));
        client.Run(1);
        EXPECT_EQ(climber->OnLadder, ladder);
        if (ladder)
            EXPECT_GT(climber->GetTransform().Position().y, 2);
        else
            EXPECT_NEAR(climber->GetTransform().Position().y, 0, 0.05f);
    }
}

TEST(CharacterController, WallsStopTheWalkAndTheCharacterSlidesAlongThem) {
    TestClient client;
    Scene& scene = client.GetScene();
    MakeTerrain(scene, Vector3(-20, 0, -20), 11, 40, &Flat);
    AddBox(MakeObject(scene, "Building", Vector3(5, 2, 0), 10), Vector3(2, 4, 20));
    auto* walker = MakeCharacter(scene, Vector3(0, 0.05f, 0));
    walker->MoveDirection = glm::normalize(Vector3(1, 0, 1));
    walker->TargetSpeed = 4;
    client.Run(3);
    Vector3 feet = walker->GetTransform().Position();
    // The near face is at x 5 - 1 = 4; the capsule's radius and the skin keep the feet that far in
    // front of it.
    EXPECT_NEAR(feet.x, 4 - 0.3f - CharacterMovement::SKIN, 0.03f);
    // Along z nothing is in the way, so that part of the diagonal walk goes on.
    EXPECT_GT(feet.z, 4);
}

TEST(CharacterController, OverlapsArePushedOutButNeverThroughTheFloor) {
    struct Case {
        Vector3 Building;  // centre of a 12 x 10 x 12 box sunk 2 m into the ground
        Vector3 Start;
        float MinX;        // where the character must end up along x
    };
    const Case cases[] = {
        // Deep inside: walks out eastwards at ground level.
        {Vector3(0, 3, 0), Vector3(0, 0.05f, 0), 6.2f},
        // Just touching the wall, by 10 cm: pushed out of it.
        {Vector3(-6.2f, 3, 0), Vector3(0, 0.05f, 0), 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Building.x);
        TestClient client;
        Scene& scene = client.GetScene();
        MakeTerrain(scene, Vector3(-20, 0, -20), 11, 40, &Flat);
        AddBox(MakeObject(scene, "Building", c.Building, 10), Vector3(12, 10, 12));
        auto* walker = MakeCharacter(scene, c.Start);
        // Only the first case walks; the second has to be freed by the push alone.
        if (c.MinX > 1) walker->MoveDirection = Math::Right;
        client.Run(3);
        Vector3 feet = walker->GetTransform().Position();
        // The box reaches 2 m below the ground, and a push downwards would leave the feet under
        // the terrain.
        EXPECT_NEAR(feet.y, 0, 0.05f);
        EXPECT_GT(feet.x, c.MinX);
        EXPECT_TRUE(walker->IsGrounded());
    }
}

TEST(CharacterController, ABodyRunningIntoTheCharacterShovesItAsideAndGoesOn) {
    TestClient client;
    Scene& scene = client.GetScene();
    MakeTerrain(scene, Vector3(-20, 0, -20), 11, 40, &Flat);
    auto* walker = MakeCharacter(scene, Vector3(0, 0.05f, 0));
    auto* walkerLog = walker->Owner().Add<ContactLog>();
    client.Run(0.2);
    // The car is a 1 m cube covering z 0.1 to 1.1, while the capsule covers z -0.3 to 0.3. The
    // overlap of 0.2 m is off centre, so the shove goes towards negative z.
    SceneObject* car = MakeObject(scene, "Car", Vector3(-5, 0.9f, 0.6f), 26);
    auto* body = car->Add<RigidBody>();
    body->SetMass(1000);
    // Without gravity the car keeps its height, with its underside 0.4 m above the ground, and no
    // friction slows it.
    body->SetUseGravity(false);
    AddBox(car, Vector3(1));
    auto* carLog = car->Add<ContactLog>();
    body->SetVelocity(Vector3(15, 0, 0));
    client.Run(1);
    EXPECT_GT(car->GetTransform().Position().x, 8);
    // The car must not lose speed to the character it hits.
    EXPECT_NEAR(body->Velocity().x, 15, 0.5f);
    Vector3 feet = walker->GetTransform().Position();
    EXPECT_LT(feet.z, -0.15f);
    EXPECT_NEAR(feet.x, 0, 1);
    EXPECT_NEAR(feet.y, 0, 0.05f);
    EXPECT_EQ(carLog->Events.front(), "enter Player");
    // The walker has stood on the terrain since the start, yet the car is its first logged
    // contact.
    EXPECT_EQ(walkerLog->Events.front(), "enter Car");
}

TEST(CharacterController, SwitchedOffItStaysWhereItIs) {
    TestClient client;
    MakeTerrain(client.GetScene(), Vector3(-20, 0, -20), 11, 40, &Flat);
    auto* walker = MakeCharacter(client.GetScene(), Vector3(0, 0.05f, 0));
    client.Run(0.2);
    // Set before switching off, so the controller has a direction it must ignore now and follow
    // once it is on again.
    walker->MoveDirection = Math::Forward;
    walker->SetEnabled(false);
    client.Run(1);
    EXPECT_NEAR(glm::length(walker->GetTransform().Position() - Vector3(0, 0.01f, 0)), 0, 0.05f);
    walker->SetEnabled(true);
    client.Run(1);
    EXPECT_GT(walker->GetTransform().Position().z, 3);
}

TEST(CharacterController, HalfLengthDirectionWalksAtHalfSpeed) {
    TestClient client;
    MakeTerrain(client.GetScene(), Vector3(-20, 0, -20), 11, 40, &Flat);
    auto* walker = MakeCharacter(client.GetScene(), Vector3(0, 0.05f, 0));
    walker->MoveDirection = Math::Forward * 0.5f;
    walker->TargetSpeed = 4;
    client.Run(1);
    // The length of the direction scales the speed: 0.5 * 4 = 2 m/s.
    EXPECT_NEAR(walker->Movement()->Velocity().z, 2, 1e-3);
    // A direction longer than 1 counts as length 1, so the speed stays at 4 and does not become
    // 12.
    walker->MoveDirection = Math::Forward * 3.0f;
    client.Run(1);
    EXPECT_NEAR(walker->Movement()->Velocity().z, 4, 1e-3);
}

TEST(CharacterController, StaysGroundedWalkingOffAnEdgeLowerThanItsSnapDistance) {
    TestClient client;
    Scene& scene = client.GetScene();
    MakeTerrain(scene, Vector3(-30, 0, -30), 31, 60, &Flat);
    // A slab 0.2 m high whose edge is at x 2.
    AddBox(MakeObject(scene, "Step", Vector3(0, 0.1f, 0), 10), Vector3(4, 0.2f, 4));
    auto* walker = MakeCharacter(scene, Vector3(0, 0.25f, 0));
    client.Run(0.5);
    ASSERT_TRUE(walker->IsGrounded());
    ASSERT_NEAR(walker->GetTransform().Position().y, 0.2f, 0.03f);
    walker->MoveDirection = Math::Right;
    walker->TargetSpeed = 5;
    // 1.2 seconds at 5 m/s are about 6 m, well past the edge. Grounded is checked in each frame,
    // since even one frame in the air would be a failure.
    for (int step = 0; step < 60; ++step) {
        client.GetRuntime().Frame(0.02);
        Vector3 feet = walker->GetTransform().Position();
        ASSERT_TRUE(walker->IsGrounded()) << "step " << step << " at x " << feet.x << " y " << feet.y;
    }
    EXPECT_GT(walker->GetTransform().Position().x, 4);
    EXPECT_NEAR(walker->GetTransform().Position().y, 0, 0.03f);
}

TEST(CharacterController, APlatformRisingUnderItLiftsItWithoutSinkingIn) {
    TestClient client;
    Scene& scene = client.GetScene();
    // With a thickness of 0.5 m the top starts at height 0.
    SceneObject* lift = MakeObject(scene, "Lift", Vector3(0, -0.25f, 0), 10);
    lift->Add<RigidBody>()->SetIsKinematic(true);
    AddBox(lift, Vector3(4, 0.5f, 4));
    auto* rider = MakeCharacter(scene, Vector3(0, 0.05f, 0));
    client.Run(0.5);
    ASSERT_TRUE(rider->IsGrounded());
    // The faster round goes on from the height the slower one reached, 0.8 m up.
    for (float speed : {1.0f, 3.0f}) {
        for (int step = 0; step < 40; ++step) {
            Vector3 p = lift->GetTransform().Position();
            // The platform moves before the frame runs. At 3 m/s that is 6 cm, more than the 3 cm
            // of sinking allowed below, so the rider has to be lifted within the same frame.
            lift->GetTransform().SetPosition(p + Math::Up * (speed * 0.02f));
            client.GetRuntime().Frame(0.02);
            float top = lift->GetTransform().Position().y + 0.25f;
            float feet = rider->GetTransform().Position().y;
            ASSERT_GT(feet, top - 0.03f) << speed << " m/s, step " << step;
            ASSERT_LT(feet, top + 0.1f) << speed << " m/s, step " << step;
        }
    }
}

// Values from a tuning file or a bad sum: refused, the last good one stays.
TEST(CharacterController, RefusesSettingsThatAreNotFinite) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    float inf = std::numeric_limits<float>::infinity();
    enum Field { Speed, Acceleration, AirControl, Gravity };
    for (Field field : {Speed, Acceleration, AirControl, Gravity})
        for (float bad : {nan, inf, -inf}) {
            SCOPED_TRACE(testing::Message() << "field " << field << " value " << bad);
            TestClient client;
            MakeTerrain(client.GetScene(), Vector3(-30, 0, -30), 31, 60, &Flat);
            // Starts 2 m up, so that gravity and air control are used before the character walks.
            auto* walker = MakeCharacter(client.GetScene(), Vector3(0, 2, 0));
            walker->MoveDirection = Math::Right;
            // The fields are public and accept the bad value as written, so it has to be caught
            // while the controller runs.
            switch (field) {
                case Speed: walker->TargetSpeed = bad; break;
                case Acceleration: walker->Acceleration = bad; break;
                case AirControl: walker->AirControl = bad; break;
                case Gravity: walker->Movement()->GravityScale = bad; break;
            }
            client.Run(1);
            Vector3 feet = walker->GetTransform().Position();
            ASSERT_TRUE(std::isfinite(feet.x) && std::isfinite(feet.y) && std::isfinite(feet.z));
            EXPECT_TRUE(walker->IsGrounded());
            EXPECT_NEAR(feet.y, 0, 0.05f);
            // It still walks, so the bad value was replaced by a usable one and not by zero.
            EXPECT_GT(feet.x, 2);
            // The field itself must hold a finite number again, not just the resulting movement.
            EXPECT_TRUE(std::isfinite(walker->TargetSpeed) && std::isfinite(walker->Acceleration) &&
                        std::isfinite(walker->AirControl) && std::isfinite(walker->Movement()->GravityScale));
        }
}

}  // namespace
