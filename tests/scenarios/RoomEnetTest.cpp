#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>

#include <random>

#include "platform/engine/Log.h"
#include "platform/rooms/EnetRoomConnection.h"
#include "platform/rooms/EnetRoomHost.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "platform/rooms/RoomMessage.h"
#include "support/ClientCluster.h"
#include "support/RoomProbe.h"

// Random and truncated datagrams, both bare UDP and inside ENet packets,
// thrown at a running server while two clients play through it.
TEST(RoomEnet, GarbageDatagramsCostWellBehavedClientsNothing) {
    RoomProbe::RegisterContent();
    ClientCluster::Options options;
    options.Rooms = ClientCluster::Transport::Enet;
    ClientCluster cluster(2, options);
    ASSERT_TRUE(cluster.ConnectAll());
    ASSERT_TRUE(cluster.JoinAll("arena"));
    for (int i = 0; i < 2; ++i) cluster.With(i, [] { RoomClient::SetSerializationRate(8); });
    int id = 0;
    cluster.With(0, [&] { id = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<NetworkView>()->ViewId(); });
    ASSERT_TRUE(cluster.RunUntil([&] {
        bool seen = false;
        cluster.With(1, [&] { seen = RoomClient::FindView(id) != nullptr; });
        return seen;
    }));

    int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(udp, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(cluster.RoomHost()->Port());
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EnetRoomConnection intruder("127.0.0.1", cluster.RoomHost()->Port());
    std::vector<std::vector<uint8_t>> ignored;
    namespace Msg = RoomMessages;
    auto valid = RoomMessage::Encode(Msg::Call{.ViewId = id, .Method = "Seq", .To = 1, .Arguments = {int32_t{-1}}});
    // The intruder is a member of the room, so its junk reaches the in-room handling too.
    intruder.Send(RoomMessage::Encode(Msg::Hello{.AppVersion = "1", .Nickname = "Intruder", .UserId = "i", .Region = "eu",
                                                 .ProtocolVersion = ROOM_PROTOCOL_VERSION}),
                  true);
    intruder.Send(RoomMessage::Encode(Msg::JoinRoom{.Name = "arena"}), true);
    std::mt19937 random(11);
    Log::SetPrintLevel(Log::Level::Error);  // the server logs every dropped packet

    const int CALLS = 120;
    for (int n = 0; n < CALLS; ++n) {
        for (int k = 0; k < 10; ++k) {
            std::vector<uint8_t> junk(random() % 1400);
            for (auto& b : junk) b = static_cast<uint8_t>(random());
            ::sendto(udp, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&server), sizeof server);
        }
        intruder.Poll(ignored);
        std::vector<uint8_t> junk(random() % 200);
        for (auto& b : junk) b = static_cast<uint8_t>(random());
        intruder.Send(junk, random() % 2 == 0);
        intruder.Send(std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<long>(random() % valid.size())), true);
        cluster.With(0, [&] {
            RoomProbe* probe = RoomClient::FindView(id)->Get<RoomProbe>();
            probe->Position = Vector3(static_cast<float>(n), 0, 0);
            RoomClient::FindView(id)->Call(RoomProbe::SEQ_CALL, ToOthers, n);
        });
        cluster.Step();
    }
    ::close(udp);
    ASSERT_TRUE(cluster.RunUntil([&] {
        size_t calls = 0;
        cluster.With(1, [&] { calls = RoomClient::FindView(id)->Get<RoomProbe>()->Calls.size(); });
        return calls == CALLS;
    }, 10));
    Log::SetPrintLevel(Log::Level::Info);
    cluster.With(1, [&] {
        RoomProbe* probe = RoomClient::FindView(id)->Get<RoomProbe>();
        for (int n = 0; n < CALLS; ++n) EXPECT_EQ(probe->Calls[n].Number, n);
        EXPECT_GE(probe->Samples.size(), 5u) << "streams kept flowing (they are unreliable)";
        EXPECT_EQ(RoomClient::CurrentRoom()->PlayerCount(), 3);
    });
    EXPECT_GT(cluster.RoomHost()->Stats().Dropped, 0u);
}

