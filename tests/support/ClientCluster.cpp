/*
 * Runs several headless clients in one process against one room service, either a simulated hub or
 * a real ENet host on loopback. Code for a client runs through With, and time passes only in Step,
 * which moves every client on by one frame. The waiting methods are built on RunUntil, which steps
 * until a condition holds or its frames run out. For a match, the order is Spawn for teams, then
 * OpenMatch, then WaitForCharacters and RunToPhase; StartBattle does the last three.
 */
#include "support/ClientCluster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "match/BattleRoyalGameManager.h"
#include "match/GameCharacterManager.h"
#include "menu/GameRoomOptions.h"
#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendCrypto.h"
#include "platform/backend/BackendService.h"
#include "platform/backend/MatchTicket.h"
#include "platform/rooms/EnetRoomConnection.h"
#include "platform/rooms/EnetRoomHost.h"
#include "platform/rooms/InProcessRoomHub.h"

ClientCluster::ClientCluster(int clients, uint64_t seed) : ClientCluster(clients, Options{seed}) {}

ClientCluster::ClientCluster(int clients, Options options) : options_(options) {
    // Stays empty without a shared backend, and is passed on to the room service either way.
    RoomServer::TicketSigner signer;
    if (options_.SharedBackend) {
        // One key for the room service's tickets and the backend that pays against them.
        std::string matchSecret = BackendCrypto::RandomHex(32);
        backendFolder_ = std::make_unique<TempFolder>("zonefall-cluster-backend");
        backend_ = std::make_shared<BackendService>(BackendService::Options{
            backendFolder_->Path() / "backend.db", nullptr, BackendCrypto::RandomHex(32), {}, 5000, matchSecret, {}, 0});
        // The signer takes the lifetime in seconds: 2 hours become 7200.
        signer = MatchTicket::MakeSigner(matchSecret, int64_t{backend_->Config().Rules.MatchReward.TicketLifetimeHours} * 3600);
    }
    RoomConnector connector;
    if (options_.Rooms == Transport::Hub) {
        hub_ = std::make_unique<InProcessRoomHub>(
            InProcessRoomHub::Options{options_.Latency, options_.Jitter, options_.Seed, "default", options_.Limits, signer, options_.Faults});
        connector = hub_->Connector();
    } else {
        EnetRoomHost::Options hostOptions;
        hostOptions.BindAddress = "127.0.0.1";
        hostOptions.Server.Seed = options_.Seed;
        hostOptions.Server.Limits = options_.Limits;
        hostOptions.Server.SignTicket = signer;
        hostOptions.Liveness = options_.Liveness;
        host_ = std::make_unique<EnetRoomHost>(hostOptions);
        // Must run before the loop below, which asks the host for its port.
        host_->Start();
    }
    for (int i = 0; i < clients; ++i) {
        HeadlessClient::Options client;
        client.Index = i;
        client.Seed = options_.Seed;
        // Over UDP each client comes from its own loopback address, as players come from theirs.
        client.Connector = host_ ? EnetRoomConnection::Connector("127.0.0.1", host_->Port(), fmt::format("127.0.1.{}", i + 1), options_.Liveness) : connector;
        clients_.push_back(std::make_unique<HeadlessClient>(client));
        // Done inside With so that BackendClient::Current() is this client's own.
        if (backend_) With(i, [&] { BackendClient::Current().UseService(backend_); });
    }
}

ClientCluster::~ClientCluster() {
    // Clients go before the room service, last client first.
    while (!clients_.empty()) clients_.pop_back();
    if (host_) host_->Stop();
    hub_.reset();
    // Dropped here, while backendFolder_ still exists, because members are destroyed only after
    // this body.
    backend_.reset();
}

// An index out of range throws std::out_of_range, from at().
void ClientCluster::With(int i, const std::function<void()>& fn) { clients_.at(i)->With(fn); }

