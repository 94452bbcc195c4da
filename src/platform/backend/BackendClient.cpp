#include "platform/backend/BackendClient.h"

#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendConfig.h"
#include "platform/backend/BackendService.h"
#include "platform/backend/EmbeddedBackendTransport.h"
#include "platform/backend/GameServicesSecret.h"
#include "platform/backend/HttpBackendTransport.h"
#include "platform/engine/Log.h"

using json = nlohmann::json;

PerClient<BackendClient> BackendClient::instance_;

BackendClient::BackendClient()
    : TitleId(BackendConfig::Default().Rules.TitleId),
      queue_(CallbackQueue::CreateForCurrentClient()),
      credentials_(std::make_shared<Credentials>()) {}

BackendClient::~BackendClient() = default;

BackendClient& BackendClient::Current() { return *instance_; }

void BackendClient::UseEmbeddedFile(const std::filesystem::path& file) {
    auto folder = ClientContext::Current().DataDir();
    UseService(std::make_shared<BackendService>(
        BackendService::Options{file, nullptr, GameServicesSecret::Load(folder), {}, 5000}));
}

void BackendClient::UseService(std::shared_ptr<BackendService> service) {
    transport_ = std::make_shared<EmbeddedBackendTransport>(std::move(service));
}

void BackendClient::UseHttp(const std::string& host, int port) { transport_ = std::make_shared<HttpBackendTransport>(host, port); }

void BackendClient::UseTransport(std::shared_ptr<BackendTransport> transport) { transport_ = std::move(transport); }

BackendTransport& BackendClient::Transport() {
    if (!transport_) UseEmbeddedFile(ClientContext::Current().DataDir() / "backend.db");
    return *transport_;
}

std::shared_ptr<BackendService> BackendClient::EmbeddedService() {
    Transport();
    auto* embedded = dynamic_cast<EmbeddedBackendTransport*>(transport_.get());
    if (!embedded) return nullptr;
    return embedded->SharedService();
}

template <class T>
void BackendClient::Call(const char* operation, json body, ResultCallback<T> ok, ErrorCallback fail) {
    int64_t stamp = CallbackQueue::StampNow();
    std::weak_ptr<CallbackQueue> queue = queue_;
    std::string name = operation;
    Transport().Send(operation, credentials_->Ticket, std::move(body),
                     [queue, stamp, name, ok = std::move(ok), fail = std::move(fail)](json envelope) mutable {
                         auto target = queue.lock();
                         if (!target) return;
                         target->Post(stamp, "BackendClient::" + name, [name, ok = std::move(ok), fail = std::move(fail), envelope = std::move(envelope)] {
                             auto opened = BackendCodec::Open(envelope);
                             if (!opened.Ok()) {
                                 if (fail) fail(opened.Error());
                                 return;
                             }
                             std::optional<T> value;
                             try {
                                 value = BackendCodec::Decode<T>(opened.Value());
                             } catch (const BackendCodecError& error) {
                                 Log::Warning("BackendClient::{} - the answer could not be read: {}", name, error.what());
                                 if (fail) fail(BackendError{BackendErrors::INVALID_RESPONSE, "The backend's answer could not be read", error.what()});
                                 return;
                             }
                             if (ok) ok(*value);
                         });
                     });
}

BackendClient::ResultCallback<LoginResult> BackendClient::KeepCredentials(ResultCallback<LoginResult> ok) {
    std::weak_ptr<Credentials> credentials = credentials_;
    return [credentials, ok = std::move(ok)](const LoginResult& result) {
        if (auto c = credentials.lock()) {
            c->Ticket = result.SessionTicket;
            c->PlayerId = result.PlayerId;
        }
        if (ok) ok(result);
    };
}

void BackendClient::LoginWithDeviceId(const DeviceLoginRequest& request, ResultCallback<LoginResult> ok, ErrorCallback fail) {
    Call<LoginResult>("LoginWithDeviceId", BackendCodec::Encode(request), KeepCredentials(std::move(ok)), std::move(fail));
}

void BackendClient::LoginWithGameServices(const GameServicesLoginRequest& request, ResultCallback<LoginResult> ok, ErrorCallback fail) {
    Call<LoginResult>("LoginWithGameServices", BackendCodec::Encode(request), KeepCredentials(std::move(ok)), std::move(fail));
}

bool BackendClient::IsClientLoggedIn() const { return !credentials_->Ticket.empty(); }

const std::string& BackendClient::PlayerId() const { return credentials_->PlayerId; }

void BackendClient::ForgetAllCredentials() {
    if (!credentials_->Ticket.empty()) Call<BackendEmpty>("Logout", json::object(), {}, {});
    credentials_->Ticket.clear();
    credentials_->PlayerId.clear();
}

void BackendClient::GetPlayerCombinedInfo(const CombinedInfoRequest& request, ResultCallback<CombinedInfo> ok, ErrorCallback fail) {
    Call<CombinedInfo>("GetPlayerCombinedInfo", json{{"InfoRequestParameters", BackendCodec::Encode(request)}}, std::move(ok),
                       std::move(fail));
}

