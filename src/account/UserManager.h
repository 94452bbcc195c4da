#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "account/DailyQuests.h"
#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendRecords.h"
#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"

// The signed-in player's account for the whole process: signs in to the
// backend with the device id or through game services, loads the profile in
// a fixed order, applies the account operations (names, purchases, skin and
// parachute selection, local grants) and signs out. A component of the menu
// scene; every member but the instance flags is static and outlives scenes.
class UserManager : public Component {
public:
    static constexpr const char* PREF_SKIN = "usr_skin";
    static constexpr const char* PREF_PARACHUTE = "usr_parachute";

    static PerClient<Ref<UserManager>> Instance;
    static PerClient<::BackendError> BackendError;
    static PerClient<bool> IsInitGameServices;
    static PerClient<bool> IsAuthorized;
    static PerClient<bool> IsAuthorizedGameServices;
    static PerClient<bool> IsAuthorizedDeviceId;
    static PerClient<std::string> UserNickname;
    static PerClient<std::string> UserID;
    static PerClient<bool> UserIsHaveName;
    static PerClient<bool> UserIsHaveSkin;
    static PerClient<bool> UserIsHaveAdsLock;
    static PerClient<bool> UserIsHaveReferalLock;
    static PerClient<bool> UserIsHaveCustomData;
    static PerClient<bool> UserIsHaveDailyQuests;
    static PerClient<int> UserMoney;
    static PerClient<int> UserGems;
    static PerClient<int> UserCharacterSkinID;
    static PerClient<int> UserParachuteSkinID;
    static PerClient<std::vector<int>> UserAllowedSkins;
    static PerClient<std::vector<int>> UserAllowedParachutes;
    static PerClient<std::map<std::string, int>> UserCustomData;
    static PerClient<std::optional<DailyQuests>> UserDailyQuests;

    // The career counters, in the order the profile loads them.
    static const std::vector<std::string>& CustomDataKeys();

    // Copies of the six UserIsHave flags taken at each sign-in, for inspection.
    bool haveNickname = false;
    bool haveSkin = false;
    bool haveAdsLock = false;
    bool haveReferalLock = false;
    bool haveCustomData = false;
    bool haveQuestsData = false;

    void LoginGameServices();
    void LoginDeviceId();
    void LogOut();

    void UpdateProfile();
    void UpdateName(const std::string& name);
    void SelectFirstName(const std::string& name);
    void SelectFirstSkin(const std::string& itemID, int itemPrice);
    void PurchaseItemGems(const std::string& itemID, const std::string& itemCatalog, int itemPrice);
    void PurchaseItemMoney(const std::string& itemID, const std::string& itemCatalog, int itemPrice);
    // Throw std::invalid_argument when the player does not own the item.
    void SelectCharacterSkin(int skinID);
    void SelectParachuteSkin(int skinID);

    void OnLootBoxAddedCharacterSkin(int skinId);
    void OnLootBoxAddedParachuteSkin(int parachuteId);
    void OnLootBoxAddedMoney(int value);
    void OnLootBoxAddedGems(int value);
    void OnPurchaseMoney(int newMoney, int newGems);

    // The numeric id of an item id: the decimal between the first and the
    // second "-" ("Skin-05" is 5, "Skin-7-gold" is 7); none when it is not one.
    static std::optional<int> ItemNumericId(const std::string& itemId);

    static PerClient<Event<>> EventUserLogIn;
    static PerClient<Event<>> EventUserLogOut;
    static PerClient<Event<>> EventChangeCurrency;
    static PerClient<Event<>> EventUpdateProfileStart;
    static PerClient<Event<>> EventUpdateProfileSuccess;
    static PerClient<Event<>> EventUpdateProfileError;
    static PerClient<Event<>> EventChangeNameStart;
    static PerClient<Event<>> EventChangeNameSuccess;
    static PerClient<Event<>> EventChangeNameError;
    static PerClient<Event<>> EventConnectToGameServicesStart;
    static PerClient<Event<>> EventConnectToGameServicesSuccess;
    static PerClient<Event<>> EventConnectToGameServicesError;
    static PerClient<Event<>> EventConnectToBackendStart;
    static PerClient<Event<>> EventConnectToBackendSuccess;
    static PerClient<Event<>> EventConnectToBackendError;
    static PerClient<Event<>> EventSelectFirstSkinStart;
    static PerClient<Event<>> EventSelectFirstSkinSuccess;
    static PerClient<Event<>> EventSelectFirstSkinError;
    static PerClient<Event<>> EventSelectFirstNameStart;
    static PerClient<Event<>> EventSelectFirstNametSuccess;
    static PerClient<Event<>> EventSelectFirstNameError;
    static PerClient<Event<>> EventPurchaseItemStart;
    static PerClient<Event<>> EventPurchaseItemSuccess;
    static PerClient<Event<>> EventPurchaseItemError;

private:
    void OnCreate() override;

    static ProfileParts SignInParts();
    // False (and a log line) when a sign-in is already on its way.
    static bool BeginSignIn(const char* method);
    static void SendDeviceLogin();
    static void SendGameServicesLogin();
    static void OnLoginSuccess(const SignInResult& result);
    static void OnLoginError(const ::BackendError& error);
    static void PurchaseItem(const std::string& itemID, const std::string& itemCatalog, int itemPrice, const std::string& currency);

    static void HandleId(const SignInResult& result);
    static void HandleNickname(const Profile& profile);
    static void HandleMoneyData(const Profile& profile);
    static void HandleGemsData(const Profile& profile);
    static void HandleSkinsData(const Profile& profile);
    static void HandleParachutesData(const Profile& profile);
    static void HandleAdsLockData(const Profile& profile);
    static void HandleReferalLockData(const Profile& profile);
    static void HandleCustomData(const Profile& profile);
    static void HandleQuestsData(const Profile& profile);
    static void UpdateSelectedSkin();
    static void UpdateSelectedParachute();
    static void LogError(const char* line, const ::BackendError& error);
    // Raises the start event and sends a sign-in through `send`; its answer is dropped when a log-out came in between.
    static void SendSignIn(const std::function<void(BackendClient::ResultCallback<SignInResult>, BackendClient::ErrorCallback)>& send);

    struct SignInState {
        bool InFlight = false;
        // Raised by every log-out, so that the answer of a sign-in sent before it is dropped.
        int Generation = 0;
    };
    static PerClient<SignInState> signIn_;
};
