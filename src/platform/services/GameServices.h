#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/ClientContext.h"

class CallbackQueue;

// The phone's game-services sign-in, as the account uses it: configure,
// initialise, activate, authenticate, get a server auth code, sign out.
// On the desktop a local provider stands in: its account id is kept in the
// client's data folder and its server auth codes are signed with the secret
// it shares with the backend (GameServicesSecret), valid once and for a short
// time. Authentication answers in a later frame, like the real one.
class GameServices {
public:
    struct Configuration {
        std::string OAuthScope;
        bool RequestServerAuthCode = false;
        bool ForceRefresh = false;
    };

    GameServices();
    ~GameServices();
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    static GameServices& Current();

    void Configure(const Configuration& configuration);
    void Initialize();
    void SetDebugLog(bool on) { debugLog_ = on; }
    void Activate();
    bool IsActivated() const { return activated_; }

    // Signs the local user in; `done` gets (success, error text) in a later frame.
    void Authenticate(std::function<void(bool, const std::string&)> done);
    bool IsAuthenticated() const { return authenticated_; }
    // A fresh one-time code for the backend; empty unless signed in with a configuration that asks for one.
    std::string GetServerAuthCode();
    void SignOut();
    const std::string& AccountId();

    // The secret the codes are signed with; GameServicesSecret::Load of the data folder by default.
    void SetSecret(std::string secret) { secret_ = std::move(secret); }
    // Seconds a code stays valid.
    int CodeLifetimeSeconds = 120;

    // Tests: the next authentication fails with this text.
    void FailNextAuthentication(std::string error) { nextFailure_ = std::move(error); }
    int ConfigureCount() const { return configureCount_; }
    int ActivateCount() const { return activateCount_; }

private:
    std::shared_ptr<CallbackQueue> queue_;
    Configuration configuration_;
    bool configured_ = false;
    bool initialized_ = false;
    bool activated_ = false;
    bool authenticated_ = false;
    bool debugLog_ = false;
    int configureCount_ = 0;
    int activateCount_ = 0;
    std::string accountId_;
    std::string secret_;
    std::string nextFailure_;

    static PerClient<GameServices> instance_;
};
