#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "platform/rooms/EnetRoomConnection.h"
#include "platform/rooms/EnetRoomHost.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "platform/rooms/RoomMessage.h"
#include "soak/LossyRelay.h"
#include "support/ClientCluster.h"
#include "support/RoomProbe.h"

// The room service over UDP on a bad network: a peer that is gone is noticed
// from the silence of its heartbeats, live peers keep their connections, and a
// client that lost its connection connects and joins again. These run in real
// time; the bounds are generous, the figures are the soak's business.
namespace {
namespace Msg = RoomMessages;

double Seconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Steps the cluster until `done` holds or `seconds` of real time have passed.
bool RunUntilReal(ClientCluster& cluster, const std::function<bool()>& done, double seconds) {
    double end = Seconds() + seconds;
    while (!done()) {
        if (Seconds() > end) return false;
        cluster.Step();
    }
    return true;
}

// Every client's view of the room, one value each.
std::vector<int> Each(ClientCluster& cluster, const std::function<int()>& fn) {
    std::vector<int> values;
    for (int i = 0; i < cluster.Size(); ++i) cluster.With(i, [&] { values.push_back(fn()); });
    return values;
}

// Sends every client's room traffic through `relay`.
void Route(ClientCluster& cluster, LossyRelay& relay, const EnetLiveness& liveness) {
    for (int i = 0; i < cluster.Size(); ++i)
        cluster.With(i, [&] {
            RoomClient::SetConnector(EnetRoomConnection::Connector("127.0.0.1", relay.Port(), fmt::format("127.0.1.{}", i + 1), liveness));
        });
}

struct PathCase {
    const char* Name;
    LossyRelay::Path Path;
};

class RoomLiveness : public ::testing::TestWithParam<PathCase> {};

// A player whose process is killed: it created the room, so it is the master, and then it
// sends nothing more, not even a disconnection.
TEST_P(RoomLiveness, AKilledMasterIsNoticedByEveryoneElseWhoAgreeOnANewMaster) {
    RoomProbe::RegisterContent();
    ClientCluster::Options options;
    options.Rooms = ClientCluster::Transport::Enet;
    options.Liveness.HeartbeatInterval = 0.1;
    options.Liveness.SilenceTimeout = 2;
    ClientCluster cluster(3, options);
    LossyRelay relay("127.0.0.1", cluster.RoomHost()->Port(), GetParam().Path, 7);
    Route(cluster, relay, options.Liveness);

    EnetRoomConnection victim("127.0.0.1", relay.Port(), "127.0.2.1", options.Liveness);
    victim.Send(RoomMessage::Encode(Msg::Hello{.AppVersion = "1", .Nickname = "Victim", .UserId = "victim", .Region = "eu",
                                               .ProtocolVersion = ROOM_PROTOCOL_VERSION}),
                true);
    victim.Send(RoomMessage::Encode(Msg::CreateRoom{.Name = "arena"}), true);
    bool created = false;
    ASSERT_TRUE(RunUntilReal(cluster, [&] {
        std::vector<std::vector<uint8_t>> received;
        victim.Poll(received);
        for (auto& bytes : received)
            if (auto message = RoomMessage::Decode(bytes); message && message->Get<Msg::JoinedRoom>()) created = true;
        return created;
    }, 20));

    std::vector<int> disconnects(3, 0), leftActors(3, 0);
    std::vector<Subscription> subscriptions;
    for (int i = 0; i < 3; ++i)
        cluster.With(i, [&] {
            subscriptions.push_back(RoomClient::EventDisconnected->Subscribe([&, i](const std::string&) { ++disconnects[i]; }));
            subscriptions.push_back(RoomClient::EventPlayerLeft->Subscribe([&, i](const RoomPlayer& p) { leftActors[i] = p.ActorNumber; }));
            RoomClient::Connect();
        });
    // The victim keeps its connection up until everyone is in.
    auto victimAlive = [&] {
        std::vector<std::vector<uint8_t>> ignored;
        victim.Poll(ignored);
    };
    ASSERT_TRUE(RunUntilReal(cluster, [&] {
        victimAlive();
        auto ready = Each(cluster, [] { return RoomClient::State() == RoomClient::ClientState::ConnectedToMaster ? 1 : 0; });
        return ready == std::vector<int>(3, 1);
    }, 20));
    for (int i = 0; i < 3; ++i) cluster.With(i, [] { RoomClient::JoinRoom("arena"); });
    ASSERT_TRUE(RunUntilReal(cluster, [&] {
        victimAlive();
        return Each(cluster, [] { return RoomClient::InRoom() ? RoomClient::CurrentRoom()->PlayerCount() : 0; }) ==
               std::vector<int>(3, 4);
    }, 20)) << ::testing::PrintToString(Each(cluster, [] { return static_cast<int>(RoomClient::State()); }))
            << ::testing::PrintToString(Each(cluster, [] { return RoomClient::InRoom() ? RoomClient::CurrentRoom()->PlayerCount() : 0; }))
            << ::testing::PrintToString(disconnects) << static_cast<int>(victim.GetState());
    EXPECT_EQ(Each(cluster, [] { return RoomClient::MasterActor(); }), std::vector<int>(3, 1));

    double killed = Seconds();
    ASSERT_TRUE(RunUntilReal(cluster, [&] {
        return leftActors == std::vector<int>(3, 1) && Each(cluster, [] { return RoomClient::MasterActor(); }) == std::vector<int>(3, 2);
    }, 30)) << "nobody may miss the player-left notice or the new master";
    double noticed = Seconds() - killed;
    RecordProperty("noticed_after_ms", static_cast<int>(noticed * 1000));
    EXPECT_GE(noticed, options.Liveness.SilenceTimeout * 0.9) << "not before the silence timeout";
    EXPECT_EQ(disconnects, std::vector<int>(3, 0)) << "the live players keep their connections";
    EXPECT_EQ(Each(cluster, [] { return RoomClient::CurrentRoom()->PlayerCount(); }), std::vector<int>(3, 3));
}

INSTANTIATE_TEST_SUITE_P(Paths, RoomLiveness,
                         ::testing::Values(PathCase{"Clean", {}}, PathCase{"Lossy", {0.25, 0.25, 0.05, 0.15}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A client whose path goes dead for a while: both ends notice, the others see it leave,
// and once the path is back it connects again under the same user id and joins the room:
// as the same member where the room keeps leavers, as a new one where it does not.
class RoomReconnect : public ::testing::TestWithParam<bool> {};

TEST_P(RoomReconnect, AClientThatLostItsConnectionConnectsAgainAndRejoins) {
    RoomProbe::RegisterContent();
    bool keepLeavers = GetParam();
    ClientCluster::Options options;
    options.Rooms = ClientCluster::Transport::Enet;
    options.Liveness.HeartbeatInterval = 0.1;
    options.Liveness.SilenceTimeout = 2;
    ClientCluster cluster(2, options);
    LossyRelay relay("127.0.0.1", cluster.RoomHost()->Port(), {}, 3);
    cluster.With(1, [&] {
        RoomClient::SetConnector(EnetRoomConnection::Connector("127.0.0.1", relay.Port(), "127.0.1.2", options.Liveness));
    });
    ASSERT_TRUE(cluster.ConnectAll());
    RoomOptions room;
    room.KeepLeavers = keepLeavers;
    ASSERT_TRUE(cluster.JoinAll("arena", room));
    int probe = 0;
    cluster.With(0, [&] { probe = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<NetworkView>()->ViewId(); });

    std::vector<std::string> reasons;
    std::vector<RoomPlayer> left, entered;
    std::vector<Subscription> subscriptions;
    cluster.With(1, [&] {
        subscriptions.push_back(RoomClient::EventDisconnected->Subscribe([&](const std::string& why) { reasons.push_back(why); }));
    });
    cluster.With(0, [&] {
        subscriptions.push_back(RoomClient::EventPlayerLeft->Subscribe([&](const RoomPlayer& p) { left.push_back(p); }));
        subscriptions.push_back(RoomClient::EventPlayerEntered->Subscribe([&](const RoomPlayer& p) { entered.push_back(p); }));
    });

    relay.SetPath({1.0, 0, 0, 0});
    ASSERT_TRUE(RunUntilReal(cluster, [&] { return !reasons.empty() && !left.empty(); }, 15));
    EXPECT_EQ(reasons[0], "the server stopped answering");
    EXPECT_EQ(left[0].ActorNumber, 2);
    EXPECT_EQ(left[0].IsInactive, keepLeavers);

    relay.SetPath({});
    cluster.With(1, [] { EXPECT_TRUE(RoomClient::Connect()); });
    ASSERT_TRUE(RunUntilReal(cluster, [&] {
        bool ready = false;
        cluster.With(1, [&] { ready = RoomClient::State() == RoomClient::ClientState::ConnectedToMaster; });
        return ready;
    }, 15));
    cluster.With(1, [] { RoomClient::JoinRoom("arena"); });
    ASSERT_TRUE(RunUntilReal(cluster, [&] {
        bool seen = false;
        cluster.With(1, [&] { seen = RoomClient::InRoom() && RoomClient::FindView(probe) != nullptr; });
        return seen && !entered.empty();
    }, 15));
    int expectedActor = keepLeavers ? 2 : 3;
    cluster.With(1, [&] { EXPECT_EQ(RoomClient::LocalActor(), expectedActor); });
    EXPECT_EQ(entered[0].ActorNumber, expectedActor);
    EXPECT_EQ(Each(cluster, [] { return RoomClient::CurrentRoom()->PlayerCount(); }), std::vector<int>(2, 2));

    cluster.With(0, [&] { RoomClient::FindView(probe)->Call(RoomProbe::SEQ_CALL, ToOthers, 41); });
    ASSERT_TRUE(RunUntilReal(cluster, [&] {
        size_t calls = 0;
        cluster.With(1, [&] { calls = RoomClient::FindView(probe)->Get<RoomProbe>()->Calls.size(); });
        return calls == 1;
    }, 10));
    EXPECT_EQ(reasons.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rooms, RoomReconnect, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "KeepingLeavers" : "NotKeepingLeavers"); });
}  // namespace
