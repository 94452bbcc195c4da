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

    void LoginWithDeviceId(const DeviceLoginRequest& request, ResultCallback<LoginResult> ok, ErrorCallback fail);
    void LoginWithGameServices(const GameServicesLoginRequest& request, ResultCallback<LoginResult> ok, ErrorCallback fail);
    bool IsClientLoggedIn() const;
    const std::string& PlayerId() const;
    // Drops the session ticket (and ends the session on the service); later calls fail until the next sign-in.
    void ForgetAllCredentials();

    void GetPlayerCombinedInfo(const CombinedInfoRequest& request, ResultCallback<CombinedInfo> ok, ErrorCallback fail);
    // The account with that display name; one's own when empty.
    void GetAccountInfo(const std::string& titleDisplayName, ResultCallback<AccountInfo> ok, ErrorCallback fail);
    void UpdateUserTitleDisplayName(const std::string& displayName, ResultCallback<std::string> ok, ErrorCallback fail);
    // All keys when `keys` is empty.
    void GetTitleData(const std::vector<std::string>& keys, ResultCallback<std::map<std::string, std::string>> ok, ErrorCallback fail);
    void GetUserData(const std::vector<std::string>& keys, ResultCallback<std::map<std::string, std::string>> ok, ErrorCallback fail);
    void UpdateUserData(const std::map<std::string, std::string>& data, ResultCallback<BackendEmpty> ok, ErrorCallback fail);
    void AddUserVirtualCurrency(const std::string& currency, int amount, ResultCallback<CurrencyChange> ok, ErrorCallback fail);
    void SubtractUserVirtualCurrency(const std::string& currency, int amount, ResultCallback<CurrencyChange> ok, ErrorCallback fail);
    void PurchaseItem(const PurchaseRequest& request, ResultCallback<std::vector<ItemInstance>> ok, ErrorCallback fail);
    void GetUserInventory(ResultCallback<InventoryResult> ok, ErrorCallback fail);
    void GetFriendsList(ResultCallback<std::vector<FriendInfo>> ok, ErrorCallback fail);
    void AddFriend(const std::string& friendTitleDisplayName, ResultCallback<BackendEmpty> ok, ErrorCallback fail);
    void RemoveFriend(const std::string& friendPlayerId, ResultCallback<BackendEmpty> ok, ErrorCallback fail);
    void UpdatePlayerStatistics(const std::vector<StatisticUpdate>& statistics, ResultCallback<BackendEmpty> ok, ErrorCallback fail);
    void GetPlayerStatistics(ResultCallback<std::vector<StatisticValue>> ok, ErrorCallback fail);
    void GetLeaderboard(const std::string& statisticName, int startPosition, int maxResultsCount,
                        ResultCallback<std::vector<LeaderboardEntry>> ok, ErrorCallback fail);
    void ExecuteFunction(const FunctionRequest& request, ResultCallback<FunctionResult> ok, ErrorCallback fail);

    // Answers waiting for their frame.
    size_t PendingAnswers() const { return queue_->Pending(); }

private:
    struct Credentials {
        std::string Ticket;
        std::string PlayerId;
    };

    template <class T>
    void Call(const char* operation, nlohmann::json body, ResultCallback<T> ok, ErrorCallback fail);
    BackendTransport& Transport();
    ResultCallback<LoginResult> KeepCredentials(ResultCallback<LoginResult> ok);

    std::shared_ptr<CallbackQueue> queue_;
    std::shared_ptr<BackendTransport> transport_;
    std::shared_ptr<Credentials> credentials_;

    static PerClient<BackendClient> instance_;
};
