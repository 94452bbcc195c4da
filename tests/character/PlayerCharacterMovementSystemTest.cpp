/*
 * Moves a player character through a small physics scene and checks its speed, states, callbacks
 * and position. The fixture builds the ground, wall and ladder, and Spawn adds a character whose
 * callbacks are recorded by name in raised_. Tests feed input with Move and then Run once a frame,
 * since the order of these two decides the state a frame ends in, and then step the match's
 * client. Parachute landings are started by raising the static Character events by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "character/PlayerCharacterMovementSystem.h"
#include "match/OfflineMatch.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterMovement.h"
#include "platform/physics/GroundDetection.h"

// The player's locomotion on the owner's copy (offline, so this client owns
// every character): walking and running, ladders, the rescue from under the
// map, the parachute's slow fall and a knocked-down owner.
namespace {

class Locomotion : public ::testing::Test {
protected:
    // Flat ground with its top at height 0, and a wall with a ladder volume on its south face at z = 9.5.
    void SetUp() override {
        // The box is 2 m high around y = -1, so its top is at 0. It reaches 100 m from the middle
        // along x and z, so a character at (150, y, 150) has nothing below it and falls.
        Box("Ground", 10, Vector3(0, -1, 0), Vector3(200, 2, 200), false);
        Box("Wall", 10, Vector3(0, 3, 10), Vector3(10, 6, 1), false);
        // A trigger, so a character can enter it. It spans z = 9 to 10, half of it in front of the
        // wall, and with a height of 7 m it ends 1 m above the wall's top.
        Box("Ladder", 22, Vector3(0, 3.5f, 9.5f),
            Vector3(0.8f, 7, 1), true);
    }
    void Box(const std::string& name, int layer, Vector3 center, Vector3 size, bool trigger) {
        SceneObject* o = match_.client.GetScene().CreateObject(name);
        o->SetLayer(layer);
        o->GetTransform().SetPosition(center);
        auto* box = o->Add<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
    }
    // A character standing at `feet`, facing +z, with its callback lists counted.
    PlayerCharacterMovementSystem* Spawn(Vector3 feet, int team = 1) {
        Character* c = match_.Spawn(team, false, feet);
        auto* m = c->Get<PlayerCharacterMovementSystem>();
        // All characters of a test write to the same list, in the order the callbacks come, so a
        // test clears raised_ just before the part it wants to check.
        auto count = [this](Event<>& list, const char* name) { subscriptions_ += list.Subscribe([this, name] { raised_.push_back(name); }); };
        count(m->EventStartMove(), "StartMove");
        count(m->EventEndMove(), "EndMove");
        count(m->EventStartRun(), "StartRun");
        count(m->EventEndRun(), "EndRun");
        count(m->EventEndFalling(), "EndFalling");
        count(m->EventStartFalling(), "StartFalling");
        count(m->EventJump(), "Jump");
        return m;
    }
    void Remove(PlayerCharacterMovementSystem* m) {
        RoomClient::Destroy(&m->Owner());
        // One step lets the removal take effect before the next case puts a character in the same
        // place.
        match_.client.Step();
    }
    static Vector3 Feet(PlayerCharacterMovementSystem* m) { return m->GetTransform().Position(); }
    void Run(double seconds) { match_.client.Run(seconds); }

    OfflineMatch match_;
    std::vector<std::string> raised_;
    Subscriptions subscriptions_;
};

TEST_F(Locomotion, TheSystemsAreFoundAndTheOwnerMovesItsBody) {
    PlayerCharacterMovementSystem* m = Spawn(Vector3(0, 0.05f, 0));
    Character* c = m->Get<Character>();
    EXPECT_EQ(c->MovementSystem.Get(), m);
    EXPECT_TRUE(c->RotationSystem);
    EXPECT_TRUE(m->Enabled());
    EXPECT_TRUE(c->characterMovement->Enabled());
    EXPECT_FALSE(m->Walk()) << "the running speed until the first Run call";
}

TEST_F(Locomotion, WalksAndRunsWhereTheBodyFaces) {
    struct Case {
        const char* Name;
        float BodyYaw;
        Vector2 Direction;
        bool Running;
        Vector3 Velocity;  // m/s
    };
    // The direction is relative to the body, and yaw 90 turns +z into +x. In the last case
    // strafing left would have gone along z, so moving along x shows that running follows the
    // facing alone.
    const Case cases[] = {
        {"walk forward", 0, {0, 1}, false, {0, 0, 2.5f}},
        {"walk right, body turned", 90, {0, 1}, false, {2.5f, 0, 0}},
        {"strafe left", 0, {-1, 0}, false, {-2.5f, 0, 0}},
        {"run ignores the direction", 90, {-1, 0}, true, {5, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        PlayerCharacterMovementSystem* m = Spawn(Vector3(-50, 0.05f, -50));
        m->BodyTransform->GetTransform().SetLocalRotation(Math::Euler(0, k.BodyYaw, 0));
        // The character starts 5 cm above the ground. Letting it settle first keeps that drop out
        // of the measured movement.
        Run(0.3);
        Vector3 start = Feet(m);
        // Sixty frames are one second, so the distance in metres can be compared directly with the
        // speed in m/s. The tolerance of 0.35 covers the acceleration at the start.
        for (int frame = 0; frame < 60; ++frame) {
            m->Move(true, k.Direction);
            m->Run(k.Running);
            match_.client.Step();
        }
        // The first steps accelerate; the rest of the second goes at full speed.
        Vector3 moved = Feet(m) - start;
        EXPECT_NEAR(moved.x, k.Velocity.x, 0.35f);
        EXPECT_NEAR(moved.z, k.Velocity.z, 0.35f);
        EXPECT_NEAR(moved.y, 0, 0.05f);
        EXPECT_EQ(m->IsMoving(), !k.Running);
        EXPECT_EQ(m->IsRunning(), k.Running);
        Remove(m);
    }
}

TEST_F(Locomotion, WalkingAndRunningStatesAndTheirCallbackLists) {
    PlayerCharacterMovementSystem* m = Spawn(Vector3(-50, 0.05f, -50));
    struct Call {
        const char* Name;
        bool Move, Run;
        bool Moving, Running;
        std::vector<std::string> Raised;
    };
    // Each row continues from the state of the row before. On "stop running, keep the walk input",
    // Move still sees a running character and cannot start walking, and then Run(false) ends the
    // run, so the frame finishes with neither state. Walking begins again only on the next frame.
    const Call calls[] = {
        {"walk", true, false, true, false, {"StartMove"}},
        {"keep walking", true, false, true, false, {}},
        // Move comes first, so walking ends at the next frame's Move.
        {"run while walking", true, true, true, true, {"StartRun"}},
        {"running ends walking", true, true, false, true, {"EndMove"}},
        {"walking cannot start while running", true, true, false, true, {}},
        {"stop running, keep the walk input", true, false, false, false, {"EndRun"}},
        {"walk again", true, false, true, false, {"StartMove"}},
        {"stop", false, false, false, false, {"EndMove"}},
    };
    for (const Call& k : calls) {
        SCOPED_TRACE(k.Name);
        raised_.clear();
        // The input mapping calls Move before Run each frame.
        m->Move(k.Move, Vector2(0, 1));
        m->Run(k.Run);
        EXPECT_EQ(m->IsMoving(), k.Moving);
        EXPECT_EQ(m->IsRunning(), k.Running);
        EXPECT_EQ(raised_, k.Raised);
        EXPECT_EQ(m->Walk(), !k.Run);
    }
    m->Move(true, Vector2(std::nanf(""), std::numeric_limits<float>::infinity()));
    EXPECT_EQ(m->MoveDirection(), Vector2(0)) << "input that is not a number moves nowhere";
    // A negative speed becomes 0, while a NaN is refused and leaves the former speed of 5.
    m->SetWalkSpeed(-3);
    m->SetRunSpeed(std::nanf(""));
    EXPECT_EQ(m->WalkSpeed(), 0);
    EXPECT_EQ(m->RunSpeed(), 5);
}

TEST_F(Locomotion, LocomotionTable) {
    // Each case starts a character somewhere, does something, and checks where it ends up.
    {
        SCOPED_TRACE("a ladder is climbed without input");
        // The feet are 0.5 m short of the ladder volume, which begins at z = 9, and this already
        // counts as using the ladder.
        PlayerCharacterMovementSystem* m = Spawn(Vector3(0, 0.05f, 8.5f));
        Run(0.1);
        EXPECT_TRUE(m->IsUsesLadder());
        EXPECT_EQ(m->Detection()->GroundLimit, 89);
        EXPECT_EQ(m->Movement()->SlopeLimit, 89);
        float start = Feet(m).y;
        // At the walking speed of 2.5 m/s this is up to 3.75 m of climb, so the lower bound of 2 m
        // holds at the running speed as well.
        Run(1.5);
        EXPECT_GT(Feet(m).y, start + 2) << "climbing at the walking or running speed";
        EXPECT_NEAR(Feet(m).z, 8.5f, 0.5f);
        Remove(m);
    }
    {
        SCOPED_TRACE("away from a ladder the limits are 50");
        PlayerCharacterMovementSystem* m = Spawn(Vector3(30, 0.05f, 0));
        Run(0.1);
        EXPECT_FALSE(m->IsUsesLadder());
        EXPECT_EQ(m->Detection()->GroundLimit, 50);
        EXPECT_EQ(m->Movement()->SlopeLimit, 50);
        Remove(m);
    }
    {
        SCOPED_TRACE("a character that fell through the map reappears 80 m higher");
        // Off the edge of the ground and already below it, so only the rescue can bring the height
        // above 0. The loop uses that as its sign.
        PlayerCharacterMovementSystem* m = Spawn(Vector3(150, -19, 150));
        float lowest = 0;
        bool rescued = false;
        for (int frame = 0; frame < 120 && !rescued; ++frame) {
            match_.client.Step();
            float y = Feet(m).y;
            if (y > 0) rescued = true;
            else lowest = std::min(lowest, y);
        }
        ASSERT_TRUE(rescued);
        EXPECT_GT(lowest, -21);
        // The rescue comes at a depth between 19 and 21 m, so the character reappears near 60 m.
        // The tolerance of 1 m allows for falling within a frame.
        EXPECT_NEAR(Feet(m).y, lowest + 80, 1.0f);
        EXPECT_NEAR(Feet(m).x, 150, 0.01f);
        EXPECT_NEAR(Feet(m).z, 150, 0.01f);
        Remove(m);
    }
    {
        SCOPED_TRACE("a parachute descends at 5 m/s and its landing raises EventEndFalling once");
        PlayerCharacterMovementSystem* m = Spawn(Vector3(-30, 20, 30));
        raised_.clear();
        Character::EventStartLanding->Raise(m->Get<Character>());
        EXPECT_TRUE(m->IsLanding());
        float fastest = 0;
        // 20 m at 5 m/s takes about 4 s, or 240 frames; 400 is a limit that stops the loop if the
        // landing never ends.
        for (int frame = 0; frame < 400 && m->IsLanding(); ++frame) {
            match_.client.Step();
            fastest = std::max(fastest, -m->Movement()->Velocity().y);
        }
        EXPECT_FALSE(m->IsLanding());
        EXPECT_NEAR(fastest, 5, 0.01f);
        EXPECT_NEAR(Feet(m).y, 0, 0.05f);
        // A further second on the ground would reveal a second EndFalling. The list also shows
        // that no StartFalling was raised during the descent.
        Run(1);
        EXPECT_EQ(raised_, std::vector<std::string>{"EndFalling"});
        EXPECT_FALSE(m->IsFalling());
        // The end of the landing gives the normal fall speed back.
        Character::EventEndLanding->Raise(m->Get<Character>());
        EXPECT_EQ(m->Movement()->MaxFallSpeed, 20);
        Remove(m);
    }
    {
        SCOPED_TRACE("a landing that never touches ground keeps the slow fall");
        PlayerCharacterMovementSystem* m = Spawn(Vector3(150, 10, 150));
        raised_.clear();
        Character::EventStartLanding->Raise(m->Get<Character>());
        // Three seconds at 5 m/s take it from 10 m to about -5 m, well above the depth at which
        // the rescue would move it.
        Run(3);
        EXPECT_TRUE(m->IsLanding());
        EXPECT_NEAR(m->Movement()->Velocity().y, -5, 0.01f);
        // Three seconds, the first few tenths speeding up to the limit.
        EXPECT_GT(Feet(m).y, 10 - 5 * 3 - 0.01f);
        EXPECT_LT(Feet(m).y, 10 - 5 * 3 + 1.5f);
        EXPECT_TRUE(raised_.empty());
        Remove(m);
    }
    {
        SCOPED_TRACE("another character's landing changes nothing");
        PlayerCharacterMovementSystem* m = Spawn(Vector3(-60, 0.05f, 60));
        PlayerCharacterMovementSystem* other = Spawn(Vector3(-70, 0.05f, 60));
        // The event is static and carries the character it is about, so each movement system has
        // to react to its own character only.
        Character::EventStartLanding->Raise(other->Get<Character>());
        EXPECT_FALSE(m->IsLanding());
        EXPECT_EQ(m->Movement()->MaxFallSpeed, 20);
    }
}

TEST_F(Locomotion, AKnockedDownOwnerStopsAtOnce) {
    // Both share team 4, which is what makes the loss of all health a knock-down here instead of a
    // death.
    PlayerCharacterMovementSystem* m = Spawn(Vector3(-50, 0.05f, 0), 4);
    Spawn(Vector3(50, 0.05f, 0), 4);  // a teammate standing, so the first is knocked down
    Run(0.3);
    for (int frame = 0; frame < 30; ++frame) {
        m->Move(true, Vector2(0, 1));
        m->Run(true);
        m->Jump(false);
        match_.client.Step();
    }
    ASSERT_TRUE(m->IsRunning());
    // Walking has already given way to running by now, so EndRun is the only callback the
    // knock-down has left to raise.
    raised_.clear();
    Character* c = m->Get<Character>();
    c->ChangeHealth(-1000, 0, Character::DamageType::Weapon);
    ASSERT_TRUE(c->IsKnockedDown);
    Vector3 at = Feet(m);
    // The input goes on as if the player still held every key, so the checks show that it is
    // ignored and not merely absent. Even Run(true) leaves Walk() true.
    for (int frame = 0; frame < 60; ++frame) {
        m->Move(true, Vector2(0, 1));
        m->Run(true);
        m->Jump(true);
        match_.client.Step();
    }
    EXPECT_EQ(raised_, std::vector<std::string>{"EndRun"});
    EXPECT_FALSE(m->IsMoving());
    EXPECT_FALSE(m->IsRunning());
    EXPECT_TRUE(m->Walk());
    // The qualified name is needed because the Jump method called above hides the base class's
    // member of the same name.
    EXPECT_FALSE(m->CharacterControllerBase::Jump);
    // Still sliding a little as it decelerates, never jumping.
    EXPECT_LT(Math::Distance(Feet(m), at), 1.5f);
    EXPECT_NEAR(Feet(m).y, 0, 0.05f);
    Vector3 stopped = Feet(m);
    // The slide is over by now: another second without input may move the character less than 1
    // cm.
    Run(1);
    EXPECT_LT(Math::Distance(Feet(m), stopped), 0.01f);
}

}  // namespace