// The hub's simulated time moves first, so the clients then step with what it delivered. An ENet
// host runs in real time instead, so there the step can pause to let datagrams travel.
void ClientCluster::Step() {
    if (hub_) hub_->Advance(FRAME_TIME);
    for (auto& client : clients_) client->Step();
    if (host_ && options_.RealSecondsPerStep > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(options_.RealSecondsPerStep));
}

void ClientCluster::Run(double seconds) {
    // Rounds to the nearest frame, since a quotient such as 49.9999 would otherwise lose one.
    int frames = static_cast<int>(seconds / FRAME_TIME + 0.5);
    for (int f = 0; f < frames; ++f) Step();
}

// The limit counts frames, not wall time. The condition is tested before each step and once after
// the last, so one that already holds costs no step and one met by the final step still counts.
bool ClientCluster::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    int frames = static_cast<int>(maxSeconds / FRAME_TIME + 0.5);
    for (int f = 0; f < frames; ++f) {
        if (done()) return true;
        Step();
    }
    return done();
}

// Stops at the first client for which fn is false, so fn may not run for the later ones. With no
// clients it is true.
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
    return RunUntil([&] { return InMatch(i); }, maxSeconds);
}

// Client 0 creates the room and the others join one after another; at the end each client must see
// the full player count. maxSeconds applies to each wait separately: 3 clients have 4 waits, so 5
// s can add up to 20 s.
bool ClientCluster::JoinAll(const std::string& roomName, const RoomOptions& options, double maxSeconds) {
    if (Size() == 0) return true;
    With(0, [&] { RoomClient::CreateRoom(roomName, options); });
    if (!RunUntil([&] { return InMatch(0); }, maxSeconds)) return false;
    for (int i = 1; i < Size(); ++i)
        if (!Join(i, roomName, maxSeconds)) return false;
    int count = Size();
    return RunUntil([&] { return All([&] { return RoomClient::InRoom() && RoomClient::CurrentRoom()->PlayerCount() == count; }); },
                    maxSeconds);
}

// Creates no character yet: it notes the team that OpenMatch will give this client, which is why
// it throws once the match is open. A second call for the same owner replaces the team.
ClientCluster::Player ClientCluster::Spawn(int owner, int team) {
    if (owner < 0 || owner >= Size()) throw std::out_of_range("ClientCluster::Spawn - no client " + std::to_string(owner));
    if (matchOpen_) throw std::logic_error("ClientCluster::Spawn - the match is already open");
    teams_[owner] = team;
    return Player{owner};
}

// The phases before Zone1Stay pass quickly, and Zone1Stay is long enough for a test to stay in it.
// The others keep their defaults.
PhaseDurations ClientCluster::ShortPhases() {
    PhaseDurations p = MatchSettings{}.Phases;
    p[PhaseIndex(BRPhaseType::WaitingPlayers)] = 1;
    p[PhaseIndex(BRPhaseType::StartingGame)] = 1;
    p[PhaseIndex(BRPhaseType::Delivery)] = 1;
    p[PhaseIndex(BRPhaseType::Zone1Stay)] = 3600;
    return p;
}

MatchSettings ClientCluster::SmallMatch() {
    MatchSettings settings;
    settings.Phases = ShortPhases();
    settings.SpawnPoints = {{40, 40}, {120, 120}};
    settings.Terrain.Size = 200;
    settings.Terrain.Samples = 17;
    return settings;
}

