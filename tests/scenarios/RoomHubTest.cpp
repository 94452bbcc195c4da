#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "platform/engine/Runtime.h"
#include "platform/rooms/InProcessRoomHub.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "support/ClientCluster.h"
#include "support/RoomProbe.h"
#include "support/TestClient.h"

// The in-process hub's own promises: latency and jitter in simulated time
// never reorder one sender's messages, and clients may run on threads.
namespace {
int Spawn(ClientCluster& cluster, int i) {
    int id = 0;
    cluster.With(i, [&] { id = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<NetworkView>()->ViewId(); });
    return id;
}
}  // namespace

TEST(RoomHub, JitterDelaysButNeverReordersOneSendersMessages) {
    RoomProbe::RegisterContent();
    ClientCluster::Options options;
    options.Latency = 0.03;
    options.Jitter = 0.05;
    ClientCluster cluster(2, options);
    ASSERT_TRUE(cluster.ConnectAll());
    ASSERT_TRUE(cluster.JoinAll("arena"));
    int a = Spawn(cluster, 0);
    int b = Spawn(cluster, 0);
    const int CALLS = 90;
    for (int n = 0; n < CALLS; ++n) {
        cluster.With(0, [&] { RoomClient::FindView(n % 2 ? a : b)->Call(RoomProbe::SEQ_CALL, ToOthers, n); });
        cluster.Step();
    }
    ASSERT_TRUE(cluster.RunUntil([&] {
        size_t n = 0;
        cluster.With(1, [&] { n = RoomProbe::Journal->size(); });
        return n == CALLS;
    }));
    cluster.With(1, [&] {
        for (int n = 0; n < CALLS; ++n)
            EXPECT_EQ((*RoomProbe::Journal)[n], std::to_string(n % 2 ? a : b) + ":Seq:" + std::to_string(n));
        EXPECT_GE(RoomClient::Ping(), 60) << "two legs of latency at least";
        EXPECT_LE(RoomClient::Ping(), 170);
    });
}

