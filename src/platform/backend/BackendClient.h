#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/BackendRecords.h"
#include "platform/backend/BackendTransport.h"
#include "platform/backend/CallbackQueue.h"
#include "platform/engine/ClientContext.h"

class BackendService;

// The game's side of the backend: the calls the account, the store, the
// match and the friends make. Each call answers exactly once, through its
// result or its error callback, on the client's own thread in a later frame
// (the ServiceDrain phase), like a hosted service. By default the service
// runs embedded in the process on a file in the client's data folder;
// UseHttp talks to zonefall-server's backend instead.
class BackendClient {
public:
    using ErrorCallback = std::function<void(const BackendError&)>;
    template <class T>
    using ResultCallback = std::function<void(const T&)>;

    BackendClient();
    ~BackendClient();
    BackendClient(const BackendClient&) = delete;
    BackendClient& operator=(const BackendClient&) = delete;

    // The current client's backend client.
    static BackendClient& Current();

    // The embedded service on the given file (default: backend.db in the client's data folder).
    void UseEmbeddedFile(const std::filesystem::path& file);
    // An embedded service shared with other clients of this process (tests, the simulator).
    void UseService(std::shared_ptr<BackendService> service);
    // zonefall-server's backend at host:port over HTTP.
    void UseHttp(const std::string& host, int port);
    void UseTransport(std::shared_ptr<BackendTransport> transport);
    // The service behind the embedded transport, creating the default one; null in HTTP mode.
    std::shared_ptr<BackendService> EmbeddedService();

    // The title id sent with every sign-in (data/backend/rules.json by default).
    std::string TitleId;

    void SignInWithDevice(const DeviceSignIn& request, ResultCallback<SignInResult> ok, ErrorCallback fail);
    void SignInWithGameServices(const GameServicesSignIn& request, ResultCallback<SignInResult> ok, ErrorCallback fail);
    bool IsSignedIn() const;
    const std::string& PlayerId() const;
    // Drops the session (and ends it on the service); later calls fail until the next sign-in.
    void ForgetCredentials();

    void GetProfile(const ProfileParts& parts, ResultCallback<Profile> ok, ErrorCallback fail);
    void FindAccount(const std::string& displayName, ResultCallback<AccountInfo> ok, ErrorCallback fail);
    // Answers with the name as stored.
    void SetDisplayName(const std::string& displayName, ResultCallback<std::string> ok, ErrorCallback fail);
    // All keys when `keys` is empty.
    void GetTitleData(const std::vector<std::string>& keys, ResultCallback<std::map<std::string, std::string>> ok, ErrorCallback fail);
    void GetPlayerData(const std::vector<std::string>& keys, ResultCallback<std::map<std::string, std::string>> ok, ErrorCallback fail);
    void UpdatePlayerData(const std::map<std::string, std::string>& data, ResultCallback<BackendEmpty> ok, ErrorCallback fail);
    void SubtractCurrency(const std::string& currency, int amount, ResultCallback<CurrencyChange> ok, ErrorCallback fail);
    void BuyItem(const PurchaseRequest& request, ResultCallback<std::vector<InventoryItem>> ok, ErrorCallback fail);
    void GetInventory(ResultCallback<InventoryContents> ok, ErrorCallback fail);
    void GetFriends(ResultCallback<std::vector<Friend>> ok, ErrorCallback fail);
    void AddFriend(const std::string& displayName, ResultCallback<BackendEmpty> ok, ErrorCallback fail);
    void RemoveFriend(const std::string& friendPlayerId, ResultCallback<BackendEmpty> ok, ErrorCallback fail);
    // Adds each value to the statistic's score of the current period.
    void UpdateStatistics(const std::vector<Statistic>& statistics, ResultCallback<BackendEmpty> ok, ErrorCallback fail);
    void GetStatistics(ResultCallback<std::vector<Statistic>> ok, ErrorCallback fail);
    void GetLeaderboard(const std::string& statisticName, int startPosition, int maxCount,
                        ResultCallback<std::vector<LeaderboardEntry>> ok, ErrorCallback fail);
    // A server-side function by name, with its arguments as a JSON object; answers with its result.
    void CallFunction(const std::string& name, const nlohmann::json& arguments, ResultCallback<nlohmann::json> ok, ErrorCallback fail);

    // Answers waiting for their frame.
    size_t PendingAnswers() const { return queue_->Pending(); }

private:
    struct Credentials {
        std::string Session;
        std::string PlayerId;
    };

    template <class T>
    void Call(BackendRequest request, ResultCallback<T> ok, ErrorCallback fail);
    BackendTransport& Transport();
    ResultCallback<SignInResult> KeepCredentials(ResultCallback<SignInResult> ok);

    std::shared_ptr<CallbackQueue> queue_;
    std::shared_ptr<BackendTransport> transport_;
    std::shared_ptr<Credentials> credentials_;

    static PerClient<BackendClient> instance_;
};