void BackendClient::GetAccountInfo(const std::string& titleDisplayName, ResultCallback<AccountInfo> ok, ErrorCallback fail) {
    Call<AccountInfo>("GetAccountInfo", json{{"TitleDisplayName", titleDisplayName}}, std::move(ok), std::move(fail));
}

void BackendClient::UpdateUserTitleDisplayName(const std::string& displayName, ResultCallback<std::string> ok, ErrorCallback fail) {
    Call<std::string>("UpdateUserTitleDisplayName", json{{"DisplayName", displayName}}, std::move(ok), std::move(fail));
}

void BackendClient::GetTitleData(const std::vector<std::string>& keys, ResultCallback<std::map<std::string, std::string>> ok,
                                 ErrorCallback fail) {
    Call<std::map<std::string, std::string>>("GetTitleData", json{{"Keys", keys}}, std::move(ok), std::move(fail));
}

void BackendClient::GetUserData(const std::vector<std::string>& keys, ResultCallback<std::map<std::string, std::string>> ok,
                                ErrorCallback fail) {
    Call<std::map<std::string, std::string>>("GetUserData", json{{"Keys", keys}}, std::move(ok), std::move(fail));
}

void BackendClient::UpdateUserData(const std::map<std::string, std::string>& data, ResultCallback<BackendEmpty> ok, ErrorCallback fail) {
    Call<BackendEmpty>("UpdateUserData", BackendCodec::Encode(data), std::move(ok), std::move(fail));
}

void BackendClient::AddUserVirtualCurrency(const std::string& currency, int amount, ResultCallback<CurrencyChange> ok, ErrorCallback fail) {
    Call<CurrencyChange>("AddUserVirtualCurrency", json{{"VirtualCurrency", currency}, {"Amount", amount}}, std::move(ok), std::move(fail));
}

void BackendClient::SubtractUserVirtualCurrency(const std::string& currency, int amount, ResultCallback<CurrencyChange> ok,
                                                ErrorCallback fail) {
    Call<CurrencyChange>("SubtractUserVirtualCurrency", json{{"VirtualCurrency", currency}, {"Amount", amount}}, std::move(ok),
                         std::move(fail));
}

void BackendClient::PurchaseItem(const PurchaseRequest& request, ResultCallback<std::vector<ItemInstance>> ok, ErrorCallback fail) {
    Call<std::vector<ItemInstance>>("PurchaseItem", BackendCodec::Encode(request), std::move(ok), std::move(fail));
}

void BackendClient::GetUserInventory(ResultCallback<InventoryResult> ok, ErrorCallback fail) {
    Call<InventoryResult>("GetUserInventory", json::object(), std::move(ok), std::move(fail));
}

void BackendClient::GetFriendsList(ResultCallback<std::vector<FriendInfo>> ok, ErrorCallback fail) {
    Call<std::vector<FriendInfo>>("GetFriendsList", json{{"IncludeTitleDisplayName", true}}, std::move(ok), std::move(fail));
}

void BackendClient::AddFriend(const std::string& friendTitleDisplayName, ResultCallback<BackendEmpty> ok, ErrorCallback fail) {
    Call<BackendEmpty>("AddFriend", json{{"FriendTitleDisplayName", friendTitleDisplayName}}, std::move(ok), std::move(fail));
}

void BackendClient::RemoveFriend(const std::string& friendPlayerId, ResultCallback<BackendEmpty> ok, ErrorCallback fail) {
    Call<BackendEmpty>("RemoveFriend", json{{"FriendPlayerId", friendPlayerId}}, std::move(ok), std::move(fail));
}

void BackendClient::UpdatePlayerStatistics(const std::vector<StatisticUpdate>& statistics, ResultCallback<BackendEmpty> ok,
                                           ErrorCallback fail) {
    Call<BackendEmpty>("UpdatePlayerStatistics", BackendCodec::Encode(statistics), std::move(ok), std::move(fail));
}

void BackendClient::GetPlayerStatistics(ResultCallback<std::vector<StatisticValue>> ok, ErrorCallback fail) {
    Call<std::vector<StatisticValue>>("GetPlayerStatistics", json::object(), std::move(ok), std::move(fail));
}

void BackendClient::GetLeaderboard(const std::string& statisticName, int startPosition, int maxResultsCount,
                                   ResultCallback<std::vector<LeaderboardEntry>> ok, ErrorCallback fail) {
    Call<std::vector<LeaderboardEntry>>(
        "GetLeaderboard", json{{"StatisticName", statisticName}, {"StartPosition", startPosition}, {"MaxResultsCount", maxResultsCount}},
        std::move(ok), std::move(fail));
}

void BackendClient::ExecuteFunction(const FunctionRequest& request, ResultCallback<FunctionResult> ok, ErrorCallback fail) {
    Call<FunctionResult>("ExecuteFunction", BackendCodec::Encode(request), std::move(ok), std::move(fail));
}