TEST(RoomHub, ClientsOnTheirOwnThreadsLoseNothing) {
    RoomProbe::RegisterContent();
    const int CLIENTS = 4;
    const int FRAMES = 200;
    ClientCluster cluster(CLIENTS);
    ASSERT_TRUE(cluster.ConnectAll());
    ASSERT_TRUE(cluster.JoinAll("arena"));
    std::vector<int> ids;
    for (int i = 0; i < CLIENTS; ++i) ids.push_back(Spawn(cluster, i));
    cluster.Run(0.3);

    std::atomic<int> running{CLIENTS};
    std::vector<std::thread> threads;
    for (int i = 0; i < CLIENTS; ++i)
        threads.emplace_back([&, i] {
            cluster.With(i, [&] {
                for (int f = 0; f < FRAMES; ++f) {
                    RoomClient::FindView(ids[i])->Call(RoomProbe::SEQ_CALL, ToOthers, f);
                    Runtime::Current().Step();
                    std::this_thread::yield();
                }
            });
            --running;
        });
    while (running.load() > 0) {
        cluster.RoomHub()->Advance(ClientCluster::FRAME_TIME);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (auto& t : threads) t.join();
    ASSERT_TRUE(cluster.RunUntil([&] { return cluster.All([&] { return RoomProbe::Journal->size() == size_t{(CLIENTS - 1) * FRAMES}; }); }));
    for (int i = 0; i < CLIENTS; ++i)
        cluster.With(i, [&] {
            for (int j = 0; j < CLIENTS; ++j) {
                if (j == i) continue;
                auto& calls = RoomClient::FindView(ids[j])->Get<RoomProbe>()->Calls;
                ASSERT_EQ(calls.size(), size_t{FRAMES});
                for (int f = 0; f < FRAMES; ++f) EXPECT_EQ(calls[f].Number, f);
            }
        });
}

TEST(RoomHub, TheSameSeedDeliversAtTheSameFrames) {
    RoomProbe::RegisterContent();
    auto run = [] {
        ClientCluster::Options options;
        options.Seed = 5;
        options.Latency = 0.02;
        options.Jitter = 0.08;
        ClientCluster cluster(3, options);
        EXPECT_TRUE(cluster.ConnectAll());
        EXPECT_TRUE(cluster.JoinAll("arena"));
        int id = Spawn(cluster, 0);
        std::vector<int64_t> frames;
        for (int n = 0; n < 40; ++n) {
            cluster.With(0, [&] { RoomClient::FindView(id)->Call(RoomProbe::SEQ_CALL, ToOthers, n); });
            cluster.Step();
            cluster.With(2, [&] {
                while (frames.size() < RoomProbe::Journal->size()) frames.push_back(Runtime::Current().FrameCount());
            });
        }
        return frames;
    };
    auto first = run();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(run(), first);
}

TEST(RoomHub, AClientThatHostsTheHubItselfAdvancesItWithItsFrames) {
    TestClient client;
    InProcessRoomHub hub;
    Subscription drive = hub.AdvanceWith(Runtime::Current());
    RoomClient::SetConnector(hub.Connector());
    ASSERT_TRUE(RoomClient::Connect());
    client.Step(3);
    EXPECT_EQ(RoomClient::State(), RoomClient::ClientState::ConnectedToMaster);
    RoomClient::CreateRoom("solo", {});
    client.Step(3);
    EXPECT_TRUE(RoomClient::IsMasterClient());
    EXPECT_NEAR(hub.Now(), 6 * TestClient::FRAME_TIME, 1e-9);
}

// With loss, duplication and reordering of unreliable traffic, unreliable events arrive
// with gaps, twice and out of order, while reliable calls still reach every client
// exactly once and in order, and every copy of a streamed object ends where its owner left it.
TEST(RoomHub, UnreliableFaultsSpareReliableCallsAndStreamsStillConverge) {
    RoomProbe::RegisterContent();
    ClientCluster::Options options;
    options.Latency = 0.03;
    options.Jitter = 0.03;
    options.Faults = {0.25, 0.25, 0.25, 0.1};
    options.Seed = 5;
    ClientCluster cluster(3, options);
    ASSERT_TRUE(cluster.ConnectAll());
    ASSERT_TRUE(cluster.JoinAll("arena"));
    int id = Spawn(cluster, 0);
    ASSERT_TRUE(cluster.RunUntil([&] { return cluster.All([&] { return RoomClient::FindView(id) != nullptr; }); }));
    const int SENT = 300;
    for (int n = 0; n < SENT; ++n) {
        cluster.With(0, [&] {
            NetworkView* view = RoomClient::FindView(id);
            view->Get<RoomProbe>()->Position = Vector3(static_cast<float>(n), 0, 0);
            view->Call(RoomProbe::SEQ_CALL, ToOthers, n);
            RoomClient::SendEvent(9, WireValue(int32_t{n}), ToOthers, false);
        });
        cluster.Step();
    }
    cluster.Run(2);
    for (int i = 1; i < 3; ++i)
        cluster.With(i, [&] {
            RoomProbe* probe = RoomClient::FindView(id)->Get<RoomProbe>();
            ASSERT_EQ(probe->Calls.size(), size_t{SENT});
            for (int n = 0; n < SENT; ++n) EXPECT_EQ(probe->Calls[n].Number, n);
            ASSERT_FALSE(probe->Samples.empty());
            EXPECT_EQ(probe->Samples.back().Position.x, static_cast<float>(SENT - 1)) << "client " << i;
            std::set<int> distinct;
            int duplicates = 0, reordered = 0, highest = -1;
            for (auto& event : probe->Events) {
                int n = event.Content.As<int32_t>();
                if (!distinct.insert(n).second) ++duplicates;
                else if (n < highest) ++reordered;
                highest = std::max(highest, n);
            }
            EXPECT_LT(distinct.size(), size_t{SENT * 9 / 10}) << "some are lost";
            EXPECT_GT(distinct.size(), size_t{SENT * 3 / 10});
            EXPECT_GT(duplicates, 0);
            EXPECT_GT(reordered, 0);
        });
}