bool ClientCluster::OpenMatch(const MatchOptions& options) {
    // Set before anything can fail, so after a failed attempt Spawn still throws and StartBattle
    // does not open the match again.
    matchOpen_ = true;
    for (auto& client : clients_) {
        // Default choices repeat over the clients: client 13 gets 13 % 12 = 1 and 13 % 6 = 1. The
        // team is left unset unless Spawn gave one.
        HeadlessClient::MatchPlayer player{client->Index() % 12, client->Index() % 6, std::nullopt};
        if (auto team = teams_.find(client->Index()); team != teams_.end()) player.Team = team->second;
        client->PlayMatches(player, options.Settings);
    }
    if (!ConnectAll()) return false;
    With(0, [&] {
        // A single Spawn call is enough to make it a team game for everyone.
        RoomType type = teams_.empty() ? RoomType::BattleRoyalSoloGame : RoomType::BattleRoyalTeamGame;
        RoomOptions room = GameRoomOptions::Make(type, 16);
        // Replaces the whole set of properties made above; nothing is merged.
        if (options.RoomProperties) room.Properties = *options.RoomProperties;
        RoomClient::CreateRoom(MATCH_ROOM, room);
    });
    if (!RunUntil([&] { return InMatch(0); })) return false;
    for (int i = 1; i < Size(); ++i) {
        // Late clients are connected but stay outside until the test calls Join for them. Naming
        // client 0 has no effect, as it creates the room.
        bool late = std::find(options.Late.begin(), options.Late.end(), i) != options.Late.end();
        if (!late && !Join(i, MATCH_ROOM)) return false;
    }
    return true;
}

// A match opened earlier keeps its own options; otherwise the defaults are used.
bool ClientCluster::StartBattle() {
    if (!matchOpen_ && !OpenMatch()) return false;
    return WaitForCharacters() && RunToPhase(BRPhaseType::Zone1Stay);
}

bool ClientCluster::InMatch(int i) {
    bool in = false;
    With(i, [&] { in = RoomClient::InRoom(); });
    return in;
}

std::vector<int> ClientCluster::Present() {
    std::vector<int> present;
    for (int i = 0; i < Size(); ++i)
        if (InMatch(i)) present.push_back(i);
    return present;
}

// 0 stands for no character, whether the registry or the local player's character is absent.
int ClientCluster::CharacterOf(int i) {
    int id = 0;
    With(i, [&] {
        GameCharacterManager* registry = GameCharacterManager::Instance->Get();
        if (registry && registry->SceneLocalPlayerCharacter) id = registry->SceneLocalPlayerCharacter->ViewId();
    });
    return id;
}

// First every client in the room must have its own character, then each must find the characters
// of all the others. Clients outside are ignored, so with nobody in the room it succeeds at once.
bool ClientCluster::WaitForCharacters(double maxSeconds) {
    return RunUntil([&] {
        std::vector<int> present = Present();
        std::vector<int> ids;
        for (int i : present) ids.push_back(CharacterOf(i));
        for (int id : ids)
            if (id == 0) return false;
        for (int i : present) {
            bool all = true;
            With(i, [&] {
                for (int id : ids) all = all && Find<Character>(id) != nullptr;
            });
            if (!all) return false;
        }
        return true;
    }, maxSeconds);
}

bool ClientCluster::RunToPhase(BRPhaseType type, double maxSeconds) {
    return RunUntil([&] {
        for (int i : Present()) {
            bool reached = false;
            With(i, [&] {
                BattleRoyalGameManager* clock = BattleRoyalGameManager::Instance->Get();
                // Compares by the order of the enum, so a client already past the phase counts as
                // having reached it. No manager or no current phase means not yet.
                reached = clock && clock->CurrentPhase() && clock->CurrentPhase()->Type >= type;
            });
            if (!reached) return false;
        }
        return true;
    }, maxSeconds);
}

// The assertion returns only from the lambda, so a client without the character is recorded as a
// failure and the loop goes on to the next.
void ClientCluster::ForEachCopy(int viewId, const std::function<void(int client, Character&)>& fn) {
    for (int i : Present())
        With(i, [&] {
            Character* c = Find<Character>(viewId);
            ASSERT_NE(c, nullptr) << "client " << i << " has no character " << viewId;
            fn(i, *c);
        });
}

// Makes the change on client `by`'s own copy of the target; how the others see it can then be
// checked with ForEachCopy after some steps.
void ClientCluster::ChangeHealth(int by, int target, float value, int attacker, Character::DamageType type) {
    With(by, [&] {
        Character* c = Find<Character>(target);
        ASSERT_NE(c, nullptr) << "client " << by << " has no character " << target;
        c->ChangeHealth(value, attacker, type);
    });
}
