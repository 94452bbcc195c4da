// What one character's network view costs on the wire: the bytes per second
// that another client receives for one walking character (the room's own
// traffic measured without it taken off), and the size of one record in the
// owner's message and in the server's, against the raw bytes of its fields
// (position, movement, yaw and pitch, movement status) at the same rate.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <vector>

#include "character/Character.h"
#include "character/CharacterNetworkView.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/RigidBody.h"
#include "platform/rooms/InProcessRoomHub.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "platform/rooms/RoomMessage.h"
#include "scenes/PlayerCharacterTemplate.h"

namespace {
namespace Msg = RoomMessages;

constexpr int RATE = 8;
constexpr double FRAME = 1.0 / 60;
constexpr double SECONDS = 10;
constexpr double RAW_RECORD_BYTES = 3 * 4 + 3 * 4 + 2 * 4 + 1;

// Bytes per second that the watching client receives while the owner's character (if any) walks.
double WatcherBytesPerSecond(bool withCharacter) {
    InProcessRoomHub hub;
    std::vector<std::unique_ptr<ClientContext>> clients;
    auto with = [&](int i, auto&& fn) {
        ClientContext::Scope scope(*clients[static_cast<size_t>(i)]);
        fn();
    };
    auto step = [&](int frames, auto&& beforeEach) {
        for (int f = 0; f < frames; ++f) {
            beforeEach();
            hub.Advance(FRAME);
            for (int i = 0; i < 2; ++i) with(i, [] { Runtime::Current().Step(); });
        }
    };
    auto nothing = [] {};
    for (int i = 0; i < 2; ++i) {
        clients.push_back(std::make_unique<ClientContext>(ClientContext::Options{i, fmt::format("stream{}", i), 1, {}}));
        with(i, [&] {
            Runtime::Current().SetFixedFrameTime(FRAME);
            RoomClient::SetConnector(hub.Connector());
            RoomClient::SetSerializationRate(RATE);
            RoomClient::Connect();
        });
    }
    step(3, nothing);
    with(0, [] { RoomClient::CreateRoom("stream", {}); });
    step(3, nothing);
    with(1, [] { RoomClient::JoinRoom("stream"); });
    step(3, nothing);
    int viewId = 0;
    if (withCharacter)
        with(0, [&] {
            SceneObject* o = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, Vector3(0, 2, 0), Math::Identity(), 0,
                                                     Character::GenerateInstantiationData("Walker", 1, 0, 7));
            viewId = o->Get<NetworkView>()->ViewId();
        });
    step(30, nothing);
    uint64_t before = 0;
    with(1, [&] { before = RoomClient::BytesReceived(); });
    // The owner's character walks ahead at 2.5 m/s, floating where the bench has no ground.
    auto walk = [&] {
        if (!withCharacter) return;
        with(0, [&] {
            NetworkView* view = RoomClient::FindView(viewId);
            if (!view) return;
            auto* body = view->Get<RigidBody>();
            body->SetUseGravity(false);
            body->SetVelocity(Vector3(0, 0, 2.5f));
        });
    };
    step(static_cast<int>(SECONDS / FRAME), walk);
    uint64_t after = 0;
    with(1, [&] { after = RoomClient::BytesReceived(); });
    return static_cast<double>(after - before) / SECONDS;
}

// One record exactly as the owner's character writes it.
WireArray OneRecord() {
    ClientContext context(ClientContext::Options{9, "record", 1, {}});
    ClientContext::Scope scope(context);
    Runtime::Current().SetFixedFrameTime(FRAME);
    RoomClient::SetOfflineMode(true);
    SceneObject* o = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, Vector3(10, 2, 10), Math::Identity());
    Runtime::Current().Step();
    ViewStream stream = ViewStream::ForWriting();
    o->Get<CharacterNetworkView>()->StreamState(stream, CallInfo{});
    return stream.Values();
}

void BM_OneCharacterStreamBytesPerSecond(benchmark::State& state) {
    PlayerCharacterTemplate::Register();
    double withCharacter = 0, without = 0;
    for (auto _ : state) {
        withCharacter = WatcherBytesPerSecond(true);
        without = WatcherBytesPerSecond(false);
    }
    WireArray record = OneRecord();
    double sent = static_cast<double>(RoomMessage::Encode(Msg::Stream{.ViewId = 1001, .Values = record, .SentTime = 12.5}).size());
    double relayed = static_cast<double>(
        RoomMessage::Encode(Msg::StreamUpdate{.ViewId = 1001, .Values = record, .Sender = 1, .SentTime = 12.5}).size());
    double raw = RAW_RECORD_BYTES * RATE;
    state.counters["received_B_per_s"] = withCharacter - without;
    state.counters["raw_B_per_s"] = raw;
    state.counters["overhead_x"] = (withCharacter - without) / raw;
    state.counters["owner_record_B"] = sent;
    state.counters["relayed_record_B"] = relayed;
    state.counters["raw_record_B"] = RAW_RECORD_BYTES;
    state.SetLabel(fmt::format("{} values per record at {} per second", record.size(), RATE));
}
BENCHMARK(BM_OneCharacterStreamBytesPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
