// What the room service costs: the server's work per message fanned out to
// a room's members, and the bytes one client sends and receives in a
// 16-character room streaming character-shaped state at 8 per second.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Templates.h"
#include "platform/rooms/EnetRoomConnection.h"
#include "platform/rooms/EnetRoomHost.h"
#include "platform/rooms/InProcessRoomHub.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "platform/rooms/RoomServer.h"

namespace {
namespace Msg = RoomMessages;

// The character stream: position, movement, (yaw, pitch), movement status.
class CharacterShapedStream : public Component, public StreamObserver {
public:
    Vector3 Position{0};
    Vector3 Movement{0};
    Vector2 Angles{0};
    uint8_t Status = 1;
    // Needs the NetworkView to be on the object already, so the template adds the view before this
    // component.
    void OnCreate() override { Get<NetworkView>()->Observe(this); }
    void StreamState(ViewStream& stream, const CallInfo&) override {
        // One method serves both directions, so the reads must follow the order and types of the
        // writes exactly.
        if (stream.IsWriting()) {
            stream.Write(Position);
            stream.Write(Movement);
            stream.Write(Angles);
            stream.Write(Status);
        } else {
            // Stops at the first read that fails, leaving the later fields at their previous
            // values.
            stream.Read(Position) && stream.Read(Movement) && stream.Read(Angles) && stream.Read(Status);
        }
    }
};
// 12 + 12 + 8 + 1 = 33 bytes: the bare fields without type tags, ids or framing, as the floor to
// compare the traffic with.
constexpr double RAW_UPDATE_BYTES = 3 * 4 + 3 * 4 + 2 * 4 + 1;

void RegisterBenchCharacter() {
    // Two benchmarks ask for this template, and either may run first or alone.
    static std::once_flag once;
    std::call_once(once, [] {
        Templates::Register("BenchCharacter", [](SceneObject& root) {
            root.Add<NetworkView>();
            root.Add<CharacterShapedStream>();
        });
    });
}

void BM_ServerFanOut(benchmark::State& state) {
    int members = static_cast<int>(state.range(0));
    uint64_t sends = 0;
    // No network here: the send callback only counts and the clock stands still at 1.0, so the
    // timing covers the server's own work and not a transport.
    RoomServer server({}, [&](RoomServer::PeerId, const std::vector<uint8_t>&, bool) { ++sends; }, [] { return 1.0; });
    auto send = [&](RoomServer::PeerId peer, const RoomMessage& m) { server.PeerMessage(peer, m.Encode()); };
    for (int i = 1; i <= members; ++i) {
        // Each peer connects, says hello and only then enters the room. Peer 1 goes first because
        // the others can join only a room that exists.
        server.PeerConnected(static_cast<RoomServer::PeerId>(i));
        send(i, Msg::Hello{.AppVersion = "1", .Nickname = "p", .UserId = fmt::format("u{}", i), .Region = "eu",
                           .ProtocolVersion = ROOM_PROTOCOL_VERSION});
        if (i == 1)
            send(i, Msg::CreateRoom{.Name = "bench"});
        else
            send(i, Msg::JoinRoom{.Name = "bench"});
    }
    // Gives the room view 1001, which the measured messages refer to.
    send(1, Msg::Instantiate{.Template = "T", .ViewIds = {1001}});
    bool stream = state.range(1) != 0;
    // Encoded once, outside the loop, so the sender's encoding isn't part of the measured cost.
    auto bytes = stream ? RoomMessage::Encode(Msg::Stream{.ViewId = 1001,
                                                          .Values = {Vector3(1, 2, 3), Vector3(0.5f, 0, 1), Vector2(90, -5), uint8_t{2}},
                                                          .SentTime = 1.0})
                        : RoomMessage::Encode(Msg::Call{.ViewId = 1001,
                                                        .Method = "OnChangeHealthNetwork",
                                                        .To = 1,
                                                        .Arguments = {int32_t{3001}, -20.0f},
                                                        .SentTime = 1.0});
    // Joining and instantiating went through the same callback; without this reset they would
    // count as deliveries.
    sends = 0;
    for (auto _ : state) server.PeerMessage(1, bytes);
    // Items are incoming messages, not the copies sent on, so the rate falls as the room grows if
    // each copy costs time.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["deliveries_per_message"] = static_cast<double>(sends) / static_cast<double>(state.iterations());
    state.SetLabel(stream ? "stream update" : "remote call");
}
// Four room sizes, each with a remote call (0) and a stream update (1), make eight runs.
BENCHMARK(BM_ServerFanOut)->ArgsProduct({{2, 8, 16, 32}, {0, 1}});

void BM_ClientBandwidthIn16CharacterRoom(benchmark::State& state) {
    RegisterBenchCharacter();
    const int CLIENTS = 16;
    const double SECONDS = 10;
    double sentPerSecond = 0, receivedPerSecond = 0;
    for (auto _ : state) {
        // Declared before the clients, so they are destroyed while the hub they connect through
        // still exists.
        InProcessRoomHub hub;
        std::vector<std::unique_ptr<ClientContext>> clients;
        // Makes client i current while fn runs; RoomClient and Runtime calls then act on that
        // client alone.
        auto with = [&](int i, auto&& fn) {
            ClientContext::Scope scope(*clients[static_cast<size_t>(i)]);
            fn();
        };
        auto stepAll = [&](int frames) {
            for (int f = 0; f < frames; ++f) {
                // The hub's clock and the clients' fixed frame time both move by 1/60 s, so the
                // ten seconds are simulated and needn't take ten real ones.
                hub.Advance(1.0 / 60);
                for (int i = 0; i < CLIENTS; ++i) with(i, [] { Runtime::Current().Step(); });
            }
        };
        for (int i = 0; i < CLIENTS; ++i) {
            clients.push_back(std::make_unique<ClientContext>(ClientContext::Options{i, fmt::format("c{}", i), 1, {}}));
            with(i, [&] {
                Runtime::Current().SetFixedFrameTime(1.0 / 60);
                // The connector has to be in place before Connect asks for a connection.
                RoomClient::SetConnector(hub.Connector());
                // The raw figures below multiply by the same 8, so change them together.
                RoomClient::SetSerializationRate(8);
                RoomClient::Connect();
            });
        }
        // Connecting, creating, joining and instantiating each depend on the one before, so frames
        // run in between to let the messages through.
        stepAll(3);
        with(0, [] { RoomClient::CreateRoom("bench", {}); });
        stepAll(3);
        for (int i = 1; i < CLIENTS; ++i) with(i, [] { RoomClient::JoinRoom("bench"); });
        stepAll(3);
        for (int i = 0; i < CLIENTS; ++i) with(i, [] { RoomClient::Instantiate("BenchCharacter", Vector3(0), Math::Identity()); });
        // Half a second for the joining and instantiating traffic to pass, so the window holds
        // steady streaming.
        stepAll(30);
        // Measure what client 1 sends and receives while everyone moves.
        uint64_t sent0 = 0, received0 = 0;
        with(1, [&] {
            sent0 = RoomClient::BytesSent();
            received0 = RoomClient::BytesReceived();
        });
        int frames = static_cast<int>(SECONDS * 60);
        for (int f = 0; f < frames; ++f) {
            for (int i = 0; i < CLIENTS; ++i)
                with(i, [&] {
                    // Each scene also holds the other clients' characters, and only the client's
                    // own may be moved here. 0.05 m a frame is 3 m/s, so the streamed position
                    // changes constantly.
                    for (auto* character : Runtime::Current().ActiveScene().FindAllByType<CharacterShapedStream>())
                        if (character->Get<NetworkView>()->IsMine()) character->Position.x += 0.05f;
                });
            stepAll(1);
        }
        with(1, [&] {
            // The counters run from the start of the connection, so the rate is the growth over
            // the window divided by its ten seconds.
            sentPerSecond = static_cast<double>(RoomClient::BytesSent() - sent0) / SECONDS;
            receivedPerSecond = static_cast<double>(RoomClient::BytesReceived() - received0) / SECONDS;
        });
    }
    double rawSent = RAW_UPDATE_BYTES * 8;
    // One update from each of the 15 others: 33 * 8 * 15 = 3,960 bytes a second, against 264 sent.
    double rawReceived = RAW_UPDATE_BYTES * 8 * (CLIENTS - 1);
    state.counters["sent_B_per_s"] = sentPerSecond;
    state.counters["received_B_per_s"] = receivedPerSecond;
    state.counters["raw_sent_B_per_s"] = rawSent;
    state.counters["raw_received_B_per_s"] = rawReceived;
    // Received traffic over bare fields: 5,940 bytes a second would show as 1.5.
    state.counters["overhead_x"] = receivedPerSecond / rawReceived;
}
// One pass is enough, since the counters are the result and the time is not.
BENCHMARK(BM_ClientBandwidthIn16CharacterRoom)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same room over ENet on loopback, in real time, counting what crosses the socket.
void BM_ClientBandwidthOverUdp(benchmark::State& state) {
    const int CLIENTS = 16;
    const double SECONDS = 3;
    // 20 bytes of IPv4 header and 8 of UDP on each datagram, which the datagram byte counts don't
    // include.
    constexpr double IP_UDP_HEADER = 28;
    RegisterBenchCharacter();
    double sent = 0, received = 0, messageSent = 0, messageReceived = 0;
    for (auto _ : state) {
        EnetRoomHost::Options hostOptions;
        hostOptions.BindAddress = "127.0.0.1";
        EnetRoomHost host(hostOptions);
        host.Start();
        // Borrowed from client 1, which owns the connection; it must not be used after
        // clients.clear().
        EnetRoomConnection* watched = nullptr;
        std::vector<std::unique_ptr<ClientContext>> clients;
        auto with = [&](int i, auto&& fn) {
            ClientContext::Scope scope(*clients[static_cast<size_t>(i)]);
            fn();
        };
        auto frame = [&] {
            // Set before the work, so the clients' own time counts towards the 16.7 ms frame. If
            // the work takes longer, the sleep returns at once.
            auto next = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
            for (int i = 0; i < CLIENTS; ++i)
                with(i, [&] {
                    for (auto* character : Runtime::Current().ActiveScene().FindAllByType<CharacterShapedStream>())
                        if (character->Get<NetworkView>()->IsMine()) character->Position.x += 0.05f;
                    Runtime::Current().Step();
                });
            std::this_thread::sleep_until(next);
        };
        for (int i = 0; i < CLIENTS; ++i) {
            clients.push_back(std::make_unique<ClientContext>(ClientContext::Options{i, fmt::format("c{}", i), 1, {}}));
            with(i, [&] {
                Runtime::Current().SetFixedFrameTime(1.0 / 60);
                uint16_t port = host.Port();
                // i and port are copied because the connector is kept beyond this loop pass;
                // watched is captured by reference so that the connector can fill it in.
                RoomClient::SetConnector([&, i, port]() -> std::unique_ptr<RoomConnection> {
                    // Each client from its own loopback address, as players come from theirs.
                    auto connection = std::make_unique<EnetRoomConnection>("127.0.0.1", port, fmt::format("127.0.1.{}", i + 1));
                    if (i == 1) watched = connection.get();
                    return connection;
                });
                RoomClient::SetSerializationRate(8);
                RoomClient::Connect();
            });
        }
        // Real sockets need an unknown number of frames, so this polls instead of running a fixed
        // few. It goes on after 300 frames, about five seconds, whether or not done() holds.
        auto until = [&](auto&& done) {
            for (int f = 0; f < 300 && !done(); ++f) frame();
        };
        until([&] {
            bool all = true;
            for (int i = 0; i < CLIENTS; ++i) with(i, [&] { all = all && RoomClient::State() == RoomClient::ClientState::ConnectedToMaster; });
            return all;
        });
        with(0, [] { RoomClient::CreateRoom("bench", {}); });
        until([&] {
            bool in = false;
            with(0, [&] { in = RoomClient::InRoom(); });
            return in;
        });
        for (int i = 1; i < CLIENTS; ++i) with(i, [] { RoomClient::JoinRoom("bench"); });
        until([&] {
            bool all = true;
            for (int i = 0; i < CLIENTS; ++i) with(i, [&] { all = all && RoomClient::InRoom(); });
            return all;
        });
        for (int i = 0; i < CLIENTS; ++i) with(i, [] { RoomClient::Instantiate("BenchCharacter", Vector3(0), Math::Identity()); });
        // One second for the setup traffic to drain before the counters are read.
        for (int f = 0; f < 60; ++f) frame();
        uint64_t s0 = watched->DatagramBytesSent(), r0 = watched->DatagramBytesReceived();
        uint64_t sp0 = watched->DatagramsSent(), rp0 = watched->DatagramsReceived();
        uint64_t ms0 = watched->BytesSent(), mr0 = watched->BytesReceived();
        for (int f = 0; f < static_cast<int>(SECONDS * 60); ++f) frame();
        // Headers are charged per datagram: 2,400 bytes in 30 datagrams over 3 s give (2,400 +
        // 840) / 3 = 1,080 bytes a second.
        sent = (static_cast<double>(watched->DatagramBytesSent() - s0) + IP_UDP_HEADER * static_cast<double>(watched->DatagramsSent() - sp0)) / SECONDS;
        received = (static_cast<double>(watched->DatagramBytesReceived() - r0) + IP_UDP_HEADER * static_cast<double>(watched->DatagramsReceived() - rp0)) / SECONDS;
        // The same window counted in messages; the gap to the datagram figure is what the
        // transport adds.
        messageSent = static_cast<double>(watched->BytesSent() - ms0) / SECONDS;
        messageReceived = static_cast<double>(watched->BytesReceived() - mr0) / SECONDS;
        // The clients go while the host is still running, and only after the last read through
        // watched.
        clients.clear();
        host.Stop();
    }
    state.counters["udp_sent_B_per_s"] = sent;
    state.counters["udp_received_B_per_s"] = received;
    state.counters["message_sent_B_per_s"] = messageSent;
    state.counters["message_received_B_per_s"] = messageReceived;
    state.counters["raw_received_B_per_s"] = RAW_UPDATE_BYTES * 8 * (CLIENTS - 1);
}
// The frames mostly sleep, so CPU time would say little about how long the run takes.
BENCHMARK(BM_ClientBandwidthOverUdp)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What keeping an idle connection alive costs on the wire, each way, with our heartbeats (1)
// and with them as good as off (0): the difference is the heartbeats' own cost.
void BM_IdleConnectionLiveness(benchmark::State& state) {
    const double SECONDS = 3;
    constexpr double IP_UDP_HEADER = 28;
    EnetLiveness liveness;
    // Argument 1 keeps the default liveness. Host and connection both get the same values, so
    // neither end sends heartbeats at another pace.
    if (state.range(0) == 0) liveness = EnetLiveness{1000, 10000};
    double sent = 0, received = 0;
    for (auto _ : state) {
        EnetRoomHost::Options hostOptions;
        hostOptions.BindAddress = "127.0.0.1";
        hostOptions.Liveness = liveness;
        EnetRoomHost host(hostOptions);
        host.Start();
        EnetRoomConnection connection("127.0.0.1", host.Port(), {}, liveness);
        std::vector<std::vector<uint8_t>> ignored;
        // Stands in for a client's frame loop, polling about 60 times a second. The benchmark
        // sends no messages of its own, so the traffic left is what the connection itself needs.
        auto run = [&](double seconds) {
            auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < end) {
                connection.Poll(ignored);
                std::this_thread::sleep_for(std::chrono::microseconds(16667));
            }
        };
        // Lets the connection's opening exchange pass before the counters are read.
        run(1);
        uint64_t s0 = connection.DatagramBytesSent(), r0 = connection.DatagramBytesReceived();
        uint64_t sp0 = connection.DatagramsSent(), rp0 = connection.DatagramsReceived();
        run(SECONDS);
        sent = (static_cast<double>(connection.DatagramBytesSent() - s0) + IP_UDP_HEADER * static_cast<double>(connection.DatagramsSent() - sp0)) / SECONDS;
        received = (static_cast<double>(connection.DatagramBytesReceived() - r0) + IP_UDP_HEADER * static_cast<double>(connection.DatagramsReceived() - rp0)) / SECONDS;
        host.Stop();
    }
    state.counters["udp_sent_B_per_s"] = sent;
    state.counters["udp_received_B_per_s"] = received;
}
BENCHMARK(BM_IdleConnectionLiveness)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace

BENCHMARK_MAIN();
