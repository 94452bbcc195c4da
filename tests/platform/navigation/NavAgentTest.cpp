/*
 * Walks a navigation agent through a small town whose one building blocks the straight way, and
 * checks its paths, refusals, warps and networked copies. The single-client tests start from Town,
 * which builds the scene, makes a mesh from its colliders, hands the mesh to the current NavQuery
 * and adds an agent. From there SetDestination searches a path, and stepping the client moves the
 * object along it. The two cluster tests do the same setup inside With, because the current
 * runtime and query belong to the client that With selects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NavFixture.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Templates.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMeshLibrary.h"
#include "platform/navigation/NavQuery.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "support/ClientCluster.h"
#include "support/TestClient.h"

using namespace nav_fixture;

namespace {
constexpr float INF = std::numeric_limits<float>::infinity();

// One client on the town's mesh with an agent standing at `start`.
struct Town {
    // Owns the scene, so Agent below is valid only as long as this client lives.
    TestClient Client;
    NavAgent* Agent = nullptr;

    // The order matters: the mesh is made from the colliders BuildTown has just added, and it is
    // set on the query before the agent exists. The default start lies west of the building, which
    // covers x 15 to 25 and z 15 to 25, so a walk to (37, 0, 20) has to go round it.
    explicit Town(const Vector3& start = Vector3(3, 0, 20)) {
        BuildTown(Client.GetScene());
        NavQuery::Current().SetMesh(NavMeshBuilder::Build(TownGeometry(Client.GetScene()), NavMeshSettings()));
        SceneObject* walker = Client.GetScene().CreateObject("Walker");
        walker->GetTransform().SetPosition(start);
        Agent = walker->Add<NavAgent>();
    }
    Vector3 Position() const { return Agent->GetTransform().Position(); }
};

// The mesh for the town, shared through the library (filed under `folder`).
std::shared_ptr<const NavMesh> TownMesh(Scene& scene, const std::filesystem::path& folder) {
    // Going through the library instead of the builder lets two clients with equal geometry and
    // settings end up with the same mesh object.
    return NavMeshLibrary::Obtain(TownGeometry(scene), NavMeshSettings(), folder);
}
}  // namespace

TEST(NavAgent, WalksAroundTheBuildingAndStopsAtItsStoppingDistance) {
    Town town;
    NavAgent& agent = *town.Agent;
    agent.SetSpeed(4);
    agent.SetStoppingDistance(1);
    ASSERT_TRUE(agent.SetDestination(Vector3(37, 0, 20)));
    EXPECT_EQ(agent.PathStatus(), NavPathStatus::Complete);
    float first = agent.RemainingDistance();
    // The straight line from x 3 to x 37 is 34 m; a detour has to add at least another metre.
    EXPECT_GT(first, 34 + 1) << "the way goes round the building";
    float fastest = 0;
    bool crossed = false;
    // Allows at most 20 seconds of 1/60 s steps. Comparing the velocity with itself is false for
    // NaN, so a broken velocity ends the loop at once.
    for (int i = 0; i < 60 * 20 && agent.Velocity() == agent.Velocity(); ++i) {
        Vector3 before = town.Position();
        town.Client.Step();
        // Checks the stretch walked in this one step, so cutting a corner between two frames is
        // noticed as well.
        crossed |= CrossesBuilding(before, town.Position(), 0);
        // Height changes are left out: the speed limit is compared with the speed over the ground.
        fastest = std::max(fastest, glm::length(Vector3(agent.Velocity().x, 0, agent.Velocity().z)));
        // An agent that has not yet set off also has no velocity, so standing still counts as
        // arrival only after the first second.
        if (i > 60 && glm::length(agent.Velocity()) < 1e-4f) break;
    }
    EXPECT_FALSE(crossed);
    EXPECT_LE(fastest, 4.01f);
    EXPECT_GT(fastest, 3.5f);
    EXPECT_NEAR(Math::Distance(town.Position(), Vector3(37, 0, 20)), 1, 0.15f);
    EXPECT_NEAR(agent.RemainingDistance(), 1, 0.15f);
    EXPECT_LT(glm::length(agent.Velocity()), 1e-3f);
    // Walking turned the object toward its way: it faces roughly the destination at the end.
    EXPECT_GT(glm::dot(agent.GetTransform().Forward(), Vector3(1, 0, 0)), 0.5f);
}

TEST(NavAgent, RefusesDestinationsOffTheMeshOrNotFinite) {
    Town town;
    NavAgent& agent = *town.Agent;
    ASSERT_TRUE(agent.SetDestination(Vector3(10, 0, 5)));
    // Read back from the agent instead of reusing (10, 0, 5), because the stored destination is
    // the point projected onto the mesh and is compared exactly below.
    Vector3 kept = agent.Destination();
    struct Case {
        const char* Name;
        Vector3 Target;
        // Sensible points that merely have no mesh nearby are refused silently; values that are
        // not finite or lie far outside the world are refused with a log line.
        bool Logged;
    } cases[] = {
        {"beyond the ground", {80, 0, 80}, false},
        {"high above it", {10, 40, 10}, false},
        {"not a number", {NAN, 0, 10}, true},
        {"infinite", {10, 0, INF}, true},
        {"minus infinity", {-INF, 0, 0}, true},
        {"beyond the world", {1e30f, 0, 10}, true},
        {"far below the world", {10, -2e5f, 10}, true},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so a message logged by an earlier case cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_FALSE(agent.SetDestination(c.Target)) << c.Name;
        EXPECT_EQ(agent.Destination(), kept) << c.Name << ": the old destination stays";
        EXPECT_EQ(log.Contains("NavAgent::SetDestination"), c.Logged) << c.Name;
    }
    // A point a little off the mesh is projected onto it.
    ASSERT_TRUE(agent.SetDestination(Vector3(30, 1.5f, 30)));
    EXPECT_NEAR(agent.Destination().y, 0, 0.3f);
}

TEST(NavAgent, RefusesSpeedsAndDistancesThatAreNotFiniteOrNegative) {
    Town town;
    NavAgent& agent = *town.Agent;
    // Pairs a setter with its getter so that one loop covers the five properties. Name is also the
    // text looked for in the log after "NavAgent::".
    struct Setter {
        const char* Name;
        bool (NavAgent::*Set)(float);
        float (NavAgent::*Get)() const;
    } setters[] = {
        {"SetSpeed", &NavAgent::SetSpeed, &NavAgent::Speed},
        {"SetAngularSpeed", &NavAgent::SetAngularSpeed, &NavAgent::AngularSpeed},
        {"SetAcceleration", &NavAgent::SetAcceleration, &NavAgent::Acceleration},
        {"SetStoppingDistance", &NavAgent::SetStoppingDistance, &NavAgent::StoppingDistance},
        {"SetRetargetDistance", &NavAgent::SetRetargetDistance, &NavAgent::RetargetDistance},
    };
    for (const auto& s : setters) {
        // Stores a known good value first; after a refusal the getter must still return exactly
        // this 2.5.
        ASSERT_TRUE((agent.*s.Set)(2.5f)) << s.Name;
        for (float bad : {NAN, INF, -INF, -1.0f}) {
            LogCapture log;
            EXPECT_FALSE((agent.*s.Set)(bad)) << s.Name << " " << bad;
            EXPECT_EQ((agent.*s.Get)(), 2.5f) << s.Name;
            EXPECT_TRUE(log.Contains(std::string("NavAgent::") + s.Name)) << s.Name;
        }
    }
    LogCapture log;
    // One bad component is enough to refuse the whole extent: NaN, zero, or a height of a million
    // metres.
    EXPECT_FALSE(agent.SetSearchExtent(Vector3(1, NAN, 1)));
    EXPECT_FALSE(agent.SetSearchExtent(Vector3(1, 0, 1)));
    EXPECT_FALSE(agent.SetSearchExtent(Vector3(1, 1e6f, 1)));
    EXPECT_FALSE(agent.Warp(Vector3(NAN)));
    EXPECT_FALSE(agent.Warp(Vector3(0, 0, -1e30f)));
    EXPECT_TRUE(log.Contains("NavAgent::Warp"));
}

TEST(NavAgent, SmallMovesOfTheDestinationDoNotSearchThePathAgain) {
    Town town;
    NavAgent& agent = *town.Agent;
    ASSERT_TRUE(agent.SetDestination(Vector3(37, 0, 20)));
    EXPECT_EQ(agent.PathSearches(), 1);
    // A target re-aimed 50 times a second, drifting 5 cm each time.
    for (int i = 0; i < 50; ++i) {
        // The frames last 0.02 s to match the 50 re-aims a second. The target ends at z 22.45, so
        // the moves add up to 2.45 m although a single one is only 5 cm.
        ASSERT_TRUE(agent.SetDestination(Vector3(37, 0, 20 + 0.05f * static_cast<float>(i))));
        town.Client.GetRuntime().Frame(0.02);
    }
    // Still the one search from the start: the existing path was adjusted to the moved target.
    EXPECT_EQ(agent.PathSearches(), 1);
    EXPECT_NEAR(agent.Destination().z, 20 + 0.05f * 49, 1e-3f);
    // The moved corridor still leads to the moved target.
    for (int i = 0; i < 60 * 20 && agent.RemainingDistance() > 0.05f; ++i) town.Client.Step();
    EXPECT_NEAR(Math::Distance(town.Position(), agent.Destination()), 0, 0.1f);
    // A jump past the retarget distance searches again.
    ASSERT_TRUE(agent.SetDestination(Vector3(3, 0, 3)));
    EXPECT_EQ(agent.PathSearches(), 2);
    // A small move that the building blocks (end moved across it) searches again too.
    ASSERT_TRUE(agent.SetDestination(Vector3(20, 0, 14)));
    int searches = agent.PathSearches();
    // The coming move is 12 m, below this 20 m limit, so distance alone would not cause a new
    // search; only the building in between does.
    ASSERT_TRUE(agent.SetRetargetDistance(20));
    ASSERT_TRUE(agent.SetDestination(Vector3(20, 0, 26)));
    EXPECT_EQ(agent.PathSearches(), searches + 1);
}

TEST(NavAgent, SwitchedOffKeepsItsPositionAndStartsFromItWhenOn) {
    Town town;
    NavAgent& agent = *town.Agent;
    ASSERT_TRUE(agent.SetDestination(Vector3(37, 0, 3)));
    town.Client.Run(0.5);
    Vector3 stopped = town.Position();
    // Makes sure the agent had really set off, otherwise the check that it stands still would
    // prove nothing.
    EXPECT_GT(Math::Distance(stopped, Vector3(3, 0, 20)), 0.5f);
    agent.SetEnabled(false);
    town.Client.Run(1);
    // Exact equality: a switched-off agent must not touch the transform at all, not even to settle
    // it on the mesh.
    EXPECT_EQ(town.Position(), stopped);
    EXPECT_EQ(agent.Velocity(), Vector3(0));
    EXPECT_FALSE(agent.HasPath());
    EXPECT_FALSE(agent.SetDestination(Vector3(37, 0, 3)));
    // Moved by hand while off, it starts from where it was put.
    agent.GetTransform().SetPosition(Vector3(30, 0, 5));
    agent.SetEnabled(true);
    ASSERT_TRUE(agent.SetDestination(Vector3(37, 0, 3)));
    // The way from (30, 0, 5) to (37, 0, 3) is open ground, about 7.3 m. A path still starting
    // where the agent was stopped would give another length.
    EXPECT_NEAR(agent.RemainingDistance(), Math::Distance(Vector3(30, 0, 5), Vector3(37, 0, 3)), 0.2f);
}

TEST(NavAgent, WarpsToTheNearestPolygonOfAPointOffTheMesh) {
    Town town;
    NavAgent& agent = *town.Agent;
    // Gives the agent a path, so the first warp below has something to drop.
    ASSERT_TRUE(agent.SetDestination(Vector3(37, 0, 20)));
    struct Case {
        const char* Name;
        Vector3 Point;
        Vector3 Expected;
        float Tolerance;
    } cases[] = {
        {"on the mesh", {10, 0, 10}, {10, 0, 10}, 0.05f},
        {"beside the ground", {-10, 0, 10}, {0.6f, 0, 10}, 0.4f},
        {"far below it", {30, -30, 30}, {30, 0, 30}, 0.05f},
        {"far above it: the roof is nearer", {21, 60, 21}, {21, 6, 21}, 0.05f},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(agent.Warp(c.Point)) << c.Name;
        Vector3 at = town.Position();
        // Compares only the offset over the ground; the height has its own, wider tolerance.
        EXPECT_NEAR(glm::length(Vector3(at.x - c.Expected.x, 0, at.z - c.Expected.z)), 0, c.Tolerance) << c.Name;
        // The mesh lies within a cell or two above the surface it covers.
        EXPECT_NEAR(at.y, c.Expected.y, 0.4f) << c.Name;
        EXPECT_TRUE(agent.IsOnMesh()) << c.Name;
        EXPECT_FALSE(agent.HasPath()) << c.Name;
        Vector3 there = town.Position();
        town.Client.Step(5);
        EXPECT_EQ(town.Position(), there) << c.Name << ": it stays where it was warped";
    }
}

TEST(NavAgent, OnACopyItFollowsTheTransformAndDrivesNothing) {
    ClientCluster cluster(2);
    ASSERT_TRUE(cluster.ConnectAll());
    ASSERT_TRUE(cluster.JoinAll("nav"));
    TempFolder cache;
    // Nothing in this template sends the position, so the second client's copy moves only when the
    // test moves it.
    Templates::Register("NavWalker", [](SceneObject& root) {
        root.Add<NetworkView>();
        root.Add<NavAgent>();
    });
    for (int i = 0; i < 2; ++i)
        cluster.With(i, [&] {
            Scene& scene = Runtime::Current().ActiveScene();
            BuildTown(scene);
            NavQuery::Current().SetMesh(TownMesh(scene, cache.Path()));
        });
    int viewId = 0;
    cluster.With(0, [&] {
        SceneObject* walker = RoomClient::Instantiate("NavWalker", Vector3(3, 0, 20), Math::Identity());
        // The view id is the same on both clients and is what ties the copy to the owner's object.
        viewId = walker->Get<NetworkView>()->ViewId();
        ASSERT_TRUE(walker->Get<NavAgent>()->SetDestination(Vector3(37, 0, 20)));
    });
    NavAgent* copy = nullptr;
    // The copy appears on the second client some steps after the owner creates it, so the scene is
    // searched again until a view with that id turns up.
    ASSERT_TRUE(cluster.RunUntil([&] {
        cluster.With(1, [&] {
            for (NetworkView* v : Runtime::Current().ActiveScene().FindAllByType<NetworkView>())
                if (v->ViewId() == viewId) copy = v->Get<NavAgent>();
        });
        return copy != nullptr;
    }));
    cluster.With(1, [&] {
        // Only the owner steers; on a copy both calls are refused even though the points lie on
        // the mesh.
        EXPECT_FALSE(copy->SetDestination(Vector3(37, 0, 3)));
        EXPECT_FALSE(copy->Warp(Vector3(10, 0, 10)));
    });
    // The copy stays where its transform says, and its velocity is the transform's.
    Vector3 start;
    cluster.With(1, [&] { start = copy->GetTransform().Position(); });
    cluster.Run(0.5);
    cluster.With(1, [&] {
        // The owner has been walking during this half second, yet the copy has not moved: its
        // agent does not follow a path of its own.
        EXPECT_EQ(copy->GetTransform().Position(), start);
        EXPECT_EQ(copy->Velocity(), Vector3(0));
    });
    for (int i = 0; i < 30; ++i) {
        // Thirty moves of 5 cm make the 1.5 m expected below.
        cluster.With(1, [&] { copy->GetTransform().Translate(Vector3(0, 0, 0.05f)); });
        cluster.Step();
    }
    cluster.With(1, [&] {
        EXPECT_NEAR(copy->GetTransform().Position().z, start.z + 1.5f, 1e-4f);
        // A physics step (1/50 s) sees the moves of one or two frames (1/60 s each).
        EXPECT_GE(copy->Velocity().z, 0.05f / 0.02f - 0.01f);
        EXPECT_LE(copy->Velocity().z, 0.1f / 0.02f + 0.01f);
        EXPECT_EQ(copy->Velocity().x, 0);
        EXPECT_FALSE(copy->HasPath());
    });
    // Meanwhile the owner walked.
    cluster.With(0, [&] {
        auto* owner = Runtime::Current().ActiveScene().FindByType<NavAgent>();
        EXPECT_GT(owner->GetTransform().Position().x, 3.5f);
        EXPECT_TRUE(owner->HasPath());
    });
}

TEST(NavAgent, TwoClientsWalkOnOneSharedMeshEachWithItsOwnQuery) {
    ClientCluster cluster(2);
    TempFolder cache;
    // Holding the meshes here keeps them alive for the pointer comparison.
    std::shared_ptr<const NavMesh> meshes[2];
    NavQuery* queries[2] = {};
    NavAgent* agents[2] = {};
    for (int i = 0; i < 2; ++i)
        cluster.With(i, [&] {
            Scene& scene = Runtime::Current().ActiveScene();
            BuildTown(scene);
            meshes[i] = TownMesh(scene, cache.Path());
            NavQuery::Current().SetMesh(meshes[i]);
            queries[i] = &NavQuery::Current();
            SceneObject* walker = scene.CreateObject("Walker");
            // The walkers start at opposite ends and swap sides, each in its own client's scene.
            walker->GetTransform().SetPosition(i == 0 ? Vector3(3, 0, 20) : Vector3(37, 0, 20));
            agents[i] = walker->Add<NavAgent>();
            ASSERT_TRUE(agents[i]->SetDestination(i == 0 ? Vector3(37, 0, 20) : Vector3(3, 0, 20)));
        });
    ASSERT_NE(meshes[0], nullptr);
    // Compares the pointers, not the contents: the second client must get the very object the
    // first one built.
    EXPECT_EQ(meshes[0], meshes[1]) << "one mesh in the process";
    EXPECT_NE(queries[0], queries[1]) << "a query per client";
    EXPECT_NE(&queries[0]->Detour(), &queries[1]->Detour());
    // Interleaved searches on the two queries answer as each alone would.
    std::vector<Vector3> alone, first, second;
    // The reference answer, taken before the other client searches. The same search is then
    // repeated before and after a search on client 1, and the corners must match exactly.
    cluster.With(0, [&] { NavQuery::Current().FindPath({3, 0, 3}, {37, 0, 37}, alone); });
    cluster.With(0, [&] { NavQuery::Current().FindPath({3, 0, 3}, {37, 0, 37}, first); });
    cluster.With(1, [&] {
        std::vector<Vector3> other;
        NavQuery::Current().FindPath({37, 0, 3}, {3, 0, 37}, other);
    });
    cluster.With(0, [&] { NavQuery::Current().FindPath({3, 0, 3}, {37, 0, 37}, second); });
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
    cluster.Run(20);
    cluster.With(0, [&] { EXPECT_NEAR(agents[0]->GetTransform().Position().x, 37, 0.1f); });
    cluster.With(1, [&] { EXPECT_NEAR(agents[1]->GetTransform().Position().x, 3, 0.1f); });
}
