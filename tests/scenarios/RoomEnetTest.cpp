#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
