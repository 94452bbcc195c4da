#include <gtest/gtest.h>

#include "platform/engine/Log.h"
#include "platform/rooms/InProcessRoomHub.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "platform/rooms/RoomMessage.h"
#include "support/ClientCluster.h"
#include "support/RoomProbe.h"

// A hand-made client that speaks the protocol directly, as a cheater's would.
TEST(RoomBadInput, CallsThatDoNotFitAreDroppedAndTheServerNamesTheSender) {
    RoomProbe::RegisterContent();
    ClientCluster cluster(1);
    ASSERT_TRUE(cluster.ConnectAll());
    cluster.With(0, [] { RoomClient::CreateRoom("arena", {}); });
    ASSERT_TRUE(cluster.RunUntil([&] { return cluster.All([] { return RoomClient::InRoom(); }); }));
    int id = 0;
    cluster.With(0, [&] { id = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<NetworkView>()->ViewId(); });

    using K = RoomMessage::Kind;
    auto raw = cluster.RoomHub()->Connector()();
    auto send = [&](const RoomMessage& m) { raw->Send(m.Encode(), true); };
    send(RoomMessage(K::Hello, {std::string("1"), std::string("Cheater"), std::string("x"), std::string("eu"), int32_t{ROOM_PROTOCOL_VERSION}}));
    send(RoomMessage(K::JoinRoom, {std::string("arena")}));
    cluster.Run(0.2);
    auto call = [&](const std::string& method, WireArray args) {
        send(RoomMessage(K::Call, {int32_t{id}, method, uint8_t{1}, int32_t{0}, false, std::move(args), 0.0}));
    };
    LogCapture log;
    call("Nope", {});
    call("Hit", {std::string("3001"), 1.0f});
    call("Hit", {int32_t{3001}});
    send(RoomMessage(K::Call, {int32_t{4242}, std::string("Hit"), uint8_t{1}, int32_t{0}, false, WireArray{int32_t{1}, 1.0f}, 0.0}));
    raw->Send({0xFF, 0x00, 0x13}, true);
    call("Hit", {int32_t{3001}, -20.0f});
    cluster.Run(0.3);
    cluster.With(0, [&] {
        RoomProbe* probe = RoomClient::FindView(id)->Get<RoomProbe>();
        ASSERT_EQ(probe->Calls.size(), 1u) << "only the well-formed call runs";
        EXPECT_EQ(probe->Calls[0].Info.SenderActor, 2);
        EXPECT_FALSE(probe->Calls[0].Info.SentByMaster);
        EXPECT_FALSE(probe->Calls[0].Info.SentByOwner);
    });
    EXPECT_TRUE(log.Contains("\"Nope\" on view 1001 from actor 2: no such handler"));
    EXPECT_TRUE(log.Contains("argument 0 is string, expected int"));
    EXPECT_TRUE(log.Contains("takes 2 arguments, got 1"));
    EXPECT_TRUE(log.Contains("unknown view 4242"));
    EXPECT_TRUE(log.Contains("malformed message"));
}

// What a client may send is bounded so that the server's stamped copy still fits; a client
// refuses a larger call itself, and a handler that fails costs only its own call.
TEST(RoomBadInput, AClientRefusesACallTooLargeToStampAndAFailingHandlerCostsOnlyItsCall) {
    RoomProbe::RegisterContent();
    ClientCluster cluster(2);
    ASSERT_TRUE(cluster.ConnectAll());
    ASSERT_TRUE(cluster.JoinAll("arena"));
    int id = 0;
    cluster.With(0, [&] { id = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<NetworkView>()->ViewId(); });
    cluster.Run(0.2);
    WireArray huge;
    for (int i = 0; i < 5; ++i) huge.push_back(std::vector<uint8_t>(13000, static_cast<uint8_t>(i)));
    LogCapture log;
    cluster.With(0, [&] {
        NetworkView* view = RoomClient::FindView(id);
        view->Call("Any", ToOthers, WireValue(huge));
        view->Call("Note", ToOthers, std::string("throw"));
        view->Call("Seq", ToOthers, 1);
    });
    ASSERT_NO_THROW(cluster.Run(0.3));
    EXPECT_TRUE(log.Contains("RoomClient - could not send Call"));
    EXPECT_TRUE(log.Contains("RoomClient - dropped RemoteCall from the server: RoomProbe - asked to throw"));
    cluster.With(1, [&] {
        RoomProbe* probe = RoomClient::FindView(id)->Get<RoomProbe>();
        EXPECT_TRUE(probe->AnyValues.empty());
        ASSERT_EQ(probe->Calls.size(), 1u) << "the call after the failing one runs";
        EXPECT_EQ(probe->Calls[0].Name, "Seq");
        EXPECT_TRUE(RoomClient::InRoom());
    });
    cluster.RoomHub()->WithServer([](RoomServer& server) { EXPECT_EQ(server.GetStats().Dropped, 0u); });
}

// A client that stops reading while a room goes on sending to it is refused once its queue is full.
TEST(RoomBadInput, AClientThatStopsReadingIsRefusedAtItsQueueLimitAndTheOthersGoOn) {
    RoomProbe::RegisterContent();
    ClientCluster::Options options;
    options.Limits.MaxQueuedBytes = 256 << 10;
    ClientCluster cluster(2, options);
    ASSERT_TRUE(cluster.ConnectAll());
    ASSERT_TRUE(cluster.JoinAll("arena"));
    int id = 0;
    cluster.With(0, [&] { id = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<NetworkView>()->ViewId(); });
    using K = RoomMessage::Kind;
    auto stalled = cluster.RoomHub()->Connector()();
    stalled->Send(RoomMessage(K::Hello, {std::string("1"), std::string("Sleeper"), std::string("s"), std::string("eu"),
                                         int32_t{ROOM_PROTOCOL_VERSION}}).Encode(), true);
    stalled->Send(RoomMessage(K::JoinRoom, {std::string("arena")}).Encode(), true);
    cluster.Run(0.2);
    const int CALLS = 100;  // 400 kB for a client that may hold 256 KiB
    for (int n = 0; n < CALLS; ++n) {
        cluster.With(0, [&] { RoomClient::FindView(id)->Call("Note", ToOthers, std::string(4000, 'n')); });
        cluster.Step();
    }
    cluster.Run(0.2);
    cluster.With(1, [&] { EXPECT_EQ(RoomClient::FindView(id)->Get<RoomProbe>()->Calls.size(), static_cast<size_t>(CALLS)); });
    std::vector<std::vector<uint8_t>> received;
    stalled->Poll(received);
    ASSERT_FALSE(received.empty());
    auto last = RoomMessage::Decode(received.back());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Op, K::Refused);
    EXPECT_EQ(last->String(0), QUEUE_FULL_REASON);
    EXPECT_EQ(stalled->GetState(), RoomConnection::State::Closed);
    cluster.RoomHub()->WithServer([](RoomServer& server) { EXPECT_EQ(server.PeerCount(), 2u); });
    cluster.With(0, [] { EXPECT_EQ(RoomClient::CurrentRoom()->PlayerCount(), 2); });
}
