/*
 * Starts the real server binary as a child process, learns its ports from its output, then signs
 * in over HTTP and chats over UDP as outside clients would. Sessions issued on the backend port
 * must be accepted on the chat port, which shows that the two services work together in one
 * process. A second test asks for chat without a backend and expects the process to give up.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "ChatFixture.h"
#include "platform/rooms/EnetRoomConnection.h"
#include "support/ChildProcess.h"

// zonefall-server hosting the chat service beside its backend, whose sessions prove chat user ids.
namespace {

TEST(ChatServerProcess, PlayersSignedInToTheServersBackendChatAndAForgedIdIsRefused) {
    TempFolder data("zonefall-chat-process");
    // The server picks the two ports given as 0, so the test needs no particular port to be free.
    ChildProcess server = SpawnProcess({ZF_SERVER_BINARY, "--rooms-port", "-1", "--backend-port", "0", "--chat-port", "0",
                                        "--backend-data", (data.Path() / "server").string()});
    ASSERT_GT(server.Pid, 0);
    ProcessReaper reaper{server.Pid};
    unsigned backendPort = 0, chatPort = 0;
    // The two lines may come in either order within the first five. sscanf leaves a port untouched
    // when the line does not match its text.
    for (int i = 0; i < 5 && (backendPort == 0 || chatPort == 0); ++i) {
        std::string line = ReadLine(server.Output);
        std::sscanf(line.c_str(), "zonefall-server: backend on port %u", &backendPort);
        std::sscanf(line.c_str(), "zonefall-server: chat on port %u", &chatPort);
    }
    ASSERT_NE(backendPort, 0u);
    ASSERT_NE(chatPort, 0u);

    httplib::Client http("127.0.0.1", static_cast<int>(backendPort));
    auto signIn = [&](const std::string& device) {
        auto answer = http.Post("/v1/sign-in/device", nlohmann::json{{"titleId", "zonefall"}, {"deviceId", device}}.dump(),
                                "application/json");
        // EXPECT and not ASSERT, which cannot be used in a lambda that returns a value; a failed
        // call goes on with an empty id and session.
        EXPECT_TRUE(answer && answer->status == 200);
        auto body = nlohmann::json::parse(answer ? answer->body : "{}");
        return ChatBackend::Player{body.value("playerId", ""), body.value("session", "")};
    };
    auto a = signIn("device-a"), b = signIn("device-b");

    ChatClients clients(EnetRoomConnection::Connector("127.0.0.1", static_cast<uint16_t>(chatPort)),
                        [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); });
    auto& first = clients.Connect(a);
    auto& second = clients.Connect(b);
    auto& forged = clients.Connect({a.Id, b.Session});
    auto runUntil = [&](const std::function<bool()>& done) {
        // 2000 frames of 5 ms, so at least ten seconds before giving up.
        for (int i = 0; i < 2000 && !done(); ++i) clients.Run(0.005, 0.005);
        return done();
    };
    ASSERT_TRUE(runUntil([&] { return first.Client->CanChat() && second.Client->CanChat() && !forged.Record->Disconnects.empty(); }));
    EXPECT_EQ(forged.Record->Disconnects, std::vector<std::string>{ChatServer::SESSION_REASON});
    EXPECT_EQ(first.Record->Disconnects.size(), 0u) << "the forged connection did not replace the real one";

    first.Client->AddPresenceSubscriptions({b.Id});
    // Waits for the first report before the change, or the online value 2 could be missed.
    ASSERT_TRUE(runUntil([&] { return !first.Record->Presences.empty(); }));
    second.Client->SetPresence(ChatPresence::Away);
    second.Client->SendPrivateMessage(a.Id, "101:Bob:lobby-7");
    ASSERT_TRUE(runUntil([&] { return first.Record->PresencesOf(b.Id).size() == 2 && !first.Record->Privates.empty(); }));
    EXPECT_EQ(first.Record->PresencesOf(b.Id), (std::vector<int>{2, 3}));
    EXPECT_EQ(first.Record->Privates[0].Sender, b.Id);

    ::kill(server.Pid, SIGTERM);
    EXPECT_EQ(WaitProcess(server.Pid, 10), 0);
    // The child has been waited for, so its id may soon belong to another process.
    server.Pid = -1;
    ::close(server.Output);
}

TEST(ChatServerProcess, TheChatServiceRefusesToStartWithoutTheBackend) {
    ChildProcess server = SpawnProcess({ZF_SERVER_BINARY, "--rooms-port", "-1", "--chat-port", "0"});
    ASSERT_GT(server.Pid, 0);
    ProcessReaper reaper{server.Pid};
    // Exit code 1 within the wait, not a server that runs on without chat.
    EXPECT_EQ(WaitProcess(server.Pid, 10), 1);
    server.Pid = -1;
    ::close(server.Output);
}

}  // namespace
