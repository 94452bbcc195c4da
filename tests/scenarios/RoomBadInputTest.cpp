/*
 * Feeds the room service and its clients input they must turn down: calls that do not match a
 * handler, a call too large to send, and more traffic than an idle connection may queue. In each
 * test client 0 creates a RoomProbe whose recorded calls show what got through, while the log, the
 * server's counters or the connection state show what was stopped. Each test also checks that
 * normal play continues afterwards. RoomProbe's content is registered before anything instantiates
 * it by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
    // The log checks at the end write this view id out as 1001, so they depend on it keeping that
    // value.
    cluster.With(0, [&] { id = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<NetworkView>()->ViewId(); });

    namespace Msg = RoomMessages;
    // Connector() returns a factory and the second call opens a connection. Messages sent on it
    // bypass RoomClient, so none of its checks apply before they reach the server.
    auto raw = cluster.RoomHub()->Connector()();
    auto send = [&](const RoomMessage& m) { raw->Send(m.Encode(), true); };
    send(Msg::Hello{.AppVersion = "1", .Nickname = "Cheater", .UserId = "x", .Region = "eu", .ProtocolVersion = ROOM_PROTOCOL_VERSION});
    send(Msg::JoinRoom{.Name = "arena"});
    // Lets the join finish first; the calls below need the sender to be a member of the room,
    // where it becomes actor 2.
    cluster.Run(0.2);
    auto call = [&](const std::string& method, WireArray args) {
        send(Msg::Call{.ViewId = id, .Method = method, .To = 1, .Arguments = std::move(args)});
    };
    // Capturing starts after the setup, so the checks below cannot be met by earlier lines.
    LogCapture log;
    call("Nope", {});
    call("Hit", {std::string("3001"), 1.0f});
    call("Hit", {int32_t{3001}});
    // Of the right types but outside the declared ranges.
    call("Hit", {int32_t{3001}, std::nanf("")});
    call("Hit", {int32_t{-3001}, 1.0f});
    call("Note", {std::string(4000, 'x')});
    send(Msg::Call{.ViewId = 4242, .Method = "Hit", .To = 1, .Arguments = {int32_t{1}, 1.0f}});
    // Three bytes that do not decode to a message. The connection must survive them, because the
    // valid call follows on it.
    raw->Send({0xFF, 0x00, 0x13}, true);
    // The one call that fits is sent last, so its arrival also shows that none of the bad ones
    // before it ended the connection.
    call("Hit", {int32_t{3001}, -20.0f});
    cluster.Run(0.3);
    cluster.With(0, [&] {
        RoomProbe* probe = RoomClient::FindView(id)->Get<RoomProbe>();
        ASSERT_EQ(probe->Calls.size(), 1u) << "only the well-formed call runs";
        // The receiver sees actor 2 as the sender, and neither master nor owner, since client 0
        // created both the room and the probe.
        EXPECT_EQ(probe->Calls[0].Info.SenderActor, 2);
        EXPECT_FALSE(probe->Calls[0].Info.SentByMaster);
        EXPECT_FALSE(probe->Calls[0].Info.SentByOwner);
    });
    EXPECT_TRUE(log.Contains("\"Nope\" on view 1001 from actor 2: no such handler"));
    EXPECT_TRUE(log.Contains("argument 0 is string, expected int"));
    EXPECT_TRUE(log.Contains("takes 2 arguments, got 1"));
    EXPECT_TRUE(log.Contains("dropped \"Hit\" on view 1001 from actor 2: argument 1 is nan"));
    EXPECT_TRUE(log.Contains("dropped \"Hit\" on view 1001 from actor 2: argument 0 is -3001"));
    EXPECT_TRUE(log.Contains("dropped \"Note\" on view 1001 from actor 2: argument 0 is"));
    EXPECT_TRUE(log.Contains("unknown view 4242"));
    EXPECT_TRUE(log.Contains("malformed message"));
}

// What a client may send is bounded so that the server's stamped copy still fits: a client
// refuses a larger call itself, and the calls after it go through.
TEST(RoomBadInput, AClientRefusesACallTooLargeToStampAndPlayGoesOn) {
    RoomProbe::RegisterContent();
    ClientCluster cluster(2);
    ASSERT_TRUE(cluster.ConnectAll());
    ASSERT_TRUE(cluster.JoinAll("arena"));
    int id = 0;
    cluster.With(0, [&] { id = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<NetworkView>()->ViewId(); });
    cluster.Run(0.2);
    WireArray huge;
    // Five blocks of 13,000 bytes make 65,000 bytes of payload before any encoding overhead.
    for (int i = 0; i < 5; ++i) huge.push_back(std::vector<uint8_t>(13000, static_cast<uint8_t>(i)));
    LogCapture log;
    cluster.With(0, [&] {
        NetworkView* view = RoomClient::FindView(id);
        // The oversized call goes first and the small one right behind it on the same view, so a
        // refusal that blocked later sends would show up as a missing "Seq".
        view->Call(RoomProbe::ANY_CALL, ToOthers, WireValue(huge));
        view->Call(RoomProbe::SEQ_CALL, ToOthers, 1);
    });
    ASSERT_NO_THROW(cluster.Run(0.3));
    EXPECT_TRUE(log.Contains("RoomClient - could not send Call"));
    cluster.With(1, [&] {
        RoomProbe* probe = RoomClient::FindView(id)->Get<RoomProbe>();
        EXPECT_TRUE(probe->AnyValues.empty());
        ASSERT_EQ(probe->Calls.size(), 1u) << "the call after the refused one runs";
        EXPECT_EQ(probe->Calls[0].Name, "Seq");
        EXPECT_TRUE(RoomClient::InRoom());
    });
    // A count of zero shows that the large call was stopped in the client and never reached the
    // server to be dropped there.
    cluster.RoomHub()->WithServer([](RoomServer& server) { EXPECT_EQ(server.GetStats().Dropped, 0u); });
}

// A client that stops reading while a room goes on sending to it is refused once its queue is full.
TEST(RoomBadInput, AClientThatStopsReadingIsRefusedAtItsQueueLimitAndTheOthersGoOn) {
    RoomProbe::RegisterContent();
    ClientCluster::Options options;
    // 256 << 10 is 262,144 bytes, low enough for the test to fill quickly.
    options.Limits.MaxQueuedBytes = 256 << 10;
    ClientCluster cluster(2, options);
    ASSERT_TRUE(cluster.ConnectAll());
    ASSERT_TRUE(cluster.JoinAll("arena"));
    int id = 0;
    cluster.With(0, [&] { id = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<NetworkView>()->ViewId(); });
    // This connection is not polled until the end of the test, so what the room sends to it piles
    // up.
    auto stalled = cluster.RoomHub()->Connector()();
    stalled->Send(RoomMessage::Encode(RoomMessages::Hello{.AppVersion = "1", .Nickname = "Sleeper", .UserId = "s", .Region = "eu",
                                                          .ProtocolVersion = ROOM_PROTOCOL_VERSION}), true);
    stalled->Send(RoomMessage::Encode(RoomMessages::JoinRoom{.Name = "arena"}), true);
    cluster.Run(0.2);
    const int CALLS = 100;  // 400 kB for a client that may hold 256 KiB
    // At 4,000 characters a call, the payload alone passes 262,144 bytes by the 66th call
    // (264,000), well before the loop ends.
    for (int n = 0; n < CALLS; ++n) {
        cluster.With(0, [&] { RoomClient::FindView(id)->Call(RoomProbe::ANY_CALL, ToOthers, WireValue(std::string(4000, 'n'))); });
        // A step after each call lets client 1 keep reading, so its own queue stays below the same
        // limit.
        cluster.Step();
    }
    cluster.Run(0.2);
    // Client 1 must have all 100 calls, including those sent after the idle member was refused.
    cluster.With(1, [&] { EXPECT_EQ(RoomClient::FindView(id)->Get<RoomProbe>()->AnyValues.size(), static_cast<size_t>(CALLS)); });
    std::vector<std::vector<uint8_t>> received;
    stalled->Poll(received);
    // The refusal has to be the last message in the queue, so back() is the one to decode; on an
    // empty list it would be undefined behaviour, hence the ASSERT.
    ASSERT_FALSE(received.empty());
    auto last = RoomMessage::Decode(received.back());
    ASSERT_TRUE(last);
    ASSERT_NE(last->Get<RoomMessages::Refused>(), nullptr);
    EXPECT_EQ(last->Get<RoomMessages::Refused>()->Reason, QUEUE_FULL_REASON);
    EXPECT_EQ(stalled->GetState(), RoomConnection::State::Closed);
    // Both counts must return to the two real clients: the server has let go of the connection,
    // and the room, as client 0 sees it, has lost that player.
    cluster.RoomHub()->WithServer([](RoomServer& server) { EXPECT_EQ(server.PeerCount(), 2u); });
    cluster.With(0, [] { EXPECT_EQ(RoomClient::CurrentRoom()->PlayerCount(), 2); });
}
