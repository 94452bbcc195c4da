/*
 * Drives characters along scripted paths and compares each one on its owner's client with its
 * copies on the other two. A path is a list of Leg entries; each turn of the main loop applies the
 * current leg's input on the owner, steps the cluster once, then measures position gaps and status
 * differences. After the paths end, a settling run comes before the final checks of position,
 * rotation and status. The clients' own input has to be off before the loop starts, or it would
 * compete with the script.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "character/Character.h"
#include "hud/InputManager.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/rooms/RoomClient.h"
#include "support/ClientCluster.h"

// Characters walking, running, jumping and turning while three clients
// watch through 100 ms of latency with jitter: every copy keeps within the
// snap distance of its owner, replays idle, walking and running, and ends
// where its owner ends, facing the same way.
namespace {
constexpr double LATENCY = 0.1;
constexpr double JITTER = 0.04;
// Only the bound this test checks; changing it does not change how copies move.
constexpr float SNAP_DISTANCE = 3;

// The values also index the three flags kept per pair of clients, so a new status needs a larger
// resize and a longer expected list.
enum class Status { Idle, Walking, Running };

// One stretch of a path: what the owner's input holds, and where its body faces.
struct Leg {
    double Seconds;
    Status Input;
    Vector2 Direction;
    // Heading turns the body about the up axis and Pitch turns the spine about the right axis,
    // both in degrees.
    float Heading;
    float Pitch;
    bool Jump;
};

// Running is tested first, so a character that reports both running and moving counts as running.
Status StatusOf(const ICharacterMovementSystem& m) {
    return m.IsRunning() ? Status::Running : m.IsMoving() ? Status::Walking : Status::Idle;
}

TEST(CharacterMovementScenario, CopiesFollowAWalkedPathAt100msWithJitterAndReplayIdleWalkingAndRunning) {
    ClientCluster::Options options;
    options.Latency = LATENCY;
    options.Jitter = JITTER;
    ClientCluster cluster(3, options);
    ASSERT_TRUE(cluster.StartBattle());
    // The test gives each owner's input itself, in place of its client's input mapping.
    for (int i = 0; i < 3; ++i)
        cluster.With(i, [] {
            // Eight updates a second: the 1.0 / 8 in the disagreement bound at the end stands for
            // this interval and has to change with it.
            RoomClient::SetSerializationRate(8);
            if (auto* input = Runtime::Current().ActiveScene().FindByType<InputManager>()) input->SetEnabled(false);
        });
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(cluster.CharacterOf(i));
    // Start positions are read after this second, so movement before the paths begin does not
    // count in the distance checked at the end.
    cluster.Run(1);
    std::vector<Vector3> starts;
    for (int i = 0; i < 3; ++i)
        cluster.With(i, [&] { starts.push_back(ClientCluster::Find<Character>(ids[static_cast<size_t>(i)])->GetTransform().Position()); });

    // Clients 0 and 1 move at the same time on different paths; client 2's character stands.
    std::map<int, std::vector<Leg>> paths = {
        {0,
         {{2, Status::Walking, {0, 1}, 0, 0, false},
          {2, Status::Walking, {0, 1}, 90, -15, false},
          {1.5, Status::Walking, {1, 1}, 90, 10, true},
          {2, Status::Running, {0, 1}, 200, 0, false},
          {1, Status::Running, {0, 1}, 250, 0, true},
          {2, Status::Idle, {0, 0}, 250, 20, false}}},
        {1,
         {{1, Status::Idle, {0, 0}, 0, 0, false},
          {3, Status::Running, {0, 1}, 315, 0, false},
          {2, Status::Walking, {-1, 0}, 45, 5, false},
          {0.5, Status::Walking, {0, -1}, 45, 5, true},
          {4, Status::Idle, {0, 0}, 45, 5, false}}},
    };
    std::map<int, size_t> leg;
    // End of the current leg measured from the start of the loop, not its length. For client 0 it
    // goes 2, 4, 5.5, 7.5, 8.5, 10.5; client 1's path also ends at 10.5. The leg map needs no
    // setup, since a missing entry reads as 0.
    std::map<int, double> legEnds;
    for (auto& [client, path] : paths) legEnds[client] = path[0].Seconds;
    double elapsed = 0;
    float worstGap = 0;
    // (owner client, observing client) -> statuses the copy showed, and how long it disagreed with the owner.
    std::map<std::pair<int, int>, std::vector<bool>> seen;
    // Summed frame by frame over the whole path. The limit at the end works out as 5 * (0.1 + 0.04
    // + 0.125 + 0.05) = 1.575 s for a pair.
    std::map<std::pair<int, int>, double> disagreeing;
    bool anyLeft = true;
    while (anyLeft) {
        anyLeft = false;
        for (auto& [client, path] : paths) {
            // Moves on by at most one leg a frame, which is enough because the legs last much
            // longer than a frame. Adding to the previous end rather than to elapsed keeps frame
            // rounding from building up. Past the last leg the index stays at the path's size and
            // the client gets no more input.
            if (elapsed >= legEnds[client] && leg[client] < path.size()) {
                if (++leg[client] < path.size()) legEnds[client] += path[leg[client]].Seconds;
            }
            if (leg[client] >= path.size()) continue;
            anyLeft = true;
            const Leg& l = path[leg[client]];
            cluster.With(client, [&] {
                Character* c = ClientCluster::Find<Character>(ids[static_cast<size_t>(client)]);
                c->RotationSystem->BodyTransform()->SetRotation(Math::AngleAxis(l.Heading, Math::Up));
                c->RotationSystem->SpineTransform()->SetLocalRotation(Math::AngleAxis(l.Pitch, Math::Right));
                c->MovementSystem->Move(l.Input != Status::Idle, l.Direction);
                c->MovementSystem->Run(l.Input == Status::Running);
                // Jump is passed on each frame, so a leg with Jump set holds it for the leg's
                // whole length.
                c->MovementSystem->Jump(l.Jump);
            });
        }
        cluster.Step();
        elapsed += ClientCluster::FRAME_TIME;
        for (int owner = 0; owner < 3; ++owner) {
            int id = ids[static_cast<size_t>(owner)];
            // The owner's values are copied out first because each With call works on one client,
            // and the watchers are visited after it.
            Vector3 ownerPosition{0};
            Status ownerStatus = Status::Idle;
            cluster.With(owner, [&] {
                Character* c = ClientCluster::Find<Character>(id);
                ownerPosition = c->GetTransform().Position();
                ownerStatus = StatusOf(*c->MovementSystem.Get());
            });
            for (int watcher = 0; watcher < 3; ++watcher) {
                if (watcher == owner) continue;
                cluster.With(watcher, [&] {
                    Character* copy = ClientCluster::Find<Character>(id);
                    // Compares with where the owner is now, not where it was when it sent its
                    // update, so the travel delay is part of the gap.
                    worstGap = std::max(worstGap, Math::Distance(copy->GetTransform().Position(), ownerPosition));
                    Status status = StatusOf(*copy->MovementSystem.Get());
                    auto& shown = seen[{owner, watcher}];
                    // Only the first call has an effect: it adds three false flags, and later
                    // calls keep those already set.
                    shown.resize(3);
                    shown[static_cast<size_t>(status)] = true;
                    if (status != ownerStatus) disagreeing[{owner, watcher}] += ClientCluster::FRAME_TIME;
                });
            }
        }
    }
    // Gives the last updates time to arrive, well beyond the latency and jitter, before the end
    // states are compared.
    cluster.Run(1.5);

    EXPECT_LT(worstGap, SNAP_DISTANCE) << "every copy keeps within the snap distance of its owner";
    // Client 2 is left out because its character stands throughout and could not show all three
    // statuses.
    for (int owner : {0, 1})
        for (int watcher = 0; watcher < 3; ++watcher) {
            if (watcher == owner) continue;
            SCOPED_TRACE(testing::Message() << "client " << watcher << "'s copy of client " << owner << "'s character");
            std::pair<int, int> pair{owner, watcher};
            EXPECT_EQ(seen[pair], (std::vector<bool>{true, true, true})) << "idle, walking and running all replay";
            // A status change reaches a copy a travel time and a serialisation tick later; five changes on each path.
            EXPECT_LT(disagreeing[pair], 5 * (LATENCY + JITTER + 1.0 / 8 + 0.05));
        }
    for (int owner = 0; owner < 3; ++owner) {
        int id = ids[static_cast<size_t>(owner)];
        Vector3 position{0};
        float heading = 0, pitch = 0;
        cluster.With(owner, [&] {
            Character* c = ClientCluster::Find<Character>(id);
            position = c->GetTransform().Position();
            heading = c->RotationSystem->BodyTransform()->EulerAngles().y;
            pitch = c->RotationSystem->SpineTransform()->LocalEulerAngles().x;
        });
        cluster.ForEachCopy(id, [&](int client, Character& copy) {
            SCOPED_TRACE(testing::Message() << "client " << client << ", character of client " << owner);
            EXPECT_LT(Math::Distance(copy.GetTransform().Position(), position), 0.05f);
            // Angles wrap at 360, so a plain difference would fail for 359.8 against 0.1;
            // DeltaAngle takes them as 0.3 apart.
            EXPECT_NEAR(Math::DeltaAngle(copy.RotationSystem->BodyTransform()->EulerAngles().y, heading), 0, 0.5);
            EXPECT_NEAR(Math::DeltaAngle(copy.RotationSystem->SpineTransform()->LocalEulerAngles().x, pitch), 0, 0.5);
            EXPECT_EQ(StatusOf(*copy.MovementSystem.Get()), Status::Idle);
        });
    }
    for (int owner : {0, 1})
        cluster.With(owner, [&] {
            Vector3 end = ClientCluster::Find<Character>(ids[static_cast<size_t>(owner)])->GetTransform().Position();
            // Without this, characters that never left their place would still pass the gap and
            // end position checks.
            EXPECT_GT(Math::Distance(end, starts[static_cast<size_t>(owner)]), 5) << "the path took the character somewhere";
        });
}
}  // namespace
