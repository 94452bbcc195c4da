#pragma once

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "account/UserManager.h"
#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendTransport.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"

// A backend that answers each operation with the envelopes a test queued for it, and keeps the requests.
class ScriptedBackend : public BackendTransport {
public:
    void Answer(const std::string& operation, nlohmann::json data) { answers_[operation].push_back(BackendCodec::Success(std::move(data))); }
    void Refuse(const std::string& operation, const BackendError& error) { answers_[operation].push_back(BackendCodec::Failure(error)); }

    void Send(const std::string& operation, const std::string&, nlohmann::json body, Done done) override {
        Requests.emplace_back(operation, body);
        auto& queue = answers_[operation];
        if (queue.empty()) {
            done(BackendCodec::Failure(BackendError{"NotScripted", "no answer scripted for " + operation, ""}));
            return;
        }
        nlohmann::json envelope = queue.front();
        queue.pop_front();
        done(envelope);
    }

    std::vector<std::pair<std::string, nlohmann::json>> Requests;

private:
    std::map<std::string, std::deque<nlohmann::json>> answers_;
};

// A sign-in answer with the given inventory and user data.
inline nlohmann::json LoginAnswer(const std::string& playerId, const std::string& name, nlohmann::json inventory,
                                  nlohmann::json userData, nlohmann::json currencies = {{"BC", 1000}, {"PC", 20}}) {
    nlohmann::json data = nlohmann::json::object();
    for (const auto& [key, value] : userData.items()) data[key] = {{"Value", value}};
    nlohmann::json payload = {{"PlayerProfile", {{"PlayerId", playerId}, {"DisplayName", name}}},
                              {"UserVirtualCurrency", currencies},
                              {"UserInventory", inventory},
                              {"UserData", data}};
    return {{"PlayerId", playerId}, {"SessionTicket", "ticket-" + playerId}, {"NewlyCreated", false}, {"InfoResultPayload", payload}};
}

inline nlohmann::json Item(const std::string& id, const std::string& itemClass) {
    return {{"ItemId", id}, {"ItemClass", itemClass}, {"ItemInstanceId", "1"}, {"UnitPrice", 0}, {"UnitCurrency", ""}};
}

// Records the account's callback lists by name, in the order they are raised.
class AccountEvents {
public:
    AccountEvents() {
        Add(UserManager::EventUserLogIn, "UserLogIn");
        Add(UserManager::EventUserLogOut, "UserLogOut");
        Add(UserManager::EventChangeCurrency, "ChangeCurrency");
        Add(UserManager::EventUpdateProfileStart, "UpdateProfileStart");
        Add(UserManager::EventUpdateProfileSuccess, "UpdateProfileSuccess");
        Add(UserManager::EventUpdateProfileError, "UpdateProfileError");
        Add(UserManager::EventChangeNameStart, "ChangeNameStart");
        Add(UserManager::EventChangeNameSuccess, "ChangeNameSuccess");
        Add(UserManager::EventChangeNameError, "ChangeNameError");
        Add(UserManager::EventConnectToGameServicesStart, "GameServicesStart");
        Add(UserManager::EventConnectToGameServicesSuccess, "GameServicesSuccess");
        Add(UserManager::EventConnectToGameServicesError, "GameServicesError");
        Add(UserManager::EventConnectToBackendStart, "BackendStart");
        Add(UserManager::EventConnectToBackendSuccess, "BackendSuccess");
        Add(UserManager::EventConnectToBackendError, "BackendError");
        Add(UserManager::EventSelectFirstSkinStart, "FirstSkinStart");
        Add(UserManager::EventSelectFirstSkinSuccess, "FirstSkinSuccess");
        Add(UserManager::EventSelectFirstSkinError, "FirstSkinError");
        Add(UserManager::EventSelectFirstNameStart, "FirstNameStart");
        Add(UserManager::EventSelectFirstNametSuccess, "FirstNameSuccess");
        Add(UserManager::EventSelectFirstNameError, "FirstNameError");
        Add(UserManager::EventPurchaseItemSuccess, "PurchaseSuccess");
        Add(UserManager::EventPurchaseItemError, "PurchaseError");
    }
    std::vector<std::string> Take() { return std::exchange(seen_, {}); }

private:
    void Add(PerClient<Event<>>& event, std::string name) {
        subscriptions_ += event->Subscribe([this, name] { seen_.push_back(name); });
    }
    std::vector<std::string> seen_;
    Subscriptions subscriptions_;
};

inline UserManager* CreateUserManager() {
    return Runtime::Current().ActiveScene().CreateObject("UserManager")->Add<UserManager>();
}
