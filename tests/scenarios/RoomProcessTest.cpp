#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/rooms/EnetRoomConnection.h"
#include "platform/rooms/RoomMessage.h"
#include "support/ChildProcess.h"

// zonefall-server as its own process, with two clients in two more.
TEST(RoomProcesses, TwoClientProcessesExchangeCallsAndStreamsThroughTheServerProcess) {
    ChildProcess server = SpawnProcess({ZF_SERVER_BINARY, "--rooms-port", "0"});
    ASSERT_GT(server.Pid, 0);
    ProcessReaper serverReaper{server.Pid};
    std::string banner = ReadLine(server.Output);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(banner.c_str(), "zonefall-server: rooms on port %u", &port), 1) << banner;

    ChildProcess a = SpawnProcess({ZF_ROOM_PEER_BINARY, "--port", std::to_string(port), "--role", "a", "--timeout", "50"});
    ChildProcess b = SpawnProcess({ZF_ROOM_PEER_BINARY, "--port", std::to_string(port), "--role", "b", "--timeout", "50"});
    ProcessReaper reaperA{a.Pid}, reaperB{b.Pid};
    int statusA = WaitProcess(a.Pid, 60);
    int statusB = WaitProcess(b.Pid, 60);
    std::string outA = ReadAll(a.Output);
    std::string outB = ReadAll(b.Output);
    EXPECT_EQ(statusA, 0) << outA;
    EXPECT_EQ(statusB, 0) << outB;
    EXPECT_NE(outA.find("20 calls"), std::string::npos) << outA;
    EXPECT_NE(outB.find("20 calls"), std::string::npos) << outB;

    ::kill(server.Pid, SIGTERM);
    EXPECT_EQ(WaitProcess(server.Pid, 10), 0);
    server.Pid = a.Pid = b.Pid = -1;
    EXPECT_NE(ReadAll(server.Output).find("stopped"), std::string::npos);
    ::close(server.Output);
    ::close(a.Output);
    ::close(b.Output);
}

// The room service's address and peer limit are zonefall-server's flags.
TEST(RoomProcesses, TheServerBindsItsRoomsHostAndRefusesClientsPastItsLimit) {
    ChildProcess server = SpawnProcess({ZF_SERVER_BINARY, "--rooms-port", "0", "--rooms-host", "127.0.0.1", "--rooms-max-clients", "1"});
    ASSERT_GT(server.Pid, 0);
    ProcessReaper serverReaper{server.Pid};
    std::string banner = ReadLine(server.Output);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(banner.c_str(), "zonefall-server: rooms on port %u", &port), 1) << banner;

    EnetRoomConnection first("127.0.0.1", static_cast<uint16_t>(port));
    std::vector<std::vector<uint8_t>> firstReceived, secondReceived;
    for (int i = 0; i < 300 && first.GetState() != RoomConnection::State::Open; ++i) {
        first.Poll(firstReceived);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(first.GetState(), RoomConnection::State::Open);
    EnetRoomConnection second("127.0.0.1", static_cast<uint16_t>(port), "127.0.1.7");
    std::string refusal;
    for (int i = 0; i < 300 && refusal.empty(); ++i) {
        first.Poll(firstReceived);
        second.Poll(secondReceived);
        for (auto& bytes : secondReceived)
            if (auto message = RoomMessage::Decode(bytes); message && message->Get<RoomMessages::Refused>())
                refusal = message->Get<RoomMessages::Refused>()->Reason;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(refusal, "the server is full");
    EXPECT_EQ(first.GetState(), RoomConnection::State::Open);

    ::kill(server.Pid, SIGTERM);
    EXPECT_EQ(WaitProcess(server.Pid, 10), 0);
    server.Pid = -1;
    ::close(server.Output);
}
