#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/PlatformKind.h"

// What the game asks of the operating system: who the device is, which app
// and platform this is, the system language, whether the network is
// reachable, and a few actions (open a URL, keep the screen awake, quit).
// Values that tests need to choose can be overridden per client.
class OperatingSystem {
public:
    using PlatformKind = ::PlatformKind;
    enum class Reachability { NotReachable, ViaCarrierDataNetwork, ViaLocalAreaNetwork };

    // The file in the client's data folder that keeps the device id.
    static constexpr const char* DEVICE_ID_FILE = "device_id";
    // A random id made on first use and kept in the client's data folder, so it survives restarts.
    static std::string DeviceUniqueIdentifier();
    static std::string DeviceModel();
    // The version CMake gives the project ("0.1.0").
    static std::string AppVersion();
    static PlatformKind Platform();
    static bool IsMobilePlatform();
    // The language of the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) as an English name: "English", "Russian", ...;
    // "Unknown" when none is set or it is not one the game knows.
    static std::string SystemLanguage();
    // Reachable over the local network when an interface other than loopback is up.
    static Reachability InternetReachability();

    // Headless there is no browser: the address is logged and remembered.
    static void OpenURL(const std::string& url);
    static const std::vector<std::string>& OpenedUrls();
    static void SetScreenNeverSleeps(bool neverSleeps);
    static bool ScreenNeverSleeps();
    // Asks the app's loop to end.
    static void Quit();
    static bool QuitRequested();

    // Overrides for tests and the simulator.
    static void OverridePlatform(std::optional<PlatformKind> platform);
    static void OverrideReachability(std::optional<Reachability> reachability);
    static void OverrideLanguage(std::optional<std::string> language);
    static void OverrideAppVersion(std::optional<std::string> version);

    // The language name of a locale text such as "ru_RU.UTF-8" or "de"; "Unknown" when not known.
    static std::string LanguageOfLocale(const std::string& locale);

private:
    struct State {
        std::string DeviceId;
        std::vector<std::string> Urls;
        bool NeverSleeps = false;
        bool QuitRequested = false;
        std::optional<PlatformKind> Platform;
        std::optional<Reachability> Reach;
        std::optional<std::string> Language;
        std::optional<std::string> Version;
    };
    static PerClient<State> state_;
};