// 1,100 connection requests from one address, each completing ENet's handshake, while a player
// from another address comes in: the flood holds only its address's share of the server.
TEST(RoomEnet, AFloodOfConnectionsFromOneAddressLeavesRoomForAPlayer) {
    ClientCluster::Options options;
    options.Rooms = ClientCluster::Transport::Enet;
    ClientCluster cluster(1, options);
    const size_t FLOOD = 1100;
    ENetHost* attacker = enet_host_create(nullptr, FLOOD, 2, 0, 0);
    ASSERT_NE(attacker, nullptr);
    ENetAddress server{};
    enet_address_set_host_ip(&server, "127.0.0.1");
    server.port = cluster.RoomHost()->Port();
    for (size_t i = 0; i < FLOOD; ++i) ASSERT_NE(enet_host_connect(attacker, &server, 2, 0), nullptr);
    Log::SetPrintLevel(Log::Level::Error);
    auto serviceAttacker = [&](int rounds) {
        ENetEvent event;
        for (int i = 0; i < rounds; ++i)
            while (enet_host_service(attacker, &event, 1) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    };
    serviceAttacker(300);
    size_t connected = 0;
    for (size_t i = 0; i < attacker->peerCount; ++i)
        if (attacker->peers[i].state == ENET_PEER_STATE_CONNECTED) ++connected;
    EXPECT_LE(connected, RoomLimits{}.MaxPeersPerAddress + 2) << "ENet itself ignores the rest";

    // Well under the half minute a filled peer table used to keep players out, with room for a loaded machine.
    bool in = cluster.ConnectAll(8) && cluster.JoinAll("arena", {}, 8);
    serviceAttacker(10);
    Log::SetPrintLevel(Log::Level::Info);
    enet_host_destroy(attacker);
    EXPECT_TRUE(in) << "the player got in at once";
    EXPECT_GT(cluster.RoomHost()->Stats().Refused, 0u) << "the flood's connections over its share were refused";
}

// A member that stops reading while the room goes on sending to it: the host cuts it off at its
// queue limit and says why, and the others play on.
TEST(RoomEnet, AClientThatStopsReadingIsCutOffAtItsQueueLimit) {
    RoomProbe::RegisterContent();
    ClientCluster::Options options;
    options.Rooms = ClientCluster::Transport::Enet;
    options.Limits.MaxQueuedBytes = 256 << 10;
    // The sleeper polls now and then only, and must be cut for its queue, not taken as gone for its silence.
    options.Liveness.SilenceTimeout = 60;
    ClientCluster cluster(2, options);
    ASSERT_TRUE(cluster.ConnectAll());
    ASSERT_TRUE(cluster.JoinAll("arena"));
    int id = 0;
    cluster.With(0, [&] { id = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<NetworkView>()->ViewId(); });
    EnetRoomConnection sleeper("127.0.0.1", cluster.RoomHost()->Port(), "127.0.2.1", options.Liveness);
    sleeper.Send(RoomMessage::Encode(RoomMessages::Hello{.AppVersion = "1", .Nickname = "Sleeper", .UserId = "s", .Region = "eu",
                                                         .ProtocolVersion = ROOM_PROTOCOL_VERSION}), true);
    sleeper.Send(RoomMessage::Encode(RoomMessages::JoinRoom{.Name = "arena"}), true);
    std::vector<std::vector<uint8_t>> received;
    for (int i = 0; i < 100 && received.empty(); ++i) {
        sleeper.Poll(received);
        cluster.Step();
    }
    ASSERT_TRUE(cluster.RunUntil([&] {
        int players = 0;
        cluster.With(0, [&] { players = RoomClient::CurrentRoom()->PlayerCount(); });
        return players == 3;
    }));
    Log::SetPrintLevel(Log::Level::Error);
    const int CALLS = 100;  // 400 kB for a client that may hold 256 KiB
    for (int n = 0; n < CALLS; ++n) {
        cluster.With(0, [&] { RoomClient::FindView(id)->Call(RoomProbe::ANY_CALL, ToOthers, WireValue(std::string(4000, 'n'))); });
        cluster.Step();
    }
    ASSERT_TRUE(cluster.RunUntil([&] {
        size_t calls = 0;
        cluster.With(1, [&] { calls = RoomClient::FindView(id)->Get<RoomProbe>()->AnyValues.size(); });
        return calls == CALLS;
    }, 10));
    Log::SetPrintLevel(Log::Level::Info);
    for (int i = 0; i < 200 && sleeper.GetState() != RoomConnection::State::Closed; ++i) {
        sleeper.Poll(received);
        cluster.Step();
    }
    EXPECT_EQ(sleeper.GetState(), RoomConnection::State::Closed);
    EXPECT_EQ(sleeper.CloseReason(), std::string("refused by the server: ") + QUEUE_FULL_REASON);
    ASSERT_TRUE(cluster.RunUntil([&] {
        int players = 0;
        cluster.With(0, [&] { players = RoomClient::CurrentRoom()->PlayerCount(); });
        return players == 2;
    }));
}
