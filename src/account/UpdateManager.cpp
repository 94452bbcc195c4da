/*
 * Compares the running app's version with the one from the title data each time the title data
 * event fires. OnCreate subscribes; CheckVersion turns the app's text into a number through
 * AppVersionNumber and, when the configured one is greater, swaps the main UI for the update
 * message. The two button handlers leave the app, one by way of the store page.
 */
#include "account/UpdateManager.h"

#include "account/TitleDataDefaults.h"
#include "account/TitleDataManager.h"
#include "account/TitleDataNumber.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/services/OperatingSystem.h"

PerClient<Ref<UpdateManager>> UpdateManager::Instance;
PerClient<bool> UpdateManager::IsNeedUpdate;

void UpdateManager::OnCreate() {
    Instance = Ref<UpdateManager>(this);
    titleData_ = TitleDataManager::EventGetTitileDataSucces->Subscribe([this] { CheckVersion(); });
}

std::optional<float> UpdateManager::AppVersionNumber(const std::string& version) {
    // "0.1.0" fails here because ".0" is left over after 0.1, so the part before the second dot is
    // tried next.
    if (auto whole = TitleDataNumber::ParseFloat(version)) return whole;
    size_t first = version.find('.');
    size_t second = first == std::string::npos ? std::string::npos : version.find('.', first + 1);
    if (second == std::string::npos) return std::nullopt;
    return TitleDataNumber::ParseFloat(version.substr(0, second));
}

void UpdateManager::CheckVersion() {
    std::string text = OperatingSystem::AppVersion();
    auto app = AppVersionNumber(text);
    Log::Info("UpdateManager::ServerVersion - {}", *TitleDataManager::Data_AppVersion);
    Log::Info("UpdateManager::ServerVersion - {}", text);
    if (!app) {
        // Blocking every player for a version text we cannot read would be worse than not checking.
        Log::Warning("UpdateManager::ServerVersion - the app version \"{}\" is not a number; no update check", text);
        return;
    }
    // Equal numbers pass. The flag is set even when either UI reference is empty.
    if (*TitleDataManager::Data_AppVersion > *app) {
        if (SceneObject* ui = mainUI.Get()) ui->SetActive(false);
        if (SceneObject* message = updateMessage.Get()) message->SetActive(true);
        IsNeedUpdate = true;
    }
}

void UpdateManager::OnButtonUpdateClick() {
    OperatingSystem::OpenURL(TitleDataDefaults::Loaded().StorePageUrl);
    OperatingSystem::Quit();
}

void UpdateManager::OnButtonExitClick() { OperatingSystem::Quit(); }
