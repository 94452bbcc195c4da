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
    // Of the right types but outside the declared ranges.
    call("Hit", {int32_t{3001}, std::nanf("")});
    call("Hit", {int32_t{-3001}, 1.0f});
    call("Note", {std::string(4000, 'x')});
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
    EXPECT_TRUE(log.Contains("dropped \"Hit\" on view 1001 from actor 2: argument 1 is nan"));
    EXPECT_TRUE(log.Contains("dropped \"Hit\" on view 1001 from actor 2: argument 0 is -3001"));
    EXPECT_TRUE(log.Contains("dropped \"Note\" on view 1001 from actor 2: argument 0 is"));
    EXPECT_TRUE(log.Contains("unknown view 4242"));
    EXPECT_TRUE(log.Contains("malformed message"));
}
