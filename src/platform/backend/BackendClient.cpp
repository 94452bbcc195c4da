/*
 * Turns each game-facing call into a BackendRequest, sends it through the chosen transport and
 * hands back a decoded record. The calls share one path, Call, which adds the current session and
 * posts the answer to the client's CallbackQueue, where it is decoded and the callbacks run. The
 * sign-ins wrap their result callback in KeepCredentials, which stores the session that later
 * calls send. The transport comes from one of the Use methods, or is created on first need as an
 * embedded service on a file.
 */
#include "platform/backend/BackendClient.h"

#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendConfig.h"
#include "platform/backend/BackendService.h"
#include "platform/backend/EmbeddedBackendTransport.h"
#include "platform/backend/GameServicesSecret.h"
#include "platform/backend/HttpBackendTransport.h"
#include "platform/backend/MatchTicket.h"
#include "platform/engine/Log.h"

using json = nlohmann::json;

PerClient<BackendClient> BackendClient::instance_;

// The queue belongs to the client that is current at construction. The transport stays null here,
// so choosing one before the first call means the default is not built.
BackendClient::BackendClient()
    : TitleId(BackendConfig::Default().Rules.TitleId),
      queue_(CallbackQueue::CreateForCurrentClient()),
      credentials_(std::make_shared<Credentials>()) {}

BackendClient::~BackendClient() = default;

BackendClient& BackendClient::Current() { return *instance_; }

// The secret is loaded from the client's data folder even when the given file lies elsewhere.
// Options is filled by position, so the order of the values here has to follow the order of its
// members.
void BackendClient::UseEmbeddedFile(const std::filesystem::path& file) {
    auto folder = ClientContext::Current().DataDir();
    std::string secret = GameServicesSecret::Load(folder);
    // Match tickets of an in-process room service signing with the same derived key are accepted.
    UseService(std::make_shared<BackendService>(
        BackendService::Options{file, nullptr, secret, {}, 5000, MatchTicket::DeriveSecret(secret), {}, 20}));
}

void BackendClient::UseService(std::shared_ptr<BackendService> service) {
    transport_ = std::make_shared<EmbeddedBackendTransport>(std::move(service));
}

void BackendClient::UseHttp(const std::string& host, int port) { transport_ = std::make_shared<HttpBackendTransport>(host, port); }

void BackendClient::UseTransport(std::shared_ptr<BackendTransport> transport) { transport_ = std::move(transport); }

// Calls reach the transport through here, so they can rely on it being non-null. Passing null to
// UseTransport therefore leads back to the default file at the next call.
BackendTransport& BackendClient::Transport() {
    if (!transport_) UseEmbeddedFile(ClientContext::Current().DataDir() / "backend.db");
    return *transport_;
}

std::shared_ptr<BackendService> BackendClient::EmbeddedService() {
    // Called for its side effect: it creates the default transport if none was chosen, so the cast
    // below has something to look at.
    Transport();
    auto* embedded = dynamic_cast<EmbeddedBackendTransport*>(transport_.get());
    if (!embedded) return nullptr;
    return embedded->SharedService();
}

namespace {
using C = BackendCodec;

// Leaves the session unset, because Call fills it in at the moment of sending.
BackendRequest Request(const char* method, std::string path, json body = nullptr) {
    return BackendRequest{method, std::move(path), {}, {}, std::move(body), {}};
}

// Repeats one query parameter: the keys a and b become key=a and key=b, and an empty list adds
// nothing.
BackendRequest WithKeys(BackendRequest request, const std::vector<std::string>& keys) {
    for (const auto& key : keys) request.Query.emplace_back("key", key);
    return request;
}
}  // namespace

