/*
 * Drives one client's copy of a remote character with composed stream records and checks the
 * position, rotation and movement state it ends up with. The tests go through Receive, which wraps
 * the values in a reading ViewStream and gives them to the copy's NetworkView. Where the copy
 * needs time to glide or turn, the cluster is then stepped, and the result is read back inside a
 * With(1, ...) block. SetUp provides the shared state: the character's id and the position the
 * copy rests at before a test begins.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "character/Character.h"
#include "character/CharacterNetworkView.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/physics/RigidBody.h"
#include "platform/rooms/RoomClient.h"
#include "platform/rooms/ViewStream.h"
#include "support/ClientCluster.h"

// How a copy takes its owner's stream: client 0's character is silenced (its
// network view no longer writes), and client 1's copy receives the records
// the test composes, with the travel time the test chooses.
namespace {
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

class CopyOfCharacter : public ::testing::Test {
protected:
    // The order matters: the battle has to start before client 0 has a character whose id can be
    // asked for, and start_ is read last, after half a second in which the copy comes to rest
    // without its owner's stream. Only the network view component is destroyed, so the owner's
    // character itself stays in the battle.
    void SetUp() override {
        ASSERT_TRUE(cluster_.StartBattle());
        id_ = cluster_.CharacterOf(0);
        cluster_.With(0, [&] {
            Character* owner = ClientCluster::Find<Character>(id_);
            owner->Owner().GetScene().Destroy(owner->Get<CharacterNetworkView>());
        });
        // The copy spreads a turn over this many frames, and the turning test below has the 8
        // written into its expected angles (90 / 8 per frame). Change both together.
        cluster_.With(1, [&] { RoomClient::SetSerializationRate(8); });
        cluster_.Run(0.5);
        start_ = CopyPosition();
    }

    // Find resolves the id in whichever client is current: inside With(0) the same id gives the
    // owner's character, inside With(1) the copy. Call View and Copy only within a With(1, ...)
    // block.
    CharacterNetworkView* View() const { return ClientCluster::Find<CharacterNetworkView>(id_); }
    Character* Copy() const { return ClientCluster::Find<Character>(id_); }
    // Runs `fn` with client 1's copy of the character's network view.
    template <class T>
    T OnCopy(T (*fn)(CharacterNetworkView&)) {
        // The result is built first and assigned inside the block, so T needs a default
        // constructor. The parameter is a plain function pointer: callers pass lambdas without
        // captures and must spell out the type, as in OnCopy<float>, because it cannot be deduced
        // from a lambda.
        T result{};
        cluster_.With(1, [&] { result = fn(*View()); });
        return result;
    }

    // A record that left its sender `travel` seconds ago.
    void Receive(WireArray values, double travel = 0) {
        // The array was taken by value, so moving from it here leaves a caller's table entry
        // intact.
        cluster_.With(1, [&] {
            ViewStream stream = ViewStream::ForReading(std::move(values));
            // The send time is counted back from the server time as client 1 sees it: a travel of
            // 0.1 stamps the record 0.1 s in the past, and a negative travel stamps it in the
            // future.
            CallInfo info{1, true, true, RoomClient::ServerTime() - travel, id_};
            Copy()->Get<NetworkView>()->Serialize(stream, info);
        });
    }
    void Receive(Vector3 position, Vector3 movement = Vector3(0), Vector2 angles = Vector2(0), uint8_t status = 0, double travel = 0) {
        // The values are read by place and type, so this order and the one-byte status have to
        // match what the copy's view expects.
        Receive(WireArray{position, movement, angles, status}, travel);
    }
    Vector3 CopyPosition() {
        Vector3 p{0};
        cluster_.With(1, [&] { p = Copy()->GetTransform().Position(); });
        return p;
    }
    // Sets both flags, so that exactly one of the two modes is on.
    void UseTransformMode() {
        cluster_.With(1, [&] {
            View()->isRigBody = false;
            View()->isTransform = true;
        });
    }

    ClientCluster cluster_{2};
    int id_ = 0;
    Vector3 start_{0};
};

TEST_F(CopyOfCharacter, GlidesWithinThreeMetresAndJumpsBeyondInBothModes) {
    struct Case {
        bool Transform;
        float Offset;
        float GapAfterOneUpdate;
    };
    // The offsets lie on either side of the 3 m limit. From 2 m away the first update closes 0.4 m
    // in transform mode (gap 1.6) and 0.5 m in rigid-body mode (gap 1.5); from 4 m away the copy
    // is put on the target at once.
    for (Case c : {Case{true, 2, 1.6f}, Case{true, 4, 0}, Case{false, 2, 1.5f}, Case{false, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << (c.Transform ? "transform" : "rigid body") << " mode, " << c.Offset << " m off");
        cluster_.With(1, [&] {
            View()->isRigBody = !c.Transform;
            View()->isTransform = c.Transform;
        });
        // Read anew for each case, because the case before left the copy on its own target.
        Vector3 from = CopyPosition();
        Vector3 target = from + Vector3(c.Offset, 0, 0);
        Receive(target);
        // One frame in transform mode; in rigid-body mode until the first physics step has moved the body.
        for (int frame = 0; frame < 3; ++frame) {
            cluster_.Step();
            if (c.Transform || CopyPosition() != from) break;
        }
        EXPECT_NEAR(Math::Distance(CopyPosition(), target), c.GapAfterOneUpdate, 1e-3);
        // The exact comparison is sound because the gap is a literal from the table. After a jump
        // nothing is left to glide, so the remaining distance is exactly 0.
        if (c.GapAfterOneUpdate == 0) {
            EXPECT_EQ(OnCopy<float>([](CharacterNetworkView& v) { return v.distance; }), 0.0f);
        }
        cluster_.Run(1);
        EXPECT_NEAR(Math::Distance(CopyPosition(), target), 0, 1e-3) << "the copy ends where the owner is";
    }
}

TEST_F(CopyOfCharacter, ExtrapolatesOverOnePointTwoTimesTheTravelTime) {
    // Moving at (2, 0, 1) for 0.1 s of travel, stretched by 1.2, puts the target (0.24, 0, 0.12)
    // beyond the sent position. The target is read without a step in between, so gliding has no
    // part in the result.
    Receive(start_, Vector3(2, 0, 1), Vector2(0), 1, 0.1);
    Vector3 expected = start_ + 0.12f * Vector3(2, 0, 1);
    EXPECT_NEAR(Math::Distance(OnCopy<Vector3>([](CharacterNetworkView& v) { return v.networkPosition; }), expected), 0, 1e-3);
}

TEST_F(CopyOfCharacter, ClampsTravelTimesThatAreNegativeOrAbsurdWithALogLine) {
    struct Case {
        double Travel;
        double Taken;
        const char* Line;
    };
    // With a movement of 1 m/s along x the target lies 1.2 times the accepted travel time ahead: 0
    // m for -5 and NaN, 1.2 m for 100 s clamped to 1 s, and 0.36 m for 0.3 s, which is accepted as
    // it is.
    for (Case c : {Case{-5, 0, "taken as 0 s"}, Case{100, CharacterNetworkView::MAX_TRAVEL_TIME, "taken as 1 s"},
                   Case{std::nan(""), 0, "taken as 0 s"}, Case{0.3, 0.3, nullptr}}) {
        SCOPED_TRACE(c.Travel);
        // An ordinary travel time ends the run of odd ones, so the first repeat of each case logs
        // again.
        Receive(start_, Vector3(0), Vector2(0), 0, 0.05);
        for (int repeat = 0; repeat < 2; ++repeat) {
            // A fresh capture for each repeat, so the second one sees only lines logged by its own
            // record.
            LogCapture log;
            Receive(start_, Vector3(1, 0, 0), Vector2(0), 1, c.Travel);
            Vector3 target = OnCopy<Vector3>([](CharacterNetworkView& v) { return v.networkPosition; });
            EXPECT_NEAR(target.x, start_.x + 1.2 * c.Taken, 1e-3);
            if (c.Line && repeat == 0)
                EXPECT_TRUE(log.Contains(c.Line)) << "a log line says the travel time was clamped";
            else
                EXPECT_FALSE(log.Contains("CharacterNetworkView")) << "once for a run of odd travel times";
        }
    }
}

TEST_F(CopyOfCharacter, DropsUpdatesWithValuesThatAreNotNumbersOrFarOutsideTheMap) {
    Vector3 good = start_ + Vector3(1, 0, 0);
    // This state differs from what the bad records carry: yaw 30 against 0, walking against idle.
    // A bad record applied even in part, such as its valid status beside an infinite pitch, would
    // therefore show in the checks below.
    Receive(good, Vector3(0), Vector2(30, 5), 1);
    cluster_.Run(0.5);
    struct Case {
        const char* Name;
        WireArray Values;
        const char* Line;
    };
    // The first seven records have the right types and are dropped for their values, with the
    // view's own log line. The last two do not fit the four expected values at all and give a
    // different line.
    Case cases[] = {
        {"NaN position", {Vector3(NaN, 0, 0), Vector3(0), Vector2(0), uint8_t{0}}, "CharacterNetworkView::Receive - dropped"},
        {"infinite movement", {good, Vector3(0, Inf, 0), Vector2(0), uint8_t{0}}, "CharacterNetworkView::Receive - dropped"},
        {"huge position", {Vector3(1e30f, 0, 0), Vector3(0), Vector2(0), uint8_t{0}}, "CharacterNetworkView::Receive - dropped"},
        {"huge movement", {good, Vector3(0, 0, -1e20f), Vector2(0), uint8_t{0}}, "CharacterNetworkView::Receive - dropped"},
        {"NaN yaw", {good, Vector3(0), Vector2(NaN, 0), uint8_t{0}}, "CharacterNetworkView::Receive - dropped"},
        {"infinite pitch", {good, Vector3(0), Vector2(0, -Inf), uint8_t{0}}, "CharacterNetworkView::Receive - dropped"},
        {"unknown status", {good, Vector3(0), Vector2(0), uint8_t{7}}, "CharacterNetworkView::Receive - dropped"},
        {"a number for the position", {int32_t{4}, Vector3(0), Vector2(0), uint8_t{0}}, "dropped a stream update"},
        {"a missing status", {good, Vector3(0), Vector2(0)}, "dropped a stream update"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LogCapture log;
        Receive(c.Values, 0.05);
        // Gives a wrongly accepted record time to move or turn the copy before the checks.
        cluster_.Run(0.3);
        EXPECT_TRUE(log.Contains(c.Line));
        EXPECT_NEAR(Math::Distance(CopyPosition(), good), 0, 1e-3) << "the copy stays where the last sound update put it";
        cluster_.With(1, [&] {
            EXPECT_EQ(View()->networkMovementStatus, CharacterNetworkView::STATUS_WALKING);
            EXPECT_TRUE(std::isfinite(View()->networkPosition.x));
            EXPECT_NEAR(Math::DeltaAngle(0, Copy()->RotationSystem->BodyTransform()->EulerAngles().y), 30, 0.01);
            EXPECT_TRUE(Copy()->MovementSystem->IsMoving());
        });
    }
}

TEST_F(CopyOfCharacter, ReplaysIdleWalkingAndRunningIntoItsMovementSystem) {
    int startMoves = 0, startRuns = 0, endMoves = 0, endRuns = 0;
    // Declared after the counters and so destroyed before them; the callbacks hold references to
    // those counters.
    Subscriptions counting;
    cluster_.With(1, [&] {
        ICharacterMovementSystem& movement = *Copy()->MovementSystem.Get();
        counting += movement.EventStartMove().Subscribe([&] { ++startMoves; });
        counting += movement.EventStartRun().Subscribe([&] { ++startRuns; });
        counting += movement.EventEndMove().Subscribe([&] { ++endMoves; });
        counting += movement.EventEndRun().Subscribe([&] { ++endRuns; });
    });
    // The four counts are running totals since the test began, not per step.
    struct Step {
        uint8_t Status;
        Vector3 Movement;
        bool Moving, Running;
        int StartMoves, EndMoves, StartRuns, EndRuns;
        Vector2 Direction;
    };
    // The second step keeps status 1 and only turns, so no callback is added. Going from 1 to 2
    // ends walking and starts running, which leaves IsMoving false. Directions come out with
    // length 1: (-2, 0, 0) becomes (-1, 0), and with the body at yaw 0 its frame matches the
    // world's.
    Step steps[] = {
        {1, Vector3(0, 0, 2.5f), true, false, 1, 0, 0, 0, Vector2(0, 1)},
        {1, Vector3(-2, 0, 0), true, false, 1, 0, 0, 0, Vector2(-1, 0)},
        {2, Vector3(0, 0, 5), false, true, 1, 1, 1, 0, Vector2(0, 1)},
        {0, Vector3(0), false, false, 1, 1, 1, 1, Vector2(0)},
        {1, Vector3(0, 0, 1), true, false, 2, 1, 1, 1, Vector2(0, 1)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.Status));
        // Sending the copy's own position leaves it no distance to glide, so only status and
        // movement are at work.
        Receive(CopyPosition(), s.Movement, Vector2(0), s.Status);
        cluster_.Run(0.1);
        cluster_.With(1, [&] {
            ICharacterMovementSystem& movement = *Copy()->MovementSystem.Get();
            EXPECT_EQ(movement.IsMoving(), s.Moving);
            EXPECT_EQ(movement.IsRunning(), s.Running);
            EXPECT_NEAR(glm::length(movement.MoveDirection() - s.Direction), 0, 1e-4) << "the movement in the body's frame";
        });
        EXPECT_EQ(startMoves, s.StartMoves);
        EXPECT_EQ(endMoves, s.EndMoves);
        EXPECT_EQ(startRuns, s.StartRuns);
        EXPECT_EQ(endRuns, s.EndRuns);
    }
}

TEST_F(CopyOfCharacter, TurnsBodyAndSpineOverAsManyFramesAsTheSerialisationRate) {
    Receive(start_, Vector3(0), Vector2(90, 20), 0);
    // Measures the whole rotation away from identity, whatever its axis; the Euler checks at the
    // end of the test settle axis and sign.
    auto angles = [&] {
        Vector2 a{0};
        cluster_.With(1, [&] {
            a.x = Math::Angle(Math::Identity(), Copy()->RotationSystem->BodyTransform()->Rotation());
            a.y = Math::Angle(Math::Identity(), Copy()->RotationSystem->SpineTransform()->LocalRotation());
        });
        return a;
    };
    cluster_.Step();
    EXPECT_NEAR(angles().x, 90.0f / 8, 0.01);
    EXPECT_NEAR(angles().y, 20.0f / 8, 0.01);
    // Six more steps make seven in all: 7 * 11.25 = 78.75 degrees, still short of 90. The eighth
    // completes the turn.
    for (int frame = 1; frame < 7; ++frame) cluster_.Step();
    EXPECT_LT(angles().x, 89.9f) << "not yet after seven frames";
    cluster_.Step();
    EXPECT_NEAR(angles().x, 90, 0.01);
    EXPECT_NEAR(angles().y, 20, 0.01);
    cluster_.With(1, [&] {
        EXPECT_NEAR(Copy()->RotationSystem->BodyTransform()->EulerAngles().y, 90, 0.01);
        EXPECT_NEAR(Copy()->RotationSystem->SpineTransform()->LocalEulerAngles().x, 20, 0.01);
    });
}

TEST_F(CopyOfCharacter, ACarriedCopyIgnoresTheStreamedPositionAndAngles) {
    UseTransformMode();
    cluster_.With(1, [&] { Copy()->IsDelivery = true; });
    // In transform mode 10 m would be an immediate jump and the 1 m that follows a glide, so both
    // ways of moving are shown to be held back.
    Receive(start_ + Vector3(10, 0, 0), Vector3(0), Vector2(90, 10), 1);
    Receive(start_ + Vector3(1, 0, 0), Vector3(0), Vector2(90, 10), 2);
    cluster_.Run(0.5);
    EXPECT_NEAR(Math::Distance(CopyPosition(), start_), 0, 1e-3);
    cluster_.With(1, [&] {
        EXPECT_NEAR(Math::Angle(Math::Identity(), Copy()->RotationSystem->BodyTransform()->Rotation()), 0, 0.01);
        EXPECT_FALSE(Copy()->MovementSystem->IsRunning());
        Copy()->IsDelivery = false;
    });
    // No further record is sent, so the copy can only reach 1 m by having kept the last streamed
    // target while it was carried.
    cluster_.Run(0.5);
    EXPECT_NEAR(Math::Distance(CopyPosition(), start_ + Vector3(1, 0, 0)), 0, 1e-2) << "set down, it follows again";
}
}  // namespace
