/*
 * Turns command-line options into up to three running network services, then sleeps until a signal
 * asks it to stop. A service is a pair of start and stop functions working on objects that main
 * owns and they capture by reference, so a start function sees the option values as parsed. The
 * list order carries meaning: rooms, backend, chat. Services start in that order, because chat
 * needs the backend object to exist, and a normal shutdown walks the list backwards.
 */
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/backend/BackendConfig.h"
#include "platform/backend/BackendHttpServer.h"
#include "platform/backend/BackendService.h"
#include "platform/backend/GameServicesSecret.h"
#include "platform/backend/MatchTicket.h"
#include "platform/chat/BackendSessionCheck.h"
#include "platform/chat/EnetChatHost.h"
#include "platform/rooms/EnetRoomHost.h"

// zonefall-server hosts the game's network services, each on its own port.
// A service is one entry in the list below: its option, and how it starts
// and stops.
namespace {
// Shared by the signal handler and main's wait loop. The handler does no more than store to it,
// because little else is allowed inside a signal handler; the stopping itself happens in main.
std::atomic<bool> stopRequested{false};

void RequestStop(int) { stopRequested.store(true); }

struct HostedService {
    std::string Name;
    // 0 is a real request, for a port the system picks, so tests for a hosted service use Port >=
    // 0.
    int Port = -1;  // -1: not hosted
    // Starts the service and returns the port it listens on.
    std::function<uint16_t(uint16_t port)> Start;
    std::function<void()> Stop;
};
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zonefall-server: hosts the room service, the chat service and the game backend over the network"};
    std::vector<HostedService> services;

    std::unique_ptr<EnetRoomHost> rooms;
    std::string cluster = "default";
    std::string roomsHost = "0.0.0.0";
    RoomLimits limits;
    EnetLiveness liveness;
    std::string backendData = "zonefall-backend";
    HostedService roomService{"rooms", 5055, {}, {}};
    HostedService backendService{"backend", -1, {}, {}};
    // The room service signs match tickets with a key of their own, derived from the backend's shared secret.
    auto matchTicketSecret = [&] {
        // The folder must exist before the secret is loaded from it, and the rooms start before
        // the backend, so this may be the first code to need it. Creating a folder that is already
        // there is no error.
        std::filesystem::path folder(backendData);
        std::filesystem::create_directories(folder);
        return MatchTicket::DeriveSecret(GameServicesSecret::Load(folder));
    };
    roomService.Start = [&](uint16_t port) {
        EnetRoomHost::Options options;
        options.Port = port;
        options.BindAddress = roomsHost;
        options.Server.Cluster = cluster;
        options.Server.Limits = limits;
        options.Liveness = liveness;
        // Tickets are for the backend hosted here; without it the rooms sign none.
        if (services[1].Port >= 0)
            options.Server.SignTicket = MatchTicket::MakeSigner(
                matchTicketSecret(), int64_t{BackendConfig::Default().Rules.MatchReward.TicketLifetimeHours} * 3600);
        // Kept in main's variable so that the host outlives this call. The port is read back after
        // Start, since a request for port 0 ends up on another number.
        rooms = std::make_unique<EnetRoomHost>(options);
        rooms->Start();
        return rooms->Port();
    };
    roomService.Stop = [&] { rooms.reset(); };
    // Pushes a copy: from here on the list's entry counts, and a later change to roomService would
    // go unnoticed.
    services.push_back(roomService);

    std::shared_ptr<BackendService> backend;
    std::unique_ptr<BackendHttpServer> backendServer;
    std::string backendHost = "127.0.0.1";
    BackendHttpServer::Options http;
    int accountsPerAddress = 20;
    bool syncEveryCommit = false;
    backendService.Start = [&](uint16_t port) {
        std::filesystem::path folder(backendData);
        // Derived the same way as the key the room service signs with, so both sides hold the same
        // one.
        std::string matchSecret = matchTicketSecret();
        std::string secret = GameServicesSecret::Load(folder);
        // The values fill the options by position, so their order must follow the fields of
        // BackendService::Options.
        backend = std::make_shared<BackendService>(BackendService::Options{
            folder / "backend.sqlite", nullptr, secret, {}, 5000, matchSecret, {}, accountsPerAddress, syncEveryCommit});
        backendServer = std::make_unique<BackendHttpServer>(backend, http);
        return static_cast<uint16_t>(backendServer->Start(port, backendHost));
    };
    // The HTTP server goes first because it works on the backend. Resetting the backend drops
    // main's share of it; the object dies with its last holder.
    backendService.Stop = [&] {
        backendServer.reset();
        backend.reset();
    };
    services.push_back(backendService);

    // Chat connections prove their user id with a session of this server's backend.
    std::unique_ptr<EnetChatHost> chat;
    HostedService chatService{"chat", -1, {}, {}};
    chatService.Start = [&](uint16_t port) {
        // The backend comes earlier in the list and a failed start ends the program, so a null
        // pointer here means that no backend was asked for. The start loop catches the exception
        // and turns it into a message and exit code 1.
        if (!backend) throw std::runtime_error("the chat service checks sessions against the backend: give --backend-port too");
        EnetChatHost::Options options;
        options.Port = port;
        options.Server.CheckSession = BackendSessionCheck(backend);
        options.Liveness = liveness;
        chat = std::make_unique<EnetChatHost>(options);
        chat->Start();
        return chat->Port();
    };
    chatService.Stop = [&] { chat.reset(); };
    services.push_back(chatService);

