/*
 * Plays the phone's sign-in locally, with one instance per client. Initialize and Activate must
 * both have run before Authenticate can succeed, and GetServerAuthCode gives a code only after
 * that. The account id and the signing secret are fetched on first use and then kept in memory.
 */
#include "platform/services/GameServices.h"

#include <chrono>
#include <fstream>

#include "platform/backend/BackendCrypto.h"
#include "platform/backend/CallbackQueue.h"
#include "platform/backend/GameServicesSecret.h"
#include "platform/backend/ServerAuthCode.h"
#include "platform/engine/Log.h"

PerClient<GameServices> GameServices::instance_;

namespace {
constexpr const char* ACCOUNT_FILE = "game_services_account";

int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

GameServices::GameServices() : queue_(CallbackQueue::CreateForCurrentClient()) {}
GameServices::~GameServices() = default;

GameServices& GameServices::Current() { return *instance_; }

void GameServices::Configure(const Configuration& configuration) {
    configuration_ = configuration;
    configured_ = true;
    ++configureCount_;
}

void GameServices::Initialize() {
    // A missing configuration only warns: sign-in can still succeed, but GetServerAuthCode then
    // returns nothing because RequestServerAuthCode defaults to false.
    if (!configured_) Log::Warning("GameServices::Initialize - initialised without a configuration");
    initialized_ = true;
}

void GameServices::Activate() {
    activated_ = true;
    ++activateCount_;
}

// Looks in memory, then in the file, and makes a new id only when the stored one is missing or not
// valid. If the write fails, the new id still holds as long as this instance lives.
const std::string& GameServices::AccountId() {
    if (!accountId_.empty()) return accountId_;
    auto file = ClientContext::Current().DataDir() / ACCOUNT_FILE;
    {
        std::ifstream in(file);
        std::string id;
        if (in && std::getline(in, id) && ServerAuthCode::ValidAccountId(id)) return accountId_ = id;
    }
    accountId_ = "gp-" + BackendCrypto::RandomHex(12);
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::ofstream out(file, std::ios::trunc);
    out << accountId_ << "\n";
    if (!out) Log::Warning("GameServices::AccountId - the account id could not be kept in {}", file.string());
    return accountId_;
}

void GameServices::Authenticate(std::function<void(bool, const std::string&)> done) {
    bool success = false;
    std::string error;
    if (!nextFailure_.empty()) {
        // Taking the text also clears it, so just one attempt fails.
        error = std::exchange(nextFailure_, std::string());
    } else if (!initialized_ || !activated_) {
        error = "the game-services client is not initialised and activated";
    } else {
        AccountId();
        success = true;
    }
    // The state changes at once and only the callback waits. A failed attempt also ends an earlier
    // sign-in.
    authenticated_ = success;
    if (debugLog_) Log::Debug("GameServices::Authenticate - {}", success ? "signed in" : error);
    queue_->Post(CallbackQueue::StampNow(), "GameServices::Authenticate", [done = std::move(done), success, error] {
        if (done) done(success, error);
    });
}

std::string GameServices::GetServerAuthCode() {
    if (!authenticated_ || !configuration_.RequestServerAuthCode) return {};
    // A secret given through SetSecret before this point is kept and the load is skipped.
    if (secret_.empty()) secret_ = GameServicesSecret::Load(ClientContext::Current().DataDir());
    return ServerAuthCode::Issue(secret_, AccountId(), UnixNow(), CodeLifetimeSeconds);
}

void GameServices::SignOut() { authenticated_ = false; }