// The answer passes through two lambdas. The outer one runs wherever the transport delivers and
// does nothing but post; the inner one is run by the queue, decodes the answer and calls either ok
// or fail. Both callbacks may be empty.
template <class T>
void BackendClient::Call(BackendRequest request, ResultCallback<T> ok, ErrorCallback fail) {
    int64_t stamp = CallbackQueue::StampNow();
    // Held weakly, so a request still in flight does not keep the queue alive; an answer that
    // arrives after the queue is gone is dropped.
    std::weak_ptr<CallbackQueue> queue = queue_;
    // Built before the request is moved away below; it labels the queued job and the warning.
    std::string name = request.Method + " " + request.Path;
    // Copied at the time of the call, so a later sign-in or sign-out does not change a request
    // already on its way.
    request.Session = credentials_->Session;
    Transport().Send(std::move(request), [queue, stamp, name, ok = std::move(ok), fail = std::move(fail)](BackendAnswer answer) mutable {
        auto target = queue.lock();
        if (!target) return;
        target->Post(stamp, name, [name, ok = std::move(ok), fail = std::move(fail), answer = std::move(answer)] {
            auto opened = C::Open(answer);
            if (!opened.Ok()) {
                if (fail) fail(opened.Error());
                return;
            }
            // Declared outside the try block so that ok runs after it. A BackendCodecError thrown
            // from inside ok is then not mistaken for an unreadable answer.
            std::optional<T> value;
            try {
                value = C::Decode<T>(opened.Value());
            } catch (const BackendCodecError& error) {
                Log::Warning("BackendClient::Call - the answer to {} could not be read: {}", name, error.what());
                if (fail) fail(BackendError{BackendErrorCode::UnreadableAnswer, "The backend's answer could not be read", error.what()});
                return;
            }
            if (ok) ok(*value);
        });
    });
}

// Stores the session and player id before ok runs, so calls made from inside ok already carry the
// new session. The weak pointer skips the storing when the credentials no longer exist.
BackendClient::ResultCallback<SignInResult> BackendClient::KeepCredentials(ResultCallback<SignInResult> ok) {
    std::weak_ptr<Credentials> credentials = credentials_;
    return [credentials, ok = std::move(ok)](const SignInResult& result) {
        if (auto c = credentials.lock()) {
            c->Session = result.Session;
            c->PlayerId = result.PlayerId;
        }
        if (ok) ok(result);
    };
}

void BackendClient::SignInWithDevice(const DeviceSignIn& request, ResultCallback<SignInResult> ok, ErrorCallback fail) {
    Call<SignInResult>(Request("POST", "/v1/sign-in/device", C::Encode(request)), KeepCredentials(std::move(ok)), std::move(fail));
}

void BackendClient::SignInWithGameServices(const GameServicesSignIn& request, ResultCallback<SignInResult> ok, ErrorCallback fail) {
    Call<SignInResult>(Request("POST", "/v1/sign-in/game-services", C::Encode(request)), KeepCredentials(std::move(ok)),
                       std::move(fail));
}

// Looks at the stored session alone. A session that the service has ended still counts here until
// ForgetCredentials or another sign-in replaces it.
bool BackendClient::IsSignedIn() const { return !credentials_->Session.empty(); }

// The reference points into the shared credentials, which a sign-in or ForgetCredentials
// overwrites in place; copy the text to keep the old id.
const std::string& BackendClient::PlayerId() const { return credentials_->PlayerId; }

void BackendClient::ForgetCredentials() {
    // Has to come before the clearing, since Call copies the session into the request. The empty
    // callbacks mean the outcome is ignored, and a second ForgetCredentials sends nothing.
    if (!credentials_->Session.empty()) Call<BackendEmpty>(Request("POST", "/v1/sign-out"), {}, {});
    credentials_->Session.clear();
    credentials_->PlayerId.clear();
}

void BackendClient::GetProfile(const ProfileParts& parts, ResultCallback<Profile> ok, ErrorCallback fail) {
    auto request = Request("GET", "/v1/profile");
    // The chosen parts travel as one comma-joined value, such as account,balances.
    request.Query.emplace_back("include", C::PartNames(parts));
    Call<Profile>(std::move(request), std::move(ok), std::move(fail));
}

void BackendClient::FindAccount(const std::string& displayName, ResultCallback<AccountInfo> ok, ErrorCallback fail) {
    auto request = Request("GET", "/v1/accounts");
    request.Query.emplace_back("displayName", displayName);
    Call<AccountInfo>(std::move(request), std::move(ok), std::move(fail));
}

// The result type picks the decoder that reads a displayName field from an answer object, not a
// bare JSON text.
void BackendClient::SetDisplayName(const std::string& displayName, ResultCallback<std::string> ok, ErrorCallback fail) {
    Call<std::string>(Request("PUT", "/v1/profile/display-name", C::Encode(displayName)), std::move(ok), std::move(fail));
}

