/*
 * Drives the platform services through a test client and checks what they report: sign-in, device
 * and language facts, network pings and interstitial ads. Sign-in and ads answer through callbacks
 * that run when the client is stepped, so those tests check the state before and after a step.
 * Pings are polled in real time against a local socket instead.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/backend/BackendService.h"
#include "platform/backend/GameServicesSecret.h"
#include "platform/services/Ads.h"
#include "platform/services/GameServices.h"
#include "platform/services/InterstitialAd.h"
#include "platform/services/OperatingSystem.h"
#include "platform/services/Ping.h"
#include "support/TestClient.h"

namespace {

// Configuration comes first, then initialising, then activation; authentication fails without
// these steps. requestCode decides whether a server code is available after signing in.
void Ready(GameServices& services, bool requestCode = true) {
    services.Configure({"profile", requestCode, false});
    services.Initialize();
    services.Activate();
}

TEST(GameServices, AuthenticationAnswersInALaterFrameAndItsCodeSignsInOnce) {
    TestClient client;
    GameServices& services = GameServices::Current();
    Ready(services);
    // Empty means no answer yet, which a plain bool could not tell from a failure.
    std::optional<bool> success;
    services.Authenticate([&](bool ok, const std::string&) { success = ok; });
    EXPECT_FALSE(success);
    client.Step();
    ASSERT_TRUE(success && *success);

    // The backend loads its secret from the client's own data folder, the one link between the two
    // sides in this test.
    BackendService backend(BackendService::Options{client.DataDir() / "b.db", nullptr,
                                                   GameServicesSecret::Load(client.DataDir()), {}, 5000, {}, {}, 20});
    std::string code = services.GetServerAuthCode();
    ASSERT_FALSE(code.empty());
    // The account id starts at index 4, right after a four-character prefix. A code without the id
    // would give npos and fail as well.
    EXPECT_EQ(code.find(services.AccountId()), 4u);
    auto first = backend.SignInWithGameServices({"zonefall", code, true, {}});
    ASSERT_TRUE(first.Ok());
    // A code is used up by its first sign-in. The next call to GetServerAuthCode yields one that
    // works again without a new authentication, and it leads to the same player.
    EXPECT_FALSE(backend.SignInWithGameServices({"zonefall", code, true, {}}).Ok());
    auto again = backend.SignInWithGameServices({"zonefall", services.GetServerAuthCode(), true, {}});
    ASSERT_TRUE(again.Ok());
    EXPECT_EQ(again.Value().PlayerId, first.Value().PlayerId);

    services.SignOut();
    EXPECT_TRUE(services.GetServerAuthCode().empty());
}

TEST(GameServices, FailuresAreReportedWithTheirText) {
    TestClient client;
    GameServices& services = GameServices::Current();
    std::string error;
    std::optional<bool> success;
    services.Authenticate([&](bool ok, const std::string& e) { success = ok, error = e; });  // never activated
    client.Step();
    // The optional can be read here because the step has delivered the answer.
    EXPECT_FALSE(*success);
    EXPECT_FALSE(error.empty());
    Ready(services);
    // Affects only the next attempt; the later one in this test succeeds.
    services.FailNextAuthentication("user cancelled");
    services.Authenticate([&](bool ok, const std::string& e) { success = ok, error = e; });
    client.Step();
    EXPECT_FALSE(*success);
    EXPECT_EQ(error, "user cancelled");
    EXPECT_FALSE(services.IsAuthenticated());
    Ready(services, false);
    // success still holds false from the attempt before, so finding true below proves that this
    // callback ran.
    services.Authenticate([&](bool ok, const std::string&) { success = ok; });
    client.Step();
    EXPECT_TRUE(*success);
    EXPECT_TRUE(services.GetServerAuthCode().empty());  // the configuration did not ask for a code
    // Matches the two Ready calls; the first attempt was made without any configuration.
    EXPECT_EQ(services.ConfigureCount(), 2);
}

TEST(OperatingSystem, TheDeviceIdSurvivesARestartOfTheClient) {
    TempFolder folder("zonefall-os");
    std::string first;
    // Each pass builds a client on the same folder and destroys it before the next one starts, so
    // the id can only be carried over by what lies in the folder. The first pass compares the id
    // with itself; the second is the real check.
    for (int run = 0; run < 2; ++run) {
        ClientContext context(ClientContext::Options{0, "c", 1, folder.Path()});
        // Declared after the context, so it ends before the context is destroyed.
        ClientContext::Scope scope(context);
        std::string id = OperatingSystem::DeviceUniqueIdentifier();
        EXPECT_EQ(id.size(), 32u);
        if (run == 0) first = id;
        EXPECT_EQ(id, first);
    }
    // A second client with a folder of its own must not share the id.
    TestClient other;
    EXPECT_NE(OperatingSystem::DeviceUniqueIdentifier(), first);
}

TEST(OperatingSystem, LanguagesPlatformAndVersion) {
    TestClient client;
    struct Case {
        const char* Locale;
        const char* Language;
    };
    // The language part decides: a region or an encoding after it changes nothing, and "de" is
    // enough by itself. Codes that are not known give "Unknown", not an error.
    const Case cases[] = {{"en_US.UTF-8", "English"}, {"ru_RU.UTF-8", "Russian"}, {"de", "German"},
                          {"fr_CA", "French"},        {"ja_JP.eucJP", "Japanese"}, {"xx_YY", "Unknown"}, {"", "Unknown"}};
    for (const auto& c : cases) EXPECT_EQ(OperatingSystem::LanguageOfLocale(c.Locale), c.Language) << c.Locale;
    OperatingSystem::OverrideLanguage("Italian");
    EXPECT_EQ(OperatingSystem::SystemLanguage(), "Italian");
    EXPECT_EQ(OperatingSystem::Platform(), OperatingSystem::PlatformKind::LinuxPlayer);
    EXPECT_FALSE(OperatingSystem::IsMobilePlatform());
    OperatingSystem::OverridePlatform(OperatingSystem::PlatformKind::Android);
    EXPECT_TRUE(OperatingSystem::IsMobilePlatform());
    EXPECT_EQ(OperatingSystem::AppVersion(), ZF_VERSION);
    EXPECT_FALSE(OperatingSystem::DeviceModel().empty());
    OperatingSystem::OverrideReachability(OperatingSystem::Reachability::NotReachable);
    EXPECT_EQ(OperatingSystem::InternetReachability(), OperatingSystem::Reachability::NotReachable);
    OperatingSystem::OpenURL("https://example.org/zonefall");
    EXPECT_EQ(OperatingSystem::OpenedUrls().size(), 1u);
}

TEST(Ping, MeasuresAReachableHostAndGivesMinusOneOtherwise) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, which lets the system pick a free one; getsockname reads it
    // back below.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The kernel completes connections to a listening socket by itself, so the ping succeeds
    // without any accept call.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t size = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    int port = ntohs(address.sin_port);

    Ping reachable("127.0.0.1", port, 1000);
    Ping nobody("127.0.0.1", 1, 300);
    Ping nonsense("", 80, 300);
    // Waits for at most 200 sleeps of 10 ms, about two seconds, and stops as soon as all three are
    // done.
    for (int i = 0; i < 200 && !(reachable.IsDone() && nobody.IsDone() && nonsense.IsDone()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(reachable.IsDone() && nobody.IsDone() && nonsense.IsDone());
    // Zero is allowed, since a loopback connection can take less than the smallest unit measured.
    EXPECT_GE(reachable.Time(), 0);
    EXPECT_EQ(nobody.Time(), -1);
    EXPECT_EQ(nonsense.Time(), -1);
    close(listener);
}

}  // namespace

namespace {

TEST(InterstitialAd, LoadsShowsOnceAndClosesInALaterFrame) {
    TestClient client;
    Ads::Initialize("app-1");
    InterstitialAd ad("video-1");
    int loaded = 0, closed = 0, failed = 0;
    auto a = ad.OnAdLoaded().Subscribe([&] { ++loaded; });
    auto b = ad.OnAdClosed().Subscribe([&] { ++closed; });
    auto c = ad.OnAdFailedToLoad().Subscribe([&] { ++failed; });
    ad.Show();  // not loaded: nothing
    EXPECT_EQ(Ads::ShownCount(), 0);
    ad.LoadAd();
    // Loading finishes in a later step, even though nothing is fetched in between.
    EXPECT_FALSE(ad.IsLoaded());
    client.Step();
    EXPECT_EQ(loaded, 1);
    ad.Show();
    EXPECT_TRUE(Ads::Showing());
    EXPECT_FALSE(ad.IsLoaded());  // shown once
    client.Step();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(Ads::Showing());

    // Makes one load fail; the load after it works again, so the same ad object can be reused.
    Ads::FailNextLoad();
    ad.LoadAd();
    client.Step();
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(ad.IsLoaded());

    // The desktop keeps a placeholder up for a while.
    Ads::SetPlaceholderSeconds(2);
    ad.LoadAd();
    client.Step();
    ad.Show();
    // After 1.5 s of the 2 s the placeholder is still up; one more second brings the total to 2.5
    // s and closes it.
    client.Run(1.5);
    EXPECT_TRUE(Ads::Showing());
    client.Run(1.0);
    EXPECT_FALSE(Ads::Showing());
    EXPECT_EQ(closed, 2);
    // Counts the two ads that appeared, not the early Show call or the failed load.
    EXPECT_EQ(Ads::ShownCount(), 2);
}

}  // namespace
