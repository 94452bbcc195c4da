#pragma once

#include <string>

#include "platform/engine/ClientContext.h"

// The ads SDK's set-up for the current client. Headless an ad closes as soon
// as it is shown; the desktop front-end sets a placeholder time and draws an
// overlay while an ad is showing.
class Ads {
public:
    static void Initialize(const std::string& appId);
    static bool IsInitialized();
    static const std::string& AppId();
    // Seconds a shown ad stays up before it closes; 0 (headless) closes it in the next frame.
    static void SetPlaceholderSeconds(double seconds);
    static double PlaceholderSeconds();
    // True while an ad of this client is showing.
    static bool Showing();
    static int ShownCount();

    // Tests: the next load fails.
    static void FailNextLoad();

private:
    friend class InterstitialAd;
    struct State {
        bool Initialized = false;
        std::string AppId;
        double PlaceholderSeconds = 0;
        int ShowingCount = 0;
        int Shown = 0;
        bool FailNextLoad = false;
    };
    static PerClient<State> state_;
};
