/*
 * Supplies the shared pieces of the account tests: a scripted transport, builders for backend
 * JSON, a recorder of account events and a helper that puts a UserManager into the active scene. A
 * test queues answers per route, and each request takes the oldest one left for its method and
 * path. The recorder listens to the events of the client that is current when it is built, so a
 * client must exist first.
 */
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

// A backend that answers each route ("POST /v1/sign-in/device") with the answers a test queued for it, and keeps the requests.
class ScriptedBackend : public BackendTransport {
public:
    void Answer(const std::string& route, nlohmann::json data) { answers_[route].push_back(BackendCodec::Success(std::move(data))); }
    void Refuse(const std::string& route, const BackendError& error) { answers_[route].push_back(BackendCodec::Failure(error)); }

    // Calls `done` before it returns. A route with nothing queued gets an error answer, so a
    // forgotten script shows up as a failure and not as a request that hangs.
    void Send(BackendRequest request, Done done) override {
        std::string route = request.Method + " " + request.Path;
        // Stored before the lookup, so that a request without a scripted answer can be inspected
        // too.
        Requests.push_back(request);
        auto& queue = answers_[route];
        if (queue.empty()) {
            done(BackendCodec::Failure(BackendError{BackendErrorCode::NoSuchRoute, "no answer scripted for " + route, ""}));
            return;
        }
        // The answer is copied and removed before `done` runs, since the callback may send to the
        // same route again and must then get the next answer.
        BackendAnswer answer = queue.front();
        queue.pop_front();
        done(answer);
    }

    std::vector<BackendRequest> Requests;

private:
    std::map<std::string, std::deque<BackendAnswer>> answers_;
};

// A sign-in answer with the given inventory and per-player data.
inline nlohmann::json SignInAnswer(const std::string& playerId, const std::string& name, nlohmann::json inventory,
                                   nlohmann::json playerData, nlohmann::json balances = {{"BC", 1000}, {"PC", 20}}) {
    nlohmann::json profile = {{"account", {{"playerId", playerId}, {"displayName", name}, {"created", 0}}},
                              {"balances", balances},
                              {"inventory", inventory},
                              {"playerData", playerData}};
    // The session text is built from the id: "P1" gives "session-P1".
    return {{"playerId", playerId}, {"session", "session-" + playerId}, {"newAccount", false}, {"profile", profile}};
}

// The price is 0 with no currency; a test that needs a price overwrites the field.
inline nlohmann::json Item(const std::string& id, const std::string& itemClass) {
    return {{"itemId", id}, {"itemClass", itemClass}, {"inventoryId", "1"}, {"price", 0}, {"currency", ""}};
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
    // Empties the record, so each call returns just the names raised since the one before.
    std::vector<std::string> Take() { return std::exchange(seen_, {}); }

private:
    void Add(PerClient<Event<>>& event, std::string name) {
        // The name is captured by value because it must outlive this call; `this` is captured raw,
        // so a recorder has to stay where it was built.
        subscriptions_ += event->Subscribe([this, name] { seen_.push_back(name); });
    }
    std::vector<std::string> seen_;
    // Declared after `seen_` and therefore destroyed first: no event can reach a vector that is
    // already gone.
    Subscriptions subscriptions_;
};

inline UserManager* CreateUserManager() {
    return Runtime::Current().ActiveScene().CreateObject("UserManager")->Add<UserManager>();
}
