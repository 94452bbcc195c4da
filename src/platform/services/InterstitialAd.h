#pragma once

#include <memory>
#include <string>

#include "platform/engine/Event.h"

class CallbackQueue;

// One full-screen ad for a unit id: load it, then show it once. Loaded,
// failed and closed arrive as callback lists in a later frame of the client.
class InterstitialAd {
public:
    explicit InterstitialAd(std::string unitId);
    ~InterstitialAd();
    InterstitialAd(const InterstitialAd&) = delete;
    InterstitialAd& operator=(const InterstitialAd&) = delete;

    const std::string& UnitId() const { return state_->UnitId; }
    void LoadAd();
    bool IsLoaded() const { return state_->Loaded; }
    // Shows a loaded ad; an ad that is not loaded is not shown (logged).
    void Show();

    Event<>& OnAdLoaded() { return state_->LoadedEvent; }
    Event<>& OnAdFailedToLoad() { return state_->FailedEvent; }
    Event<>& OnAdClosed() { return state_->ClosedEvent; }

private:
    struct State {
        std::string UnitId;
        bool Loaded = false;
        Event<> LoadedEvent;
        Event<> FailedEvent;
        Event<> ClosedEvent;
    };
    std::shared_ptr<State> state_;
    std::shared_ptr<CallbackQueue> queue_;
};
