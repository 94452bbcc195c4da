// One client of a soak run, in a process of its own: it stays in the room
// "soak" (creating it when it is not there, connecting and joining again
// when its connection is lost), streams a counter, sends numbered calls to
// the others and prints what it sees in the lines SoakReport reads.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/rooms/EnetRoomConnection.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "soak/SoakProbe.h"

namespace {
// Steady time does not jump when the system clock is set. On Linux all processes of one machine
// share it, so a send time printed by one client can be compared with another's.
double Clock() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
}  // namespace

// Sets up the client, subscribes to the room events and then steps the runtime at a fixed pace
// until the time is up. The event handlers only note what is due, or ask for the next room step;
// timed retries are carried out by the loop.
int main(int argc, char** argv) {
    CLI::App app{"zonefall soak client (test helper)"};
    int port = 0;
    int index = 0;
    double seconds = 60;
    double drain = 8;
    double callRate = 10;
    int serializationRate = 10;
    app.add_option("--port", port, "room service UDP port")->required()->check(CLI::Range(1, 65535));
    app.add_option("--index", index, "this client's number in the run")->check(CLI::Range(0, 1000));
    app.add_option("--seconds", seconds, "how long to run")->check(CLI::Range(1.0, 86400.0));
    app.add_option("--drain", drain, "seconds at the end without sending calls, so the last ones can arrive")->check(CLI::Range(0.0, 600.0));
    app.add_option("--call-rate", callRate, "calls per second to the others")->check(CLI::Range(0.1, 200.0));
    app.add_option("--serialization-rate", serializationRate, "stream updates per second")->check(CLI::Range(1, 100));
    // Returns from main with an exit code when an argument is missing or out of range, so the code
    // below sees checked values. The lower limit on the call rate keeps 1 / callRate finite.
    CLI11_PARSE(app, argc, argv);

    std::string name = "soak-" + std::to_string(index);
    // The numbers start at 1 for client 0, and clients with different indexes get different names
    // and numbers.
    ClientContext context(ClientContext::Options{index + 1, name, static_cast<uint64_t>(index + 1), {}});
    ClientContext::Scope scope(context);
    SoakProbe::RegisterContent();
    const double FRAME = 1.0 / 60;
    Runtime::Current().SetFixedFrameTime(FRAME);
    RoomClient::SetConnector(EnetRoomConnection::Connector("127.0.0.1", static_cast<uint16_t>(port)));
    RoomClient::SetNickname(name);
    RoomClient::SetUserId(name);
    RoomClient::SetSerializationRate(serializationRate);

    double start = Clock();
    // A negative time means that nothing is planned.
    double reconnectAt = -1;
    double rejoinAt = -1;
    auto print = [](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        // Flushed line by line, so a reader on a pipe sees each line at once and a killed process
        // loses none already printed.
        std::fflush(stdout);
    };
    SoakProbe::CallReceived = [&](int client, int sequence, double sentAt) {
        // Receive time first, send time last: 12.3500 and 12.3000 mean the call took 0.05 s.
        print(fmt::format("C {:.4f} {} {} {:.4f}", Clock(), client, sequence, sentAt));
    };
    long streams = 0;
    SoakProbe::StreamReceived = [&] { ++streams; };

    // Joining is tried first and the room is created only when it does not exist. If another
    // client creates it in between, creating fails and the client joins after all.
    Subscription master = RoomClient::EventConnectedToMaster->Subscribe([] { RoomClient::JoinRoom("soak"); });
    Subscription joinFailed = RoomClient::EventJoinRoomFailed->Subscribe([&](RoomError error, const std::string&) {
        if (error == RoomError::NoSuchRoom)
            RoomClient::CreateRoom("soak", {});
        else
            rejoinAt = Clock() + 0.5;  // the server has not yet noticed this player's last connection is gone
    });
    Subscription createFailed =
        RoomClient::EventCreateRoomFailed->Subscribe([](RoomError, const std::string&) { RoomClient::JoinRoom("soak"); });
    SoakProbe* mine = nullptr;
    Subscription joined = RoomClient::EventJoinedRoom->Subscribe([&] {
        print(fmt::format("J {:.4f} {}", Clock(), RoomClient::LocalActor()));
        // Each successful join makes a new probe, so the pointer is replaced here and cleared when
        // the connection is lost.
        mine = RoomClient::Instantiate("SoakProbe", Vector3(0), Math::Identity())->Get<SoakProbe>();
    });
    Subscription left = RoomClient::EventPlayerLeft->Subscribe(
        [&](const RoomPlayer& player) { print(fmt::format("L {:.4f} {}", Clock(), player.ActorNumber)); });
    Subscription disconnected = RoomClient::EventDisconnected->Subscribe([&](const std::string& reason) {
        print(fmt::format("D {:.4f} {}", Clock(), reason));
        mine = nullptr;
        reconnectAt = Clock() + 1;
    });
    RoomClient::Connect();

    // Not reset on a reconnect, so a number stands for one call over the whole run.
    int sequence = 0;
    double nextCall = start;
    double nextReport = start + 1;
    double nextFrame = start;
    double lastFrame = start;
    double longestGap = 0;
    while (Clock() - start < seconds) {
        Runtime::Current().Step();
        double now = Clock();
        longestGap = std::max(longestGap, now - lastFrame);
        lastFrame = now;
        if (reconnectAt >= 0 && now >= reconnectAt) {
            reconnectAt = -1;
            RoomClient::Connect();
        }
        if (rejoinAt >= 0 && now >= rejoinAt) {
            rejoinAt = -1;
            RoomClient::JoinRoom("soak");
        }
        if (mine && RoomClient::InRoom()) {
            ++mine->Counter;
            // Sends all calls that have come due: at 10 per second, a frame at 5.25 with nextCall
            // at 5.0 sends three, and the next is due at 5.3. With 60 seconds and a drain of 8,
            // sending stops at 52; a drain as long as the run sends none.
            for (; nextCall <= now && now - start < seconds - drain; nextCall += 1 / callRate) {
                mine->View()->Call(SoakProbe::SOAK_CALL, ToOthers, index, sequence, now);
                print(fmt::format("S {:.4f} {}", now, sequence));
                ++sequence;
            }
        } else {
            // Moves along with the clock while out of the room, so that rejoining does not release
            // a burst of overdue calls.
            nextCall = now;
        }
        // Streams and the longest gap cover the time since the last report, and are cleared for
        // the next one.
        if (now >= nextReport) {
            print(fmt::format("U {:.4f} {} {:.3f}", now, streams, longestGap));
            streams = 0;
            longestGap = 0;
            nextReport += 1;
        }
        nextFrame += FRAME;
        double wait = nextFrame - Clock();
        // Waiting for a planned time keeps small sleep errors from adding up. A late frame
        // restarts the plan from now instead of rushing through the missed frames.
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        else
            nextFrame = Clock();
    }
    disconnected = {};  // leaving at the end is not a lost connection
    RoomClient::Disconnect();
    Runtime::Current().Step();
    return 0;
}
