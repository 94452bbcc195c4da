// A game client in a process of its own, for the test that runs
// zonefall-server and two clients as separate programs. It joins the room
// "duo" (role a creates it), streams its probe and sends calls, and exits 0
// once it has every call and some stream updates from the other client.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Runtime.h"
#include "platform/rooms/EnetRoomConnection.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "support/RoomProbe.h"

int main(int argc, char** argv) {
    CLI::App app{"zonefall room peer (test helper)"};
    int port = 0;
    std::string role = "a";
    int calls = 20;
    double timeout = 20;
    app.add_option("--port", port, "room service UDP port")->required()->check(CLI::Range(1, 65535));
    app.add_option("--role", role, "a creates the room, b joins it")->check(CLI::IsMember({"a", "b"}));
    app.add_option("--calls", calls, "calls each side sends")->check(CLI::Range(1, 1000));
    app.add_option("--timeout", timeout, "seconds before giving up");
    CLI11_PARSE(app, argc, argv);

    ClientContext context(ClientContext::Options{role == "a" ? 1 : 2, "peer-" + role, 1, {}});
    ClientContext::Scope scope(context);
    RoomProbe::RegisterContent();
    Runtime::Current().SetFixedFrameTime(1.0 / 60);
    RoomClient::SetConnector(EnetRoomConnection::Connector("127.0.0.1", static_cast<uint16_t>(port)));
    RoomClient::SetNickname("Peer-" + role);
    RoomClient::SetUserId("peer-" + role);
    RoomClient::SetSerializationRate(8);

    Subscription master = RoomClient::EventConnectedToMaster->Subscribe([&] {
        if (role == "a")
            RoomClient::CreateRoom("duo", {});
        else
            RoomClient::JoinRoom("duo");
    });
    // b may ask before a has made the room; it asks again.
    Subscription failed = RoomClient::EventJoinRoomFailed->Subscribe([](RoomError, const std::string&) { RoomClient::JoinRoom("duo"); });
    RoomClient::Connect();

    RoomProbe* mine = nullptr;
    int sent = 0;
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    while (elapsed() < timeout) {
        Runtime::Current().Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!RoomClient::InRoom()) continue;
        if (!mine) {
            if (RoomClient::CurrentRoom()->PlayerCount() < 2) continue;
            mine = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<RoomProbe>();
        }
        mine->Position.x += 0.1f;
        if (sent < calls) mine->View()->Call(RoomProbe::SEQ_CALL, ToOthers, sent++);
        int otherActor = RoomClient::LocalActor() == 1 ? 2 : 1;
        NetworkView* theirs = RoomClient::FindView(otherActor * VIEW_IDS_PER_ACTOR + 1);
        if (!theirs) continue;
        RoomProbe* probe = theirs->Get<RoomProbe>();
        if (static_cast<int>(probe->Calls.size()) < calls || probe->Samples.size() < 5) continue;
        for (int n = 0; n < calls; ++n)
            if (probe->Calls[n].Number != n || probe->Calls[n].Info.SenderActor != otherActor) {
                std::printf("peer %s: call %d out of order\n", role.c_str(), n);
                return 2;
            }
        std::printf("peer %s: %d calls and %zu stream updates from actor %d\n", role.c_str(), calls, probe->Samples.size(), otherActor);
        std::fflush(stdout);
        // Stay a moment so the other side gets our last messages too.
        for (int k = 0; k < 100; ++k) {
            Runtime::Current().Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }
    std::printf("peer %s: timed out\n", role.c_str());
    return 1;
}
