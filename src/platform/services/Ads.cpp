/*
 * Keeps one ads state per client. InterstitialAd, as a friend, changes the show counts and uses up
 * the fail flag in it directly, while these methods set it up and report on it.
 */
#include "platform/services/Ads.h"

#include "platform/engine/Log.h"

PerClient<Ads::State> Ads::state_;

void Ads::Initialize(const std::string& appId) {
    state_->Initialized = true;
    state_->AppId = appId;
    Log::Info("Ads::Initialize - ads ready for {}", appId);
}

bool Ads::IsInitialized() { return state_->Initialized; }
const std::string& Ads::AppId() { return state_->AppId; }
// A negative or NaN time is stored as 0.
void Ads::SetPlaceholderSeconds(double seconds) { state_->PlaceholderSeconds = seconds > 0 ? seconds : 0; }
double Ads::PlaceholderSeconds() { return state_->PlaceholderSeconds; }
bool Ads::Showing() { return state_->ShowingCount > 0; }
int Ads::ShownCount() { return state_->Shown; }
void Ads::FailNextLoad() { state_->FailNextLoad = true; }
