/*
 * Loads and shows an ad through callbacks that are posted to the client's queue or timed on its
 * game clock. They hold the ad's state weakly, so an ad destroyed in the meantime raises no more
 * events.
 */
#include "platform/services/InterstitialAd.h"

#include "platform/backend/CallbackQueue.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/services/Ads.h"

InterstitialAd::InterstitialAd(std::string unitId)
    : state_(std::make_shared<State>()), queue_(CallbackQueue::CreateForCurrentClient()) {
    state_->UnitId = std::move(unitId);
}

InterstitialAd::~InterstitialAd() = default;

void InterstitialAd::LoadAd() {
    // Used up here and not in the callback, so the failure belongs to this call even if another
    // load is requested before it is delivered.
    bool fail = std::exchange(Ads::state_->FailNextLoad, false);
    std::weak_ptr<State> weak = state_;
    queue_->Post(CallbackQueue::StampNow(), "InterstitialAd::LoadAd", [weak, fail] {
        auto state = weak.lock();
        if (!state) return;
        if (fail) {
            state->FailedEvent.Raise();
            return;
        }
        state->Loaded = true;
        state->LoadedEvent.Raise();
    });
}

void InterstitialAd::Show() {
    if (!state_->Loaded) {
        Log::Warning("InterstitialAd::Show - the ad {} is not loaded", state_->UnitId);
        return;
    }
    state_->Loaded = false;
    Ads::State& ads = *Ads::state_;
    ++ads.ShowingCount;
    ++ads.Shown;
    std::weak_ptr<State> weak = state_;
    auto close = [weak, &ads] {
        // Lowered before the ad is looked up, so the count drops even when the ad is gone, and a
        // closed listener no longer finds this ad counted.
        --ads.ShowingCount;
        if (auto state = weak.lock()) state->ClosedEvent.Raise();
    };
    double seconds = ads.PlaceholderSeconds;
    if (seconds <= 0) {
        queue_->Post(CallbackQueue::StampNow(), "InterstitialAd::Show", close);
    } else {
        Runtime& runtime = Runtime::Current();
        // With 5 seconds set at game time 12, the ad closes at 17.
        runtime.Calls().Add(runtime.GameTime() + seconds, close, nullptr, nullptr);
    }
}
