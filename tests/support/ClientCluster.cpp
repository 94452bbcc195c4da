#include "support/ClientCluster.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "platform/rooms/EnetRoomConnection.h"
#include "platform/services/OperatingSystem.h"
#include "platform/rooms/EnetRoomHost.h"
#include "platform/rooms/InProcessRoomHub.h"
#include "platform/rooms/RoomClient.h"

ClientCluster::ClientCluster(int clients, uint64_t seed) : ClientCluster(clients, Options{seed}) {}

ClientCluster::ClientCluster(int clients, Options options) : options_(options) {
    RoomConnector connector;
    if (options_.Rooms == Transport::Hub) {
        hub_ = std::make_unique<InProcessRoomHub>(InProcessRoomHub::Options{options_.Latency, options_.Jitter, options_.Seed});
        connector = hub_->Connector();
    } else {
        EnetRoomHost::Options hostOptions;
        hostOptions.BindAddress = "127.0.0.1";
        hostOptions.Server.Seed = options_.Seed;
        host_ = std::make_unique<EnetRoomHost>(hostOptions);
        host_->Start();
        connector = EnetRoomConnection::Connector("127.0.0.1", host_->Port());
    }
    for (int i = 0; i < clients; ++i) {
        auto client = std::make_unique<Client>();
        client->Folder = std::make_unique<TempFolder>("zonefall-client" + std::to_string(i));
        uint64_t clientSeed = options_.Seed * 1000003ULL + static_cast<uint64_t>(i);
        client->Context = std::make_unique<ClientContext>(
            ClientContext::Options{i, "client" + std::to_string(i), clientSeed, client->Folder->Path()});
        // 32 hex digits, written where the operating-system layer keeps the device id, so that
        // OperatingSystem::DeviceUniqueIdentifier() of this client returns it and runs repeat.
        client->DeviceId = fmt::format("{:016x}{:016x}", clientSeed * 0x9E3779B97F4A7C15ULL, (clientSeed + 1) * 0xC2B2AE3D27D4EB4FULL);
        std::ofstream(client->Folder->Path() / OperatingSystem::DEVICE_ID_FILE) << client->DeviceId << "\n";
        clients_.push_back(std::move(client));
        With(i, [&] {
            Runtime::Current().SetFixedFrameTime(FRAME_TIME);
            RoomClient::SetConnector(connector);
            RoomClient::SetNickname("Player" + std::to_string(i));
            RoomClient::SetUserId("user-" + std::to_string(i));
        });
    }
}

ClientCluster::~ClientCluster() {
    // Contexts go before their folders and before the room service, last client first.
    while (!clients_.empty()) clients_.pop_back();
    if (host_) host_->Stop();
}

void ClientCluster::With(int i, const std::function<void()>& fn) {
    ClientContext::Scope scope(*clients_.at(i)->Context);
    fn();
}

void ClientCluster::Step() {
    if (hub_) hub_->Advance(FRAME_TIME);
    for (int i = 0; i < Size(); ++i) With(i, [] { Runtime::Current().Step(); });
    if (host_ && options_.RealSecondsPerStep > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(options_.RealSecondsPerStep));
}

void ClientCluster::Run(double seconds) {
    int frames = static_cast<int>(seconds / FRAME_TIME + 0.5);
    for (int f = 0; f < frames; ++f) Step();
}

bool ClientCluster::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    int frames = static_cast<int>(maxSeconds / FRAME_TIME + 0.5);
    for (int f = 0; f < frames; ++f) {
        if (done()) return true;
        Step();
    }
    return done();
}

bool ClientCluster::All(const std::function<bool()>& fn) {
    bool all = true;
    for (int i = 0; i < Size() && all; ++i) With(i, [&] { all = fn(); });
    return all;
}

bool ClientCluster::ConnectAll(double maxSeconds) {
    for (int i = 0; i < Size(); ++i) With(i, [] { RoomClient::Connect(); });
    return RunUntil([&] { return All([] { return RoomClient::State() == RoomClient::ClientState::ConnectedToMaster; }); }, maxSeconds);
}

bool ClientCluster::Join(int i, const std::string& roomName, double maxSeconds) {
    With(i, [&] { RoomClient::JoinRoom(roomName); });
    bool in = false;
    RunUntil([&] {
        With(i, [&] { in = RoomClient::InRoom(); });
        return in;
    }, maxSeconds);
    return in;
}

bool ClientCluster::JoinAll(const std::string& roomName, const RoomOptions& options, double maxSeconds) {
    if (Size() == 0) return true;
    With(0, [&] { RoomClient::CreateRoom(roomName, options); });
    bool created = false;
    RunUntil([&] {
        With(0, [&] { created = RoomClient::InRoom(); });
        return created;
    }, maxSeconds);
    if (!created) return false;
    for (int i = 1; i < Size(); ++i)
        if (!Join(i, roomName, maxSeconds)) return false;
    int count = Size();
    return RunUntil([&] { return All([&] { return RoomClient::InRoom() && RoomClient::CurrentRoom()->PlayerCount() == count; }); },
                    maxSeconds);
}
