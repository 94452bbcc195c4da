/*
 * Answers questions about the device and its environment from Linux sources: DMI files, uname,
 * environment variables and the network interfaces. Platform, version, language and reachability
 * look at the client's override first and fall back to the real or default value when it is unset.
 * The device id is cached in the same per-client state, which also records opened URLs, the screen
 * setting and the quit request for others to read.
 */
#include "platform/services/OperatingSystem.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "platform/backend/BackendCrypto.h"
#include "platform/engine/Log.h"

PerClient<OperatingSystem::State> OperatingSystem::state_;

namespace {

// Accepts exactly 32 hex digits, in either case. A file that was cut short or edited by hand fails
// this test, and DeviceUniqueIdentifier then makes a new id.
bool ValidDeviceId(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The first line without trailing white space; empty when the file cannot be opened.
std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}
}  // namespace

// The cached id wins, then a valid one from the file, then a new random one. The file is read at
// most once per client state, so changing it while the app runs has no effect after the first
// call.
std::string OperatingSystem::DeviceUniqueIdentifier() {
    State& state = *state_;
    if (!state.DeviceId.empty()) return state.DeviceId;
    auto file = ClientContext::Current().DataDir() / DEVICE_ID_FILE;
    {
        std::ifstream in(file);
        std::string id;
        if (in && std::getline(in, id) && ValidDeviceId(id)) return state.DeviceId = id;
    }
    state.DeviceId = BackendCrypto::RandomHex(16);
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    // Written beside the real file and then renamed over it, so a reader never finds the id file
    // half written under its final name.
    auto temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << state.DeviceId << "\n";
    }
    std::filesystem::rename(temporary, file, ignored);
    // The rename sets the error code anew, so an earlier failure to create the folder does not
    // count here by itself. The id stays usable in memory either way.
    if (ignored) Log::Warning("OperatingSystem::DeviceUniqueIdentifier - the id could not be kept in {}", file.string());
    return state.DeviceId;
}

std::string OperatingSystem::DeviceModel() {
    std::string product = FirstLine("/sys/devices/virtual/dmi/id/product_name");
    // An empty or overlong product name falls through to the machine type from uname, such as
    // "Linux x86_64".
    if (!product.empty() && product.size() < 100) return product;
    utsname name{};
    if (uname(&name) == 0) return std::string("Linux ") + name.machine;
    return "Linux desktop";
}

std::string OperatingSystem::AppVersion() {
    const State& state = *state_;
    return state.Version.value_or(ZF_VERSION);
}

OperatingSystem::PlatformKind OperatingSystem::Platform() {
    const State& state = *state_;
    return state.Platform.value_or(PlatformKind::LinuxPlayer);
}

bool OperatingSystem::IsMobilePlatform() {
    PlatformKind kind = Platform();
    return kind == PlatformKind::Android || kind == PlatformKind::IPhonePlayer;
}

// Takes the leading letters in lower case and looks them up: "ru_RU.UTF-8" stops at the
// underscore, gives "ru" and so "Russian".
std::string OperatingSystem::LanguageOfLocale(const std::string& locale) {
    std::string code;
    for (char c : locale) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    static const std::pair<const char*, const char*> NAMES[] = {
        {"en", "English"}, {"ru", "Russian"},  {"de", "German"},     {"fr", "French"},    {"it", "Italian"},
        {"es", "Spanish"}, {"ja", "Japanese"}, {"uk", "Ukrainian"},  {"be", "Belarusian"}, {"pl", "Polish"},
        {"pt", "Portuguese"}, {"zh", "Chinese"}, {"ko", "Korean"},   {"tr", "Turkish"},   {"nl", "Dutch"},
    };
    // The whole code must match, so a three-letter code such as "eng" is "Unknown" and not
    // English.
    for (const auto& [prefix, name] : NAMES)
        if (code == prefix) return name;
    return "Unknown";
}

std::string OperatingSystem::SystemLanguage() {
    const State& state = *state_;
    if (state.Language) return *state.Language;
    // The order is the precedence. The first variable that is set and names a real locale decides,
    // even if its language turns out to be "Unknown".
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string text = value;
        // "C", "POSIX" and forms like "C.UTF-8" name no language, so the search goes on to the
        // next variable.
        if (text == "C" || text == "POSIX" || text.rfind("C.", 0) == 0) continue;
        // LANGUAGE may hold a list such as "de:en"; the letters end at the colon, so its first
        // entry counts.
        return LanguageOfLocale(text);
    }
    return "Unknown";
}

OperatingSystem::Reachability OperatingSystem::InternetReachability() {
    const State& state = *state_;
    if (state.Reach) return *state.Reach;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return Reachability::NotReachable;
    bool up = false;
    // The list has an entry per address, and ifa_addr can be null for an interface without one.
    // One running interface that is not loopback is enough.
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_addr && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK)) up = true;
    freeifaddrs(list);
    // The interface kind is not examined, so ViaCarrierDataNetwork comes only from an override.
    return up ? Reachability::ViaLocalAreaNetwork : Reachability::NotReachable;
}

void OperatingSystem::OpenURL(const std::string& url) {
    Log::Info("OperatingSystem::OpenURL - {}", url);
    state_->Urls.push_back(url);
}

const std::vector<std::string>& OperatingSystem::OpenedUrls() { return state_->Urls; }
void OperatingSystem::SetScreenNeverSleeps(bool neverSleeps) { state_->NeverSleeps = neverSleeps; }
bool OperatingSystem::ScreenNeverSleeps() { return state_->NeverSleeps; }

void OperatingSystem::Quit() {
    Log::Info("OperatingSystem::Quit - the app was asked to quit");
    state_->QuitRequested = true;
}

bool OperatingSystem::QuitRequested() { return state_->QuitRequested; }
void OperatingSystem::OverridePlatform(std::optional<PlatformKind> platform) { state_->Platform = platform; }
void OperatingSystem::OverrideReachability(std::optional<Reachability> reachability) { state_->Reach = reachability; }
void OperatingSystem::OverrideLanguage(std::optional<std::string> language) { state_->Language = std::move(language); }
void OperatingSystem::OverrideAppVersion(std::optional<std::string> version) { state_->Version = std::move(version); }