    // The port options write straight into the list's entries, so the list must not grow after
    // this point: a push_back could move the entries and leave the parser with dangling
    // references.
    app.add_option("--rooms-port", services[0].Port, "UDP port of the room service (0: any free port, -1: off)")
        ->check(CLI::Range(-1, 65535));
    app.add_option("--rooms-cluster", cluster, "cluster name the room service reports");
    app.add_option("--rooms-host", roomsHost, "address the room service binds")->capture_default_str();
    app.add_option("--rooms-max-clients", limits.MaxPeers, "connections the room service serves at once")
        ->check(CLI::Range(size_t{1}, size_t{4000}))
        ->capture_default_str();
    app.add_option("--rooms-max-per-address", limits.MaxPeersPerAddress, "connections from one network address")
        ->check(CLI::Range(size_t{1}, size_t{4000}))
        ->capture_default_str();
    app.add_option("--rooms-join-grace", limits.JoinGrace, "seconds a connection may stay out of a room before it counts as idle")
        ->check(CLI::Range(0.5, 3600.0))
        ->capture_default_str();
    app.add_option("--rooms-max-idle", limits.MaxIdlePeers, "idle connections kept before the longest idle are closed")
        ->check(CLI::Range(size_t{0}, size_t{4000}))
        ->capture_default_str();
    // The shifts give bytes: 64 << 10 is 65,536 (64 KiB) and 1 << 30 is 1,073,741,824 (1 GiB).
    app.add_option("--rooms-max-cache-bytes", limits.MaxCacheBytes, "bytes of buffered calls and instantiations per room")
        ->check(CLI::Range(size_t{64} << 10, size_t{1} << 30))
        ->capture_default_str();
    app.add_option("--rooms-max-property-bytes", limits.MaxPropertyBytes, "bytes of properties per room")
        ->check(CLI::Range(size_t{1} << 10, size_t{60} << 10))
        ->capture_default_str();
    app.add_option("--rooms-max-queued-bytes", limits.MaxQueuedBytes, "bytes waiting to be delivered to one client")
        ->check(CLI::Range(size_t{256} << 10, size_t{1} << 30))
        ->capture_default_str();
    app.add_option("--silence-timeout", liveness.SilenceTimeout,
                   "seconds a room or chat client may be silent before it is taken as gone")
        ->check(CLI::Range(0.5, 600.0))
        ->capture_default_str();
    app.add_option("--backend-port", services[1].Port, "HTTP port of the game backend (0: any free port, -1: off)")
        ->check(CLI::Range(-1, 65535));
    app.add_option("--backend-data", backendData, "folder of the backend's database and secret");
    app.add_option("--backend-host", backendHost, "address the backend listens on");
    app.add_option("--backend-connections-per-address", http.MaxConnectionsPerAddress,
                   "connections one client address may hold open at once")->check(CLI::Range(1, 100000));
    app.add_option("--backend-accounts-per-address", accountsPerAddress,
                   "accounts one client address may create in an hour (0: no limit)")->check(CLI::Range(0, 1000000));
    app.add_flag("--backend-sync-every-commit", syncEveryCommit,
                 "write every backend commit to disk before answering, so a power loss loses none (slower writes)");
    app.add_option("--backend-request-deadline", http.RequestDeadlineMs,
                   "milliseconds a request may take to arrive whole, headers and body")->check(CLI::Range(100, 600000));
    app.add_option("--backend-workers", http.Workers, "threads that run backend requests")->check(CLI::Range(1, 256));
    app.add_option("--backend-queue", http.QueueLength, "requests that may wait for a worker before 503")
        ->check(CLI::Range(1, 100000));
    app.add_option("--chat-port", services[2].Port, "UDP port of the chat service (0: any free port, -1: off); needs the backend")
        ->check(CLI::Range(-1, 65535));
    // On a bad option, and also for --help, this macro prints and returns from main before a
    // service has started.
    CLI11_PARSE(app, argc, argv);

    // Installed before the services start, so a signal during startup is remembered and the wait
    // loop ends at its first test.
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);

    int hosted = 0;
    for (auto& service : services) {
        if (service.Port < 0) continue;
        try {
            uint16_t port = service.Start(static_cast<uint16_t>(service.Port));
            std::printf("zonefall-server: %s on port %u\n", service.Name.c_str(), static_cast<unsigned>(port));
            // Flushed at once because output to a pipe or file is buffered: whoever starts the
            // program with port 0 needs this line to learn the port.
            std::fflush(stdout);
            ++hosted;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "zonefall-server: %s could not start: %s\n", service.Name.c_str(), error.what());
            // Stops the services before the failed one by walking the vector's contiguous storage
            // up to it. If chat fails, rooms and backend are stopped. What the failed service had
            // built is released when main's variables go out of scope.
            for (auto* started = services.data(); started != &service; ++started)
                if (started->Port >= 0 && started->Stop) started->Stop();
            return 1;
        }
    }
    // Reached when every port is -1, for example with --rooms-port -1 and no other port given.
    if (hosted == 0) {
        std::fprintf(stderr, "zonefall-server: no service to host\n");
        return 1;
    }
    while (!stopRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (auto it = services.rbegin(); it != services.rend(); ++it)
        if (it->Port >= 0 && it->Stop) it->Stop();
    std::printf("zonefall-server: stopped\n");
    return 0;
}