void BackendClient::GetTitleData(const std::vector<std::string>& keys, ResultCallback<std::map<std::string, std::string>> ok,
                                 ErrorCallback fail) {
    Call<std::map<std::string, std::string>>(WithKeys(Request("GET", "/v1/title-data"), keys), std::move(ok), std::move(fail));
}

void BackendClient::GetPlayerData(const std::vector<std::string>& keys, ResultCallback<std::map<std::string, std::string>> ok,
                                  ErrorCallback fail) {
    Call<std::map<std::string, std::string>>(WithKeys(Request("GET", "/v1/player-data"), keys), std::move(ok), std::move(fail));
}

void BackendClient::UpdatePlayerData(const std::map<std::string, std::string>& data, ResultCallback<BackendEmpty> ok, ErrorCallback fail) {
    Call<BackendEmpty>(Request("PATCH", "/v1/player-data", C::Encode(data)), std::move(ok), std::move(fail));
}

void BackendClient::SubtractCurrency(const std::string& currency, int amount, ResultCallback<CurrencyChange> ok, ErrorCallback fail) {
    // The currency becomes a path segment, so it is percent-encoded: a slash in it would otherwise
    // split the segment in two.
    Call<CurrencyChange>(Request("POST", "/v1/balances/" + C::Escape(currency) + "/subtract", json{{"amount", amount}}),
                         std::move(ok), std::move(fail));
}

void BackendClient::BuyItem(const PurchaseRequest& request, ResultCallback<std::vector<InventoryItem>> ok, ErrorCallback fail) {
    Call<std::vector<InventoryItem>>(Request("POST", "/v1/store/purchases", C::Encode(request)), std::move(ok), std::move(fail));
}

void BackendClient::GetInventory(ResultCallback<InventoryContents> ok, ErrorCallback fail) {
    Call<InventoryContents>(Request("GET", "/v1/inventory"), std::move(ok), std::move(fail));
}

void BackendClient::GetFriends(ResultCallback<std::vector<Friend>> ok, ErrorCallback fail) {
    Call<std::vector<Friend>>(Request("GET", "/v1/friends"), std::move(ok), std::move(fail));
}

void BackendClient::AddFriend(const std::string& displayName, ResultCallback<BackendEmpty> ok, ErrorCallback fail) {
    Call<BackendEmpty>(Request("POST", "/v1/friends", json{{"displayName", displayName}}), std::move(ok), std::move(fail));
}

void BackendClient::RemoveFriend(const std::string& friendPlayerId, ResultCallback<BackendEmpty> ok, ErrorCallback fail) {
    Call<BackendEmpty>(Request("DELETE", "/v1/friends/" + C::Escape(friendPlayerId)), std::move(ok), std::move(fail));
}

void BackendClient::UpdateStatistics(const std::vector<Statistic>& statistics, ResultCallback<BackendEmpty> ok, ErrorCallback fail) {
    Call<BackendEmpty>(Request("POST", "/v1/statistics", C::Encode(statistics)), std::move(ok), std::move(fail));
}

void BackendClient::GetStatistics(ResultCallback<std::vector<Statistic>> ok, ErrorCallback fail) {
    Call<std::vector<Statistic>>(Request("GET", "/v1/statistics"), std::move(ok), std::move(fail));
}

void BackendClient::GetLeaderboard(const std::string& statisticName, int startPosition, int maxCount,
                                   ResultCallback<std::vector<LeaderboardEntry>> ok, ErrorCallback fail) {
    auto request = Request("GET", "/v1/leaderboards/" + C::Escape(statisticName));
    request.Query = {{"start", std::to_string(startPosition)}, {"count", std::to_string(maxCount)}};
    Call<std::vector<LeaderboardEntry>>(std::move(request), std::move(ok), std::move(fail));
}

// The answer has to be a JSON object: a function that returns a bare number or list ends in fail,
// while a 204 answer gives ok an empty object.
void BackendClient::CallFunction(const std::string& name, const json& arguments, ResultCallback<json> ok, ErrorCallback fail) {
    Call<json>(Request("POST", "/v1/functions/" + C::Escape(name), arguments), std::move(ok), std::move(fail));
}
