/*
 * Runs one game client inside its own ClientContext, so that several can take turns in one
 * process. The constructor prepares the folder, seed and device id before it sets up the runtime
 * and room client. Whatever touches per-client state goes through With, which makes this client's
 * context current. PlayMatches stores the player's choices and waits for a room join to load the
 * scene.
 */
#include "harness/HeadlessClient.h"

#include <fmt/format.h>

#include <fstream>

#include "account/UserManager.h"
#include "menu/MatchmakerManagerV2.h"
#include "platform/engine/Runtime.h"
#include "platform/rooms/RoomClient.h"
#include "platform/services/OperatingSystem.h"
#include "scenes/BattleRoyalScene.h"

HeadlessClient::HeadlessClient(Options options)
    : options_(std::move(options)), folder_(options_.FolderPrefix + std::to_string(options_.Index)) {
    const int i = options_.Index;
    if (options_.Nickname.empty()) options_.Nickname = "Player" + std::to_string(i);
    if (options_.UserId.empty()) options_.UserId = "user-" + std::to_string(i);
    // A run seed of 1 and index 2 give 1000005, so clients of one run get different seeds.
    uint64_t seed = ClientSeed(options_.Seed, i);
    context_ = std::make_unique<ClientContext>(ClientContext::Options{i, "client" + std::to_string(i), seed, folder_.Path()});
    // 32 hex digits, written where the operating-system layer keeps the device id, so that
    // OperatingSystem::DeviceUniqueIdentifier() of this client returns it and runs repeat.
    deviceId_ = fmt::format("{:016x}{:016x}", seed * 0x9E3779B97F4A7C15ULL, (seed + 1) * 0xC2B2AE3D27D4EB4FULL);
    // The temporary stream closes at the end of this statement, so the id is on disk before the
    // client's setup below runs.
    std::ofstream(folder_.Path() / OperatingSystem::DEVICE_ID_FILE) << deviceId_ << "\n";
    With([&] {
        Runtime::Current().SetFixedFrameTime(FRAME_TIME);
        if (options_.Connector) RoomClient::SetConnector(options_.Connector);
        RoomClient::SetNickname(options_.Nickname);
        RoomClient::SetUserId(options_.UserId);
    });
}

HeadlessClient::~HeadlessClient() {
    // The subscription is released while the context it belongs to still exists and is current;
    // only then is the context destroyed.
    With([&] { loadOnJoin_.Reset(); });
    context_.reset();
}

void HeadlessClient::With(const std::function<void()>& fn) {
    // The scope ends when this function is left, also by an exception.
    ClientContext::Scope scope(*context_);
    fn();
}

void HeadlessClient::Step() {
    With([] { Runtime::Current().Step(); });
}

void HeadlessClient::PlayMatches(const MatchPlayer& player, const MatchSettings& settings) {
    BattleRoyalScene::Register();
    With([&] {
        *BattleRoyalScene::SettingsOverride = settings;
        *UserManager::UserNickname = options_.Nickname;
        *UserManager::UserCharacterSkinID = player.SkinId;
        *UserManager::UserParachuteSkinID = player.ParachuteId;
        *MatchmakerManagerV2::TeamID = MatchmakerManagerV2::TeamIdHash(
            player.Team ? "team-" + std::to_string(*player.Team) : options_.Nickname);
        // A player with team 3 hashes "team-3" above, one without a team the nickname. These
        // values are set before the join that loads the scene.
        loadOnJoin_ = RoomClient::EventJoinedRoom->Subscribe([] { RoomClient::LoadLevel(BattleRoyalScene::NAME); });
    });
}
