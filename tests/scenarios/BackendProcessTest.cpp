/*
 * Starts a real server as a child process, learns its port from the line it prints, and points the
 * backend client at it over HTTP. A login by device id must then fill the player's profile, and
 * the server must exit with 0 after SIGTERM.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "account/UserManager.h"
#include "platform/backend/BackendClient.h"
#include "platform/engine/Runtime.h"
#include "support/ChildProcess.h"
#include "support/TestClient.h"

// The game signs in over HTTP to the backend of a zonefall-server process.
namespace {

TEST(BackendProcess, AClientSignsInByDeviceIdAndLoadsItsProfileFromTheServerProcess) {
    TempFolder data("zonefall-backend-process");
    ChildProcess server = SpawnProcess({ZF_SERVER_BINARY, "--rooms-port", "-1", "--backend-port", "0", "--backend-data",
                                        (data.Path() / "server").string()});
    ASSERT_GT(server.Pid, 0);
    ProcessReaper reaper{server.Pid};
    std::string banner;
    unsigned port = 0;
    // The port asked for is 0, so the real one comes from the banner. A line that does not match
    // leaves port at 0, and up to five lines are tried.
    for (int i = 0; i < 5 && port == 0; ++i) {
        banner = ReadLine(server.Output);
        std::sscanf(banner.c_str(), "zonefall-server: backend on port %u", &port);
    }
    ASSERT_NE(port, 0u) << banner;

    TestClient client;
    BackendClient::Current().UseHttp("127.0.0.1", static_cast<int>(port));
    auto* manager = client.GetScene().CreateObject("UserManager")->Add<UserManager>();
    manager->LoginDeviceId();
    // The login advances as frames are stepped; the 1 ms sleep gives the other process time to
    // answer, so the limit is at least 3 s.
    for (int i = 0; i < 3000 && !*UserManager::IsAuthorized; ++i) {
        client.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(*UserManager::IsAuthorized);
    EXPECT_FALSE(UserManager::UserID->empty());
    EXPECT_EQ(*UserManager::UserMoney, 1000) << "a new account starts with the balance the data gives";
    EXPECT_EQ(UserManager::UserDailyQuests->value().Quests.size(), 3u);
    BackendClient::Current().UseTransport(nullptr);

    ::kill(server.Pid, SIGTERM);
    EXPECT_EQ(WaitProcess(server.Pid, 10), 0);
    server.Pid = -1;
    ::close(server.Output);
}

}  // namespace
