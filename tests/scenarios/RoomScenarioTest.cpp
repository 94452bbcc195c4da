/*
 * Drives several room clients inside one process and checks what each of them ends up seeing of
 * the shared state. A test builds a cluster through the fixture, uses With to run code as one
 * chosen client, and then steps the whole cluster until a condition holds or a set time has
 * passed. Nothing moves between clients unless the cluster is stepped, so calls made in successive
 * With blocks without a step in between count as simultaneous. The fixture joins clients one at a
 * time, and the tests rely on the result: client i is actor i + 1, and client 0 is the first
 * master. The last statement runs every test once for each listed transport setup.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneLoader.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "support/ClientCluster.h"
#include "support/RoomProbe.h"

// The room service's promises, checked with several clients at once on
// each transport: every test asserts what every client sees.
namespace {
using Transport = ClientCluster::Transport;

// A transport, and for the hub the latency and jitter every test of the suite runs with.
struct Setup {
    Transport Rooms;
    double Latency;
    double Jitter;
    // Becomes the suffix of the test name, so it must be unique among the setups and contain only
    // letters and digits, as GoogleTest requires.
    const char* Name;
};

// Holds no state of its own: each test owns its cluster, and the helpers take it as an argument.
// Probe and Notes take no cluster because they read whichever client is current, so they belong
// inside a With block.
class RoomScenario : public ::testing::TestWithParam<Setup> {
protected:
    // Runs before each test, so the templates and scenes that the tests name exist before the
    // first client is built.
    void SetUp() override { RoomProbe::RegisterContent(); }

    // A negative latency takes the suite's own.
    std::unique_ptr<ClientCluster> MakeCluster(int clients, double latency = -1) {
        ClientCluster::Options options;
        options.Rooms = GetParam().Rooms;
        // Zero counts as an explicit latency; only a negative value falls back to the setup. An
        // explicit latency also turns jitter off, so a test that asks for 0.05 gets exactly 0.05
        // under LaggyHub too, and its timing bounds hold there.
        options.Latency = latency >= 0 ? latency : GetParam().Latency;
        options.Jitter = latency >= 0 ? 0 : GetParam().Jitter;
        auto cluster = std::make_unique<ClientCluster>(clients, options);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // do not compile in a function that returns one. A failed connection is therefore recorded
        // and the test carries on.
        EXPECT_TRUE(cluster->ConnectAll());
        return cluster;
    }

    // Clients [0, count) in one room; the rest stay on the master server.
    std::unique_ptr<ClientCluster> InRoom(int clients, int inRoom, const RoomOptions& options = {}, double latency = -1) {
        // Client 0 creates the room and the others follow in index order. Tests depend on this for
        // actor numbers, view ids and who is master.
        auto cluster = MakeCluster(clients, latency);
        cluster->With(0, [&] { RoomClient::CreateRoom("arena", options); });
        EXPECT_TRUE(cluster->RunUntil([&] { return InRoomNow(*cluster, 0); }));
        // One join is finished before the next begins. Starting them together would leave the
        // actor numbers to chance, and expectations such as view id 1001 or leavers {2, 1} would
        // no longer hold.
        for (int i = 1; i < inRoom; ++i) EXPECT_TRUE(cluster->Join(i, "arena"));
        // Being in the room is not enough: each member must also count all the others. Otherwise a
        // test could start while some client has yet to hear of the last joiner.
        EXPECT_TRUE(cluster->RunUntil([&] {
            for (int i = 0; i < inRoom; ++i)
                if (!InRoomNow(*cluster, i) || PlayerCount(*cluster, i) != inRoom) return false;
            return true;
        }));
        return cluster;
    }

    // The result travels out through a captured local, as in the other helpers here, since the
    // value is read inside the callback.
    static bool InRoomNow(ClientCluster& cluster, int i) {
        bool in = false;
        cluster.With(i, [&] { in = RoomClient::InRoom(); });
        return in;
    }
    static int PlayerCount(ClientCluster& cluster, int i) {
        int count = 0;
        // Reports 0 outside a room, which also keeps CurrentRoom from being dereferenced there.
        // Waiting for a positive count thus implies that the client is in the room.
        cluster.With(i, [&] { count = RoomClient::InRoom() ? RoomClient::CurrentRoom()->PlayerCount() : 0; });
        return count;
    }
    // Null both when the current client has no view with this id and when the view's object
    // carries no RoomProbe.
    static RoomProbe* Probe(int viewId) {
        NetworkView* view = RoomClient::FindView(viewId);
        return view ? view->Get<RoomProbe>() : nullptr;
    }
    // Texts of the recorded Note calls in order of arrival, with calls of other names left out. A
    // missing view gives an empty list, just like a view that received nothing, so a test that
    // cares about the difference checks the view separately.
    static std::vector<std::string> Notes(int viewId) {
        std::vector<std::string> notes;
        if (RoomProbe* probe = Probe(viewId))
            for (auto& call : probe->Calls)
                if (call.Name == "Note") notes.push_back(call.Text);
        return notes;
    }
    // Spawns as client i and returns the new view id, or 0 if no object was made. The first object
    // spawned by client 0 gets 1001. The Falcon and 3 pair is the instantiation data that a later
    // joiner is expected to receive unchanged.
    static int SpawnProbe(ClientCluster& cluster, int i, const char* templateName = "RoomProbe") {
        int id = 0;
        cluster.With(i, [&] {
            SceneObject* object = RoomClient::Instantiate(templateName, Vector3(1, 0, 2), Math::Identity(), 0,
                                                          WireArray{std::string("Falcon"), int32_t{3}});
            id = object ? object->Get<NetworkView>()->ViewId() : 0;
        });
        return id;
    }
    static void Note(ClientCluster& cluster, int i, int viewId, const std::string& text, Recipients to, Keep keep = Keep::No) {
        // The view must already exist on the sending client, as the lookup is dereferenced
        // unchecked. The receivers need not have it yet.
        cluster.With(i, [&] { RoomClient::FindView(viewId)->Call(RoomProbe::NOTE_CALL, to, keep, text); });
    }
    static bool Sees(ClientCluster& cluster, int i, int viewId) {
        bool found = false;
        cluster.With(i, [&] { found = RoomClient::FindView(viewId) != nullptr; });
        return found;
    }
};

TEST_P(RoomScenario, BufferedCallsAndInstantiationsReachAJoinerInOrderBeforeLiveTraffic) {
    auto cluster = InRoom(3, 2);
    int id = SpawnProbe(*cluster, 0);
    // Actor 1's first object. The id is pinned here because the rest of the test addresses the
    // object by it on the other clients.
    ASSERT_EQ(id, 1001);
    Note(*cluster, 0, id, "first", ToOthers, Keep::ForLateJoiners);
    Note(*cluster, 0, id, "unbuffered", ToOthers);
    Note(*cluster, 0, id, "second", ToAll, Keep::ForLateJoiners);
    // Client 1 must hold all three notes before the joiner arrives; what client 2 gets of them
    // afterwards can then only come from the replay.
    ASSERT_TRUE(cluster->RunUntil([&] {
        std::vector<std::string> seen;
        cluster->With(1, [&] { seen = Notes(id); });
        return seen.size() == 3;
    }));

    cluster->With(2, [] { RoomClient::JoinRoom("arena"); });
    bool sent = false;
    ASSERT_TRUE(cluster->RunUntil([&] {
        // The live call goes out the moment the joiner is announced, so it races the replay.
        if (!sent && PlayerCount(*cluster, 0) == 3) {
            Note(*cluster, 0, id, "live", ToOthers);
            sent = true;
        }
        std::vector<std::string> seen;
        cluster->With(2, [&] { seen = Notes(id); });
        // At least three rather than exactly three, so a surplus note ends the wait and is caught
        // by the exact comparison below instead of by running out of time.
        return seen.size() >= 3;
    }));
    // Leaves time for a stray duplicate or a late note to show up before the lists are compared.
    cluster->Run(0.2);
    using Notes_ = std::vector<std::string>;
    // Indexed by client. The sender sees only the ToAll note, since ToOthers skips it. Client 1
    // was there for all four. Client 2 gets the two kept notes in their order, then the live one,
    // and never the unbuffered one.
    std::vector<Notes_> expected = {{"second"}, {"first", "unbuffered", "second", "live"}, {"first", "second", "live"}};
    for (int i = 0; i < 3; ++i)
        cluster->With(i, [&] {
            EXPECT_EQ(Notes(id), expected[i]) << "client " << i;
            RoomProbe* probe = Probe(id);
            ASSERT_NE(probe, nullptr);
            EXPECT_EQ(probe->View()->InstantiationData(), (WireArray{std::string("Falcon"), int32_t{3}}));
            EXPECT_EQ(probe->View()->OwnerActor(), 1);
            EXPECT_EQ(probe->View()->IsMine(), i == 0);
        });
}

TEST_P(RoomScenario, CallsFromOneSenderArriveInTheOrderSentAcrossViews) {
    auto cluster = InRoom(3, 3);
    int a = SpawnProbe(*cluster, 1);
    int b = SpawnProbe(*cluster, 1, "RoomProbePair");
    // The pair template holds a second view on a child, which takes the id right after its
    // parent's.
    int child = b + 1;
    cluster->With(1, [&] {
        for (int n = 0; n < 30; ++n) {
            // Rotates through the three views: n = 0 goes to a, 1 to b, 2 to the child, 3 to a
            // again. Consecutive calls thus never share a view, and order kept only within each
            // view would not be enough to pass.
            int target = n % 3 == 0 ? a : (n % 3 == 1 ? b : child);
            RoomClient::FindView(target)->Call(RoomProbe::SEQ_CALL, ToOthers, n);
        }
    });
    ASSERT_TRUE(cluster->RunUntil([&] {
        // Actor 2 is client 1, the sender; ToOthers gives it nothing, so it is excused. The
        // journal gathers calls across all of a client's views, which is what makes the order
        // between views visible.
        return cluster->All([] { return RoomClient::LocalActor() == 2 || RoomProbe::Journal->size() == 30; });
    }));
    for (int i : {0, 2})
        cluster->With(i, [&] {
            for (int n = 0; n < 30; ++n) {
                int target = n % 3 == 0 ? a : (n % 3 == 1 ? b : child);
                // Each entry reads view id, call name and argument. With b = 2002, for example,
                // the second entry would be 2002:Seq:1.
                EXPECT_EQ((*RoomProbe::Journal)[n], std::to_string(target) + ":Seq:" + std::to_string(n)) << "client " << i;
            }
        });
}

TEST_P(RoomScenario, ACallForAViewNotYetCreatedWaitsForItsSceneAndIsDroppedAfterTheTimeout) {
    auto cluster = InRoom(2, 2);
    // Created before the calls go out, so the message about the dropped call cannot be missed.
    LogCapture log;
    cluster->With(0, [] {
        SceneLoader::LoadSceneNow("RoomsMatch");
        // A scene view that only client 0's scene has.
        SceneObject* extra = Runtime::Current().ActiveScene().CreateObject("Extra");
        extra->Add<NetworkView>()->SetViewId(150);
        extra->Add<RoomProbe>();
    });
    // Must be set before the calls arrive. The timeout has to outlast the half second below and
    // still expire within the final wait.
    cluster->With(1, [] { RoomClient::SetHoldTimeout(1.0); });
    Note(*cluster, 0, RoomProbe::MATCH_SCENE_VIEW_ID, "held", ToOthers);
    Note(*cluster, 0, 150, "never", ToOthers);
    // Half of the hold timeout: long enough for both calls to reach client 1 with no view to
    // receive them, short enough that the first is still held when the scene loads.
    cluster->Run(0.5);
    cluster->With(1, [] { SceneLoader::LoadSceneNow("RoomsMatch"); });
    ASSERT_TRUE(cluster->RunUntil([&] {
        std::vector<std::string> seen;
        cluster->With(1, [&] { seen = Notes(RoomProbe::MATCH_SCENE_VIEW_ID); });
        return seen == std::vector<std::string>{"held"};
    }));
    // View 150 never appears on client 1, so its call must be given up after the timeout. The log
    // line has to name both the view and the sender.
    ASSERT_TRUE(cluster->RunUntil([&] { return log.Contains("for view 150 from actor 1: no such view"); }, 3));
}

TEST_P(RoomScenario, TheLowestRemainingActorBecomesMaster) {
    auto cluster = InRoom(4, 4);
    // Zero means that no switch was reported, as actor numbers start at 1.
    std::vector<int> switched(4, 0);
    std::vector<std::vector<int>> leavers(4);
    std::vector<Subscription> subscriptions;
    for (int i = 0; i < 4; ++i)
        cluster->With(i, [&] {
            // The handler writes into the vectors above by reference, but i is captured by value
            // because the loop variable is gone by the time the event fires. The subscriptions are
            // declared after those vectors and so are destroyed before them.
            subscriptions.push_back(RoomClient::EventMasterSwitched->Subscribe([&, i](const RoomPlayer& p) { switched[i] = p.ActorNumber; }));
            subscriptions.push_back(RoomClient::EventPlayerLeft->Subscribe([&, i](const RoomPlayer& p) { leavers[i].push_back(p.ActorNumber); }));
        });
    cluster->With(1, [] { RoomClient::LeaveRoom(); });  // not the master: nothing switches
    // Separates the two departures, so that the expected order of leavers is fixed.
    cluster->Run(0.2);
    cluster->With(0, [] { RoomClient::LeaveRoom(); });
    // Actors 1 and 2 are gone, which leaves 3 and 4. Both remaining clients must name actor 3,
    // which is client 2.
    ASSERT_TRUE(cluster->RunUntil([&] { return switched[2] == 3 && switched[3] == 3; }));
    for (int i : {2, 3})
        cluster->With(i, [&] {
            EXPECT_EQ(RoomClient::MasterClient()->ActorNumber, 3);
            EXPECT_EQ(RoomClient::IsMasterClient(), i == 2);
        });
    // Client 0 was still in the room when client 1 left, so a zero here also shows that the first
    // departure caused no switch. Neither client is told of the switch that followed its own
    // leaving.
    EXPECT_EQ(switched[0], 0);
    EXPECT_EQ(switched[1], 0);
    EXPECT_EQ(leavers[2], (std::vector<int>{2, 1}));
    EXPECT_EQ(leavers[3], (std::vector<int>{2, 1}));
}

TEST_P(RoomScenario, CleanupDecidesWhetherALeaversObjectsAndBufferedCallsStay) {
    for (bool cleanup : {true, false}) {
        SCOPED_TRACE(cleanup ? "cleanup on" : "cleanup off");
        RoomOptions options;
        options.RemoveLeaversObjects = cleanup;
        // Three clients are in the room and client 3 stays out, to serve as the late joiner who
        // sees only what the server kept.
        auto cluster = InRoom(4, 3, options);
        int id = SpawnProbe(*cluster, 1);
        Note(*cluster, 1, id, "buffered", ToOthers, Keep::ForLateJoiners);
        // The object must have reached the others before its owner leaves; otherwise its absence
        // under cleanup would prove nothing.
        ASSERT_TRUE(cluster->RunUntil([&] { return Sees(*cluster, 0, id) && Sees(*cluster, 2, id); }));
        cluster->With(1, [] { RoomClient::LeaveRoom(); });
        cluster->Run(0.3);
        cluster->With(3, [] { RoomClient::JoinRoom("arena"); });
        ASSERT_TRUE(cluster->RunUntil([&] { return InRoomNow(*cluster, 3); }));
        cluster->Run(0.3);
        // Clients 0 and 2 show what happens to live copies, and client 3 shows what happens to the
        // server's kept copy. All three must agree.
        for (int i : {0, 2, 3}) {
            EXPECT_EQ(Sees(*cluster, i, id), !cleanup) << "client " << i;
            // With cleanup on there is no view left to look up, and the lines below would
            // dereference null.
            if (cleanup) continue;
            cluster->With(i, [&] {
                NetworkView* view = RoomClient::FindView(id);
                EXPECT_EQ(view->ControllerActor(), 1 == RoomClient::MasterActor() ? 1 : RoomClient::MasterActor());
                EXPECT_EQ(view->IsMine(), RoomClient::IsMasterClient()) << "the master controls a leaver's objects";
            });
        }
        // Only the late joiner is asked, because the others may have received the note live, while
        // it can have it only from the replay, after the sender has gone.
        if (!cleanup) cluster->With(3, [&] { EXPECT_EQ(Notes(id), std::vector<std::string>{"buffered"}); });
    }
}

TEST_P(RoomScenario, ARoomObjectSurvivesAChangeOfMaster) {
    auto cluster = InRoom(3, 3);
    cluster->With(0, [] { RoomClient::InstantiateRoomObject("RoomProbe", Vector3(5, 0, 5), Math::Identity(), 0, WireArray{int32_t{12}}); });
    // Room objects draw their ids from a range of their own, so the first one can be looked up by
    // the range's lowest id without being told it.
    ASSERT_TRUE(cluster->RunUntil([&] { return cluster->All([] { return RoomClient::FindView(ROOM_OBJECT_VIEW_ID_MIN) != nullptr; }); }));
    cluster->With(0, [] { RoomClient::LeaveRoom(); });
    ASSERT_TRUE(cluster->RunUntil([&] { return PlayerCount(*cluster, 1) == 2 && PlayerCount(*cluster, 2) == 2; }));
    cluster->Run(0.2);
    for (int i : {1, 2})
        cluster->With(i, [&] {
            NetworkView* view = RoomClient::FindView(ROOM_OBJECT_VIEW_ID_MIN);
            ASSERT_NE(view, nullptr) << "client " << i;
            // Owner 0 stands for the room itself, as no player has that number. Control therefore
            // passes to the new master, client 1, without a change of owner.
            EXPECT_EQ(view->OwnerActor(), 0);
            EXPECT_EQ(view->IsMine(), i == 1);
            EXPECT_EQ(view->InstantiationData(), WireArray{int32_t{12}});
        });
    // The new master's room objects never reuse an id.
    cluster->With(1, [] { RoomClient::InstantiateRoomObject("RoomProbe", Vector3(0), Math::Identity()); });
    // The new master did not create the first object, yet it must continue after that object's id.
    // Starting again at the minimum would collide with the one still in the room.
    ASSERT_TRUE(cluster->RunUntil([&] { return Sees(*cluster, 2, ROOM_OBJECT_VIEW_ID_MIN + 1); }));
}

TEST_P(RoomScenario, ServerTimeAgreesAcrossClients) {
    // The explicit latency keeps jitter out, so the ping below can be predicted under both hub
    // setups.
    auto cluster = InRoom(3, 3, {}, GetParam().Rooms == Transport::Hub ? 0.05 : 0);
    cluster->Run(2.5);
    std::vector<double> times;
    // No frame is run between the readings, so on the hub they belong to the same moment. Over UDP
    // real time passes between them, which the wider tolerance has to absorb.
    for (int i = 0; i < 3; ++i) cluster->With(i, [&] { times.push_back(RoomClient::ServerTime()); });
    double tolerance = GetParam().Rooms == Transport::Hub ? 0.003 : 0.02;
    for (double t : times) EXPECT_NEAR(t, times[0], tolerance);
    if (GetParam().Rooms == Transport::Hub) {
        // Ping is in milliseconds and covers the way there and back: two legs of 0.05 s make 100,
        // and the margin of 20 leaves room for frame rounding.
        cluster->With(1, [] { EXPECT_NEAR(RoomClient::Ping(), 100, 20); });
    }
}

TEST_P(RoomScenario, StreamsGoOutAtTheSerialisationRateWithTheSendersTime) {
    auto cluster = InRoom(2, 2, {}, GetParam().Rooms == Transport::Hub ? 0.04 : 0);
    for (int i = 0; i < 2; ++i) cluster->With(i, [] { RoomClient::SetSerializationRate(8); });
    int id = SpawnProbe(*cluster, 0);
    ASSERT_TRUE(cluster->RunUntil([&] { return Sees(*cluster, 1, id); }));
    cluster->With(0, [&] { Probe(id)->Status = 2; });
    cluster->Run(0.3);
    // Drops what arrived while the stream was settling, so the count below covers only the
    // measured frames.
    cluster->With(1, [&] { Probe(id)->Samples.clear(); });
    for (int frame = 0; frame < 120; ++frame) {
        cluster->With(0, [&] {
            RoomProbe* probe = Probe(id);
            // The position grows by one each frame, so every update carries a distinct value and a
            // repeated or reordered one breaks the strict comparison below.
            probe->Position = Vector3(static_cast<float>(frame), 0, 0);
            probe->Status = 2;
        });
        cluster->Step();
    }
    cluster->With(1, [&] {
        auto& samples = Probe(id)->Samples;
        bool hub = GetParam().Rooms == Transport::Hub;
        // 2 s at 8 per second; over UDP an unreliable update may still be lost or late.
        EXPECT_LE(samples.size(), 18u);
        EXPECT_GE(samples.size(), hub ? 14u : 10u);
        for (size_t k = 1; k < samples.size(); ++k) {
            EXPECT_GT(samples[k].Position.x, samples[k - 1].Position.x);
            EXPECT_GT(samples[k].Info.SentServerTime, samples[k - 1].Info.SentServerTime);
        }
        for (auto& sample : samples) {
            EXPECT_EQ(sample.Info.SenderActor, 1);
            EXPECT_EQ(sample.Status, 2);
            double lag = sample.ReceivedServerTime - sample.Info.SentServerTime;
            // Over UDP each client estimates the server's clock from its own pings, so the receiver's
            // estimate may trail the sender's by a few milliseconds.
            EXPECT_GE(lag, hub ? 0.039 : -0.02);
            // The 120 frames last 2 s, so 0.04 s is 2.4 frames and rounds up to 3, or 0.05 s. Two
            // legs make about 0.1 s, within the limit.
            EXPECT_LT(lag, hub ? 0.15 : 1.0);  // two legs of 0.04 s, each rounded up to a frame
        }
    });
    cluster->With(0, [&] { EXPECT_TRUE(Probe(id)->Samples.empty()) << "the owner does not read its own stream"; });
}

TEST_P(RoomScenario, AJoinerStillInTheMenuGetsEverythingInTheMatchScene) {
    auto cluster = InRoom(3, 2);
    for (int i = 0; i < 2; ++i) cluster->With(i, [] { SceneLoader::LoadSceneNow("RoomsMatch"); });
    int id = SpawnProbe(*cluster, 1);
    Note(*cluster, 0, RoomProbe::MATCH_SCENE_VIEW_ID, "SyncTime", ToOthers, Keep::ForLateJoiners);
    Note(*cluster, 1, id, "buffered", ToOthers, Keep::ForLateJoiners);
    // Both kept calls are with the server before the newcomer joins.
    cluster->Run(0.2);
    // Everyone in the room greets a newcomer with event 19, as characters do.
    std::vector<Subscription> greeters;
    for (int i = 0; i < 2; ++i)
        cluster->With(i, [&, i] {
            greeters.push_back(RoomClient::EventPlayerEntered->Subscribe([i](const RoomPlayer& player) {
                // Sent by each of the two members straight to the newcomer, at a time when it may
                // still be changing scenes. The first value tells the greeters apart: 1000 from
                // client 0, 1001 from client 1.
                RoomClient::SendEvent(19, WireArray{int32_t{1000 + i}, 90.0f}, ToPlayer(player.ActorNumber));
            }));
        });
    Subscription loader;
    cluster->With(2, [&] {
        SceneLoader::LoadSceneNow("RoomsMenu");
        // The match scene is requested only once the room is joined, so the replay and the
        // greetings arrive while the menu may still be active. They have to wait for the new
        // scene; applied to the menu, they would find no manager view or be lost with the old
        // scene.
        loader = RoomClient::EventJoinedRoom->Subscribe([] { RoomClient::LoadLevel("RoomsMatch"); });
        RoomClient::JoinRoom("arena");
    });
    ASSERT_TRUE(cluster->RunUntil([&] {
        bool done = false;
        cluster->With(2, [&] {
            RoomProbe* manager = Probe(RoomProbe::MATCH_SCENE_VIEW_ID);
            // Complete when both greetings and a call on the spawned object have arrived. The null
            // checks come first because neither view exists until the match scene is up.
            done = manager && manager->Events.size() == 2 && Probe(id) && !Probe(id)->Calls.empty();
        });
        return done;
    }));
    cluster->With(2, [&] {
        EXPECT_EQ(Runtime::Current().ActiveScene().Name(), "RoomsMatch");
        // The exact comparison rules out a call delivered twice as well as one lost during the
        // change of scene.
        EXPECT_EQ(Notes(RoomProbe::MATCH_SCENE_VIEW_ID), std::vector<std::string>{"SyncTime"});
        EXPECT_EQ(Notes(id), std::vector<std::string>{"buffered"});
        // The object must have been created in the match scene, not in the menu.
        EXPECT_EQ(Probe(id)->GetScene().Name(), "RoomsMatch");
        for (auto& event : Probe(RoomProbe::MATCH_SCENE_VIEW_ID)->Events) EXPECT_EQ(event.Code, 19);
    });
}

TEST_P(RoomScenario, AReplayedCallKeepsItsOriginalStampAfterItsSenderLeft) {
    RoomOptions options;
    // Keeps the leaver's buffered call with the room, so that there is still something to replay
    // once its sender has gone.
    options.RemoveLeaversObjects = false;
    auto cluster = InRoom(3, 2, options);
    // Client 2 loads the scene too although it is still outside the room, so the replayed call
    // finds its view at once.
    for (int i = 0; i < 3; ++i) cluster->With(i, [] { SceneLoader::LoadSceneNow("RoomsMatch"); });
    Note(*cluster, 0, RoomProbe::MATCH_SCENE_VIEW_ID, "SyncTime", ToOthers, Keep::ForLateJoiners);
    CallInfo original;
    ASSERT_TRUE(cluster->RunUntil([&] {
        bool got = false;
        cluster->With(1, [&] {
            RoomProbe* probe = Probe(RoomProbe::MATCH_SCENE_VIEW_ID);
            if (probe && !probe->Calls.empty()) {
                // Copied from the live delivery on client 1, to serve as the reference for the
                // replayed one.
                original = probe->Calls[0].Info;
                got = true;
            }
        });
        return got;
    }));
    cluster->With(0, [] { RoomClient::LeaveRoom(); });
    // Puts a full second between sending and replay. A stamp taken at replay time would then
    // clearly differ from the original.
    cluster->Run(1.0);
    ASSERT_TRUE(cluster->Join(2, "arena"));
    ASSERT_TRUE(cluster->RunUntil([&] {
        bool got = false;
        cluster->With(2, [&] { got = Probe(RoomProbe::MATCH_SCENE_VIEW_ID) && !Probe(RoomProbe::MATCH_SCENE_VIEW_ID)->Calls.empty(); });
        return got;
    }));
    cluster->With(2, [&] {
        const CallInfo& replayed = Probe(RoomProbe::MATCH_SCENE_VIEW_ID)->Calls[0].Info;
        EXPECT_EQ(replayed.SenderActor, 1);
        // By now actor 1 has left and client 1 is master, so both flags must describe the moment
        // of sending. Working them out from the room's present state would give false.
        EXPECT_TRUE(replayed.SentByMaster);
        EXPECT_TRUE(replayed.SentByOwner);
        EXPECT_DOUBLE_EQ(replayed.SentServerTime, original.SentServerTime);
        EXPECT_LT(replayed.SentServerTime, RoomClient::ServerTime());
        EXPECT_FALSE(RoomClient::IsActorInRoom(1));
    });
}

TEST_P(RoomScenario, TwoClientsTakingOneObjectAtOnceConvergeOnTheServersOrder) {
    auto cluster = InRoom(3, 3);
    cluster->With(0, [] { RoomClient::InstantiateRoomObject("RoomProbe", Vector3(0), Math::Identity()); });
    int id = ROOM_OBJECT_VIEW_ID_MIN;
    ASSERT_TRUE(cluster->RunUntil([&] { return cluster->All([&] { return RoomClient::FindView(id) != nullptr; }); }));
    // Both requests are made before any frame runs, so neither client knows of the other's when it
    // takes the object.
    for (int i : {1, 2}) cluster->With(i, [&] { RoomClient::FindView(id)->RequestOwnership(); });
    // Each client shows itself as owner straight away: client 1 sees 2 while client 2 sees 3. This
    // disagreement is what the server's order has to settle.
    for (int i : {1, 2}) cluster->With(i, [&] { EXPECT_EQ(RoomClient::FindView(id)->OwnerActor(), i + 1) << "at once, locally"; });
    cluster->Run(0.5);
    std::vector<int> owners;
    int mine = 0;
    for (int i = 0; i < 3; ++i)
        cluster->With(i, [&] {
            owners.push_back(RoomClient::FindView(id)->OwnerActor());
            mine += RoomClient::FindView(id)->IsMine() ? 1 : 0;
        });
    // Either may win, as the order of arrival is not fixed. What matters is that all three name
    // the same owner and exactly one client regards the object as its own.
    EXPECT_TRUE(owners[0] == 2 || owners[0] == 3);
    EXPECT_EQ(owners, std::vector<int>(3, owners[0]));
    EXPECT_EQ(mine, 1);
}

TEST_P(RoomScenario, LeavingReturnsToTheMasterServer) {
    auto cluster = InRoom(2, 2);
    std::vector<std::string> order;
    Subscription left, master;
    cluster->With(1, [&] {
        // Subscribed before leaving, so neither event can slip by. The order matters to a caller
        // that starts its next join from the second event.
        left = RoomClient::EventLeftRoom->Subscribe([&] { order.push_back("left"); });
        master = RoomClient::EventConnectedToMaster->Subscribe([&] { order.push_back("master"); });
        RoomClient::LeaveRoom();
    });
    ASSERT_TRUE(cluster->RunUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"left", "master"}));
    cluster->With(1, [] {
        EXPECT_EQ(RoomClient::State(), RoomClient::ClientState::ConnectedToMaster);
        EXPECT_FALSE(RoomClient::InRoom());
    });
    ASSERT_TRUE(cluster->RunUntil([&] { return PlayerCount(*cluster, 0) == 1; }));
    // And from there a new room works.
    cluster->With(1, [] { RoomClient::JoinRoom("arena"); });
    ASSERT_TRUE(cluster->RunUntil([&] { return PlayerCount(*cluster, 0) == 2 && InRoomNow(*cluster, 1); }));
}

TEST_P(RoomScenario, JoinRandomFillsTheOldestMatchingRoomAndKeepsReservedPlaces) {
    auto cluster = MakeCluster(6);
    // Returns void so that ASSERT can be used inside; a failure there leaves only the lambda, not
    // the test. Waiting for each room before making the next fixes their ages, which the expected
    // choice depends on.
    auto create = [&](int i, const std::string& name, int type, uint8_t max, bool open, bool visible,
                      std::vector<std::string> expected = {}) {
        RoomOptions options;
        options.MaxPlayers = max;
        options.Open = open;
        options.Visible = visible;
        options.Properties = {{"rmTp", int32_t{type}}};
        // The property is both set and listed, and it is the one that the random joins below
        // filter on.
        options.ListedProperties = {"rmTp"};
        cluster->With(i, [&] { RoomClient::CreateRoom(name, options, expected); });
        ASSERT_TRUE(cluster->RunUntil([&] { return InRoomNow(*cluster, i); }));
    };
    create(0, "closed", 0, 4, false, true);
    create(1, "hidden", 0, 4, true, false);
    create(2, "older", 0, 3, true, true, {"user-9"});  // one place left after the reservation
    create(3, "newer", 0, 3, true, true);
    std::vector<std::string> joined(6);
    std::vector<std::optional<RoomError>> failed(6);
    std::vector<Subscription> subs;
    for (int i = 4; i < 6; ++i)
        cluster->With(i, [&, i] {
            // Exactly one of the two events is expected per attempt, and the wait below accepts
            // either. A wrong outcome is then reported by the comparisons rather than by a wait
            // that runs out.
            subs.push_back(RoomClient::EventJoinedRoom->Subscribe([&, i] { joined[i] = RoomClient::CurrentRoom()->Name; }));
            subs.push_back(RoomClient::EventJoinRandomFailed->Subscribe([&, i](RoomError error, const std::string&) { failed[i] = error; }));
        });
    // One client at a time: client 4 must have taken the free place in the older room before
    // client 5 asks.
    for (int i = 4; i < 6; ++i) {
        cluster->With(i, [] { RoomClient::JoinRandomRoom({{"rmTp", int32_t{0}}}, 3); });
        ASSERT_TRUE(cluster->RunUntil([&] { return !joined[i].empty() || failed[i]; }));
    }
    EXPECT_EQ(joined[4], "older");
    // The older room holds its creator, client 4 and the reservation, which makes 3 of 3, so
    // client 5 must be passed on to the newer one.
    EXPECT_EQ(joined[5], "newer") << "the older room's last place is reserved";
    // Every member of a room agrees on who is in it.
    ASSERT_TRUE(cluster->RunUntil([&] { return PlayerCount(*cluster, 2) == 2 && PlayerCount(*cluster, 3) == 2; }));
    cluster->With(4, [] {
        RoomClient::LeaveRoom();
    });
    ASSERT_TRUE(cluster->RunUntil([&] { return !InRoomNow(*cluster, 4) && PlayerCount(*cluster, 2) == 1; }));
    // Being out of the room comes before being back on the master server, where the next join has
    // to start.
    cluster->Run(0.2);
    joined[4].clear();
    // Every room here was created with type 0, so type 1 matches none of them even though client
    // 4's departure freed a place.
    cluster->With(4, [] { RoomClient::JoinRandomRoom({{"rmTp", int32_t{1}}}, 3); });
    ASSERT_TRUE(cluster->RunUntil([&] { return failed[4].has_value(); }));
    EXPECT_EQ(failed[4], RoomError::NoRoomFound);
}

TEST_P(RoomScenario, OfflineModeIsAMasterWithoutARoom) {
    RoomProbe::RegisterContent();
    ClientCluster::Options options;
    options.Rooms = GetParam().Rooms;
    // Built directly rather than through MakeCluster, which would connect the client first.
    ClientCluster cluster(1, options);
    cluster.With(0, [] {
        ASSERT_TRUE(RoomClient::SetOfflineMode(true));
        EXPECT_TRUE(RoomClient::IsMasterClient());
        EXPECT_FALSE(RoomClient::InRoom());
        SceneObject* character = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity(), 0, WireArray{std::string("solo")});
        ASSERT_NE(character, nullptr);
        NetworkView* view = character->Get<NetworkView>();
        // The same id that the first actor's first object gets online, so code that relies on view
        // ids behaves alike in both modes.
        EXPECT_EQ(view->ViewId(), 1001);
        EXPECT_TRUE(view->IsMine());
        SceneObject* car = RoomClient::InstantiateRoomObject("RoomProbe", Vector3(0), Math::Identity());
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->Get<NetworkView>()->ViewId(), ROOM_OBJECT_VIEW_ID_MIN);
        // In a room, ToAll would bring the call back to its sender; offline not even the local
        // copy receives it.
        view->Call(RoomProbe::NOTE_CALL, ToAll, std::string("nowhere"));
        EXPECT_TRUE(character->Get<RoomProbe>()->Calls.empty()) << "calls go nowhere offline";
        EXPECT_FALSE(RoomClient::Connect()) << "offline until switched back";
    });
    cluster.Run(0.5);
    // Still disconnected after half a second of frames, so the refused Connect did not start
    // anything in the background.
    cluster.With(0, [] { EXPECT_EQ(RoomClient::State(), RoomClient::ClientState::Disconnected); });
}

TEST_P(RoomScenario, LoadingASceneMidBatchKeepsTheRestOfTheBatchForTheNewScene) {
    auto cluster = InRoom(2, 2);
    for (int i = 0; i < 2; ++i) cluster->With(i, [] { SceneLoader::LoadSceneNow("RoomsMatch"); });
    int id = SpawnProbe(*cluster, 0);
    ASSERT_TRUE(cluster->RunUntil([&] { return Sees(*cluster, 1, id); }));
    // Empties the journal so that only the three calls below are counted.
    cluster->With(1, [] { RoomProbe::Journal->clear(); });
    // One frame, one batch: the first call makes client 1 load the scene anew.
    cluster->With(0, [&] {
        RoomClient::FindView(RoomProbe::MATCH_SCENE_VIEW_ID)->Call(RoomProbe::NOTE_CALL, ToOthers, std::string("load:RoomsMatch"));
        RoomClient::FindView(RoomProbe::MATCH_SCENE_VIEW_ID)->Call(RoomProbe::NOTE_CALL, ToOthers, std::string("after"));
        RoomClient::FindView(id)->Call(RoomProbe::NOTE_CALL, ToOthers, std::string("also after"));
    });
    // Over UDP, let all three arrive before client 1 polls, so they are one batch there too.
    if (GetParam().Rooms == Transport::Enet) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(cluster->RunUntil([&] {
        size_t n = 0;
        cluster->With(1, [&] { n = RoomProbe::Journal->size(); });
        // Two of the three calls can be recorded: the one that loads the scene and the one after
        // it. The third is addressed to an object that went away with the old scene, so waiting
        // for three would never end.
        return n >= 2;
    }));
    cluster->Run(0.2);
    cluster->With(1, [&] {
        // The note that triggered the load was recorded by the old scene's probe and went with it,
        // so only the second one remains here. The journal is not tied to the scene and has both.
        EXPECT_EQ(Notes(RoomProbe::MATCH_SCENE_VIEW_ID), std::vector<std::string>{"after"}) << "the new scene's view got it";
        EXPECT_EQ(RoomClient::FindView(id), nullptr) << "the networked object went with the old scene";
        // The load must not leave message dispatch switched off, or the client would stay deaf
        // from then on.
        EXPECT_TRUE(RoomClient::IsDispatching());
    });
}

TEST_P(RoomScenario, RoomPropertiesAndOpennessReachEveryClient) {
    RoomOptions options;
    options.Properties = {{"rmTp", int32_t{0}}, {"gmSt", 1.0}};
    auto cluster = InRoom(4, 3, options);
    std::vector<WireTable> changes(3);
    std::vector<Subscription> subs;
    for (int i = 0; i < 3; ++i)
        cluster->With(i, [&, i] {
            subs.push_back(RoomClient::EventRoomPropertiesChanged->Subscribe([&, i](const WireTable& changed) { changes[i] = changed; }));
        });
    // An empty value removes its key: gmSt, set at creation, must vanish from the room's table,
    // while rmTp, which is not mentioned, stays.
    WireTable changed{{"gmBz", std::vector<float>{1, 2, 3, 4, 5}}, {"gmSt", WireValue()}};
    cluster->With(2, [&] {
        RoomClient::SetRoomProperties(changed);
        RoomClient::SetRoomOpen(false);
    });
    // The notification carries the change as sent, including the empty value for gmSt, and it also
    // reaches client 2, who made it. The merged table is checked separately below.
    ASSERT_TRUE(cluster->RunUntil([&] { return changes[0] == changed && changes[1] == changed && changes[2] == changed; }));
    WireTable expected{{"rmTp", int32_t{0}}, {"gmBz", std::vector<float>{1, 2, 3, 4, 5}}};
    // Client 3 is not in the room and is let through, as it has no current room to read.
    ASSERT_TRUE(cluster->RunUntil([&] { return cluster->All([] { return !RoomClient::InRoom() || !RoomClient::CurrentRoom()->Options.Open; }); }));
    for (int i = 0; i < 3; ++i) cluster->With(i, [&] { EXPECT_EQ(RoomClient::CurrentRoom()->Options.Properties, expected) << "client " << i; });
    std::optional<RoomError> refused;
    Subscription failed;
    cluster->With(3, [&] {
        failed = RoomClient::EventJoinRoomFailed->Subscribe([&](RoomError error, const std::string&) { refused = error; });
        // Client 3 knows the room by name, yet closing it must refuse even a direct join, and with
        // the specific reason.
        RoomClient::JoinRoom("arena");
    });
    ASSERT_TRUE(cluster->RunUntil([&] { return refused.has_value(); }));
    EXPECT_EQ(refused, RoomError::RoomClosed);
}

TEST_P(RoomScenario, ADestroyedObjectGoesEverywhereAndOnlyItsControllerMayDestroyIt) {
    auto cluster = InRoom(4, 3);
    int id = SpawnProbe(*cluster, 1);
    ASSERT_TRUE(cluster->RunUntil([&] { return Sees(*cluster, 0, id) && Sees(*cluster, 2, id); }));
    LogCapture log;
    // Owner here is the scene object that carries the view, not the player who owns it. Client 2
    // sees the object but does not control it.
    cluster->With(2, [&] { RoomClient::Destroy(&RoomClient::FindView(id)->Owner()); });
    // Checked before any frame has run: the refusal comes from the client itself, without asking
    // the server.
    EXPECT_TRUE(log.Contains("This client does not own this object"));
    cluster->Run(0.2);
    // The refused attempt must not have removed even client 2's own copy.
    EXPECT_TRUE(Sees(*cluster, 2, id));
    cluster->With(1, [&] { RoomClient::Destroy(&RoomClient::FindView(id)->Owner()); });
    ASSERT_TRUE(cluster->RunUntil([&] { return !Sees(*cluster, 0, id) && !Sees(*cluster, 1, id) && !Sees(*cluster, 2, id); }));
    // A joiner after the destruction shows that the server also dropped the kept instantiation,
    // which the live clients cannot reveal.
    ASSERT_TRUE(cluster->Join(3, "arena"));
    cluster->Run(0.3);
    EXPECT_FALSE(Sees(*cluster, 3, id)) << "the cache forgot it";
}

TEST_P(RoomScenario, SentEventsAndCallsToOnePlayerReachOnlyTheirTargets) {
    auto cluster = InRoom(3, 3);
    // The match scene's probe records the events and notes, so every client needs it loaded before
    // anything is sent.
    for (int i = 0; i < 3; ++i) cluster->With(i, [] { SceneLoader::LoadSceneNow("RoomsMatch"); });
    LogCapture log;
    cluster->With(0, [] {
        RoomClient::SendEvent(5, WireValue(int32_t{1}), ToOthers);
        RoomClient::SendEvent(6, WireValue(std::string("all")), ToAll);
        RoomClient::SendEvent(19, WireArray{int32_t{1001}, 45.0f}, ToPlayer(3), true);
        RoomClient::FindView(RoomProbe::MATCH_SCENE_VIEW_ID)->Call(RoomProbe::NOTE_CALL, ToPlayer(3), std::string("SyncTime"));
        RoomClient::FindView(RoomProbe::MATCH_SCENE_VIEW_ID)->Call(RoomProbe::NOTE_CALL, ToPlayer(1), std::string("to myself"));
        // Nothing keeps a call to one player for later; it is refused and reaches nobody.
        RoomClient::FindView(RoomProbe::MATCH_SCENE_VIEW_ID)->Call(RoomProbe::NOTE_CALL, ToPlayer(2), Keep::ForLateJoiners, std::string("kept"));
    });
    cluster->Run(0.3);
    EXPECT_TRUE(log.Contains("a call to one player is not kept for late joiners"));
    // Indexed by client, whose actor number is one higher. Client 0 gets the ToAll event and its
    // note to itself; client 1 gets both broadcasts but not the refused note; client 2 also gets
    // event 19 and the note meant for actor 3.
    struct Expect {
        std::vector<int> Codes;
        std::vector<std::string> Notes;
    } expected[] = {{{6}, {"to myself"}}, {{5, 6}, {}}, {{5, 6, 19}, {"SyncTime"}}};
    for (int i = 0; i < 3; ++i)
        cluster->With(i, [&] {
            RoomProbe* manager = Probe(RoomProbe::MATCH_SCENE_VIEW_ID);
            std::vector<int> codes;
            for (auto& event : manager->Events) {
                codes.push_back(event.Code);
                EXPECT_EQ(event.Sender, 1);
            }
            EXPECT_EQ(codes, expected[i].Codes) << "client " << i;
            EXPECT_EQ(Notes(RoomProbe::MATCH_SCENE_VIEW_ID), expected[i].Notes) << "client " << i;
        });
}

TEST_P(RoomScenario, ADisconnectIsReportedHereAndSeenAsALeaveElsewhere) {
    auto cluster = InRoom(3, 3);
    std::string reason;
    Subscription sub;
    cluster->With(1, [&] {
        // The reason doubles as the signal that the event fired, so it has to be non-empty for the
        // wait below to finish.
        sub = RoomClient::EventDisconnected->Subscribe([&](const std::string& why) { reason = why; });
        RoomClient::Disconnect();
    });
    // The others are told nothing special: for them the disconnect shows as a player count falling
    // from 3 to 2.
    ASSERT_TRUE(cluster->RunUntil([&] { return !reason.empty() && PlayerCount(*cluster, 0) == 2 && PlayerCount(*cluster, 2) == 2; }));
    cluster->With(1, [] {
        EXPECT_EQ(RoomClient::State(), RoomClient::ClientState::Disconnected);
        EXPECT_FALSE(RoomClient::InRoom());
    });
}

TEST_P(RoomScenario, EveryWireValueCrossesTheRoomUnchanged) {
    WireTable table{{"gmBz", std::vector<float>{10, 20, 30, 40, 50}}, {"gmSt", 12.5}, {"rmTp", int32_t{3}}};
    // One value for each wire type, chosen to expose a narrowed or dropped value: negative
    // numbers, 1e300, which no float can hold, the byte limits 0 and 255, an empty string, and an
    // empty value nested in an array.
    std::vector<WireValue> values = {
        WireValue(), WireValue(true), WireValue(uint8_t{19}), WireValue(int32_t{-7}), WireValue(0.25f), WireValue(1e300),
        WireValue(std::string("Falcon-tbl57")), WireValue(Vector2(1.5f, -2)), WireValue(Vector3(1, 2, 3)),
        WireValue(Quaternion(0.5f, 0.5f, -0.5f, 0.5f)), WireValue(std::vector<uint8_t>{0, 255}),
        WireValue(std::vector<int32_t>{7, -5}), WireValue(std::vector<float>{0.5f}), WireValue(std::vector<std::string>{"", "id"}),
        WireValue(std::vector<Vector2>{{1, 2}}), WireValue(std::vector<Vector3>{{1, 2, 3}}),
        WireValue(WireArray{WireValue("Falcon"), WireValue(int32_t{2}), WireValue()}), WireValue(table)};
    // Ties the list to the number of wire types: adding a type without extending the list stops
    // the test here.
    ASSERT_EQ(values.size(), WIRE_TYPE_COUNT);
    RoomOptions options;
    options.Properties = table;
    auto cluster = InRoom(2, 2, options);
    int id = 0;
    cluster->With(0, [&] {
        id = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity(), 0, WireArray(values.begin(), values.end()))
                 ->Get<NetworkView>()->ViewId();
        // One call per value, so each type also travels as a lone argument and not just inside an
        // array.
        for (auto& value : values) RoomClient::FindView(id)->Call(RoomProbe::ANY_CALL, ToOthers, value);
        RoomClient::SendEvent(30, WireArray(values.begin(), values.end()), ToOthers);
    });
    std::vector<WireValue> event;
    Subscription sub;
    // The event has already been sent, but no frame has run since, so client 1 has not handled it
    // yet and the subscription is still in time.
    cluster->With(1, [&] { sub = RoomClient::EventReceived->Subscribe([&](uint8_t, const WireValue& content, int) { event = content.As<WireArray>(); }); });
    ASSERT_TRUE(cluster->RunUntil([&] {
        size_t n = 0;
        cluster->With(1, [&] { n = Probe(id) ? Probe(id)->AnyValues.size() : 0; });
        // The calls and the event are awaited together, since all of the comparisons below need
        // them.
        return n == values.size() && !event.empty();
    }));
    cluster->With(1, [&] {
        EXPECT_EQ(Probe(id)->AnyValues, values) << "as call arguments";
        EXPECT_EQ(Probe(id)->View()->InstantiationData(), WireArray(values.begin(), values.end())) << "as instantiation data";
        EXPECT_EQ(event, values) << "as a raised event's content";
        EXPECT_EQ(RoomClient::CurrentRoom()->Options.Properties, table) << "as room properties";
        EXPECT_EQ(RoomClient::CurrentCluster(), "default");
        EXPECT_EQ(RoomClient::CloudRegion(), "eu");
    });
}

// LaggyHub can delay messages by differing amounts, so tests that depend on order also run under
// uneven delivery. The Enet setup leaves both numbers at zero, as they apply to the hub alone.
INSTANTIATE_TEST_SUITE_P(Transports, RoomScenario,
                         ::testing::Values(Setup{Transport::Hub, 0, 0, "Hub"}, Setup{Transport::Hub, 0.03, 0.04, "LaggyHub"},
                                           Setup{Transport::Enet, 0, 0, "Enet"}),
                         [](const ::testing::TestParamInfo<Setup>& info) { return std::string(info.param.Name); });
}  // namespace
