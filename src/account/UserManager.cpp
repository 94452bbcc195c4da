/*
 * Signs the player in to the backend and keeps a local copy of the account in static members. Both
 * login methods take the in-flight mark in BeginSignIn and end in SendSignIn, whose answer
 * OnLoginSuccess spreads over the Handle methods before it raises the events. Later calls work on
 * the same copy: UpdateProfile reloads part of it, while purchases, loot boxes and selections
 * adjust it in place. LogOut resets the account data and raises the generation number, which makes
 * sign-in answers still under way stale.
 */
#include "account/UserManager.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "platform/rooms/RoomClient.h"
#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendConfig.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/prefs/Prefs.h"
#include "platform/services/GameServices.h"
#include "platform/services/OperatingSystem.h"

PerClient<Ref<UserManager>> UserManager::Instance;
// Inside the class this member hides the type of the same name, hence ::BackendError in the
// methods. Failed purchases store their error here; failed sign-ins and name changes are only
// logged.
PerClient<BackendError> UserManager::BackendError;
PerClient<bool> UserManager::IsInitGameServices;
PerClient<bool> UserManager::IsAuthorized;
PerClient<bool> UserManager::IsAuthorizedGameServices;
PerClient<bool> UserManager::IsAuthorizedDeviceId;
PerClient<std::string> UserManager::UserNickname;
PerClient<std::string> UserManager::UserID;
PerClient<bool> UserManager::UserIsHaveName;
PerClient<bool> UserManager::UserIsHaveSkin;
PerClient<bool> UserManager::UserIsHaveAdsLock;
PerClient<bool> UserManager::UserIsHaveReferalLock;
PerClient<bool> UserManager::UserIsHaveCustomData;
PerClient<bool> UserManager::UserIsHaveDailyQuests;
PerClient<int> UserManager::UserMoney;
PerClient<int> UserManager::UserGems;
PerClient<int> UserManager::UserCharacterSkinID;
PerClient<int> UserManager::UserParachuteSkinID;
PerClient<std::vector<int>> UserManager::UserAllowedSkins;
PerClient<std::vector<int>> UserManager::UserAllowedParachutes;
PerClient<std::map<std::string, int>> UserManager::UserCustomData;
PerClient<std::optional<DailyQuests>> UserManager::UserDailyQuests;
PerClient<UserManager::SignInState> UserManager::signIn_;

PerClient<Event<>> UserManager::EventUserLogIn;
PerClient<Event<>> UserManager::EventUserLogOut;
PerClient<Event<>> UserManager::EventChangeCurrency;
PerClient<Event<>> UserManager::EventUpdateProfileStart;
PerClient<Event<>> UserManager::EventUpdateProfileSuccess;
PerClient<Event<>> UserManager::EventUpdateProfileError;
PerClient<Event<>> UserManager::EventChangeNameStart;
PerClient<Event<>> UserManager::EventChangeNameSuccess;
PerClient<Event<>> UserManager::EventChangeNameError;
PerClient<Event<>> UserManager::EventConnectToGameServicesStart;
PerClient<Event<>> UserManager::EventConnectToGameServicesSuccess;
PerClient<Event<>> UserManager::EventConnectToGameServicesError;
PerClient<Event<>> UserManager::EventConnectToBackendStart;
PerClient<Event<>> UserManager::EventConnectToBackendSuccess;
PerClient<Event<>> UserManager::EventConnectToBackendError;
PerClient<Event<>> UserManager::EventSelectFirstSkinStart;
PerClient<Event<>> UserManager::EventSelectFirstSkinSuccess;
PerClient<Event<>> UserManager::EventSelectFirstSkinError;
PerClient<Event<>> UserManager::EventSelectFirstNameStart;
PerClient<Event<>> UserManager::EventSelectFirstNametSuccess;
PerClient<Event<>> UserManager::EventSelectFirstNameError;
PerClient<Event<>> UserManager::EventPurchaseItemStart;
PerClient<Event<>> UserManager::EventPurchaseItemSuccess;
PerClient<Event<>> UserManager::EventPurchaseItemError;

namespace {
constexpr const char* MONEY = "BC";
constexpr const char* GEMS = "PC";
constexpr int MAX_ITEM_NUMBER = 9999;

bool Contains(const std::vector<int>& list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

int LootBoxPrice() { return BackendConfig::Default().LootBox.Price; }

// Balances change locally between refreshes; a sum that would leave the int range stops at its edge.
int Sum(int64_t a, int64_t b) {
    // The addition is done in 64 bits, so it cannot overflow for int amounts: 2147483600 + 100 is
    // clamped to 2147483647. There is no floor at zero, so a price above the balance leaves it
    // negative.
    return static_cast<int>(std::clamp<int64_t>(a + b, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A career counter as the profile reads it: a non-negative decimal, else 0.
int CounterValue(const std::string& key, const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes no leading space or "+", and the end check refuses trailing text: "12" is
    // 12, while "12a", "-3", empty text and a number past int all give 0.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
        Log::Warning("UserManager::HandleCustomData - {} holds \"{}\", not a count; read as 0", key, text.substr(0, 32));
        return 0;
    }
    return value;
}
}  // namespace

const std::vector<std::string>& UserManager::CustomDataKeys() {
    // Built on the first call and shared by reference afterwards. HandleCustomData looks these
    // names up in the player data as they stand, so a changed spelling would read as 0.
    static const std::vector<std::string> KEYS = {"BattlesEnded", "AllKills", "AllDeaths", "GrKills", "VhKills", "Top1", "Top5"};
    return KEYS;
}

void UserManager::OnCreate() { Instance = Ref<UserManager>(this); }

std::optional<int> UserManager::ItemNumericId(const std::string& itemId) {
    size_t first = itemId.find('-');
    if (first == std::string::npos) return std::nullopt;
    size_t second = itemId.find('-', first + 1);
    // "Skin-7-gold" has dashes at 4 and 6, so one character from position 5 is taken, "7". Without
    // a second dash the rest of the text is taken.
    std::string digits = itemId.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // Six digits always fit an int, leading zeros included: "000123" gives 123. "Skin-" and
    // "Skin--5" both leave an empty part and give none.
    if (digits.empty() || digits.size() > 6) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value < 0 || value > MAX_ITEM_NUMBER) return std::nullopt;
    return value;
}

// Account info and player profile (one part here), the balances, the inventory and the per-player data.
ProfileParts UserManager::SignInParts() {
    // The handlers in OnLoginSuccess depend on these parts: without Inventory, for one,
    // HandleSkinsData would leave the player with no owned skins.
    ProfileParts parts;
    parts.Account = true;
    parts.Balances = true;
    parts.Inventory = true;
    parts.PlayerData = true;
    return parts;
}

bool UserManager::BeginSignIn(const char* method) {
    if (signIn_->InFlight) {
        Log::Warning("UserManager::{} - a sign-in is already on its way; this one is ignored", method);
        return false;
    }
    // Stays set until OnLoginSuccess, OnLoginError, a failed Authenticate or LogOut clears it.
    signIn_->InFlight = true;
    return true;
}

void UserManager::LoginDeviceId() {
    if (!BeginSignIn("LoginDeviceId")) return;
    SendDeviceLogin();
}

void UserManager::SendDeviceLogin() {
    BackendClient& backend = BackendClient::Current();
    DeviceSignIn request{backend.TitleId, OperatingSystem::DeviceUniqueIdentifier(), OperatingSystem::DeviceModel(), true, SignInParts()};
    IsAuthorizedDeviceId = true;
    // Capturing by reference holds here because SendSignIn calls this lambda before it returns.
    SendSignIn([&](auto ok, auto fail) { backend.SignInWithDevice(request, std::move(ok), std::move(fail)); });
}

void UserManager::SendSignIn(const std::function<void(BackendClient::ResultCallback<SignInResult>, BackendClient::ErrorCallback)>& send) {
    EventConnectToBackendStart->Raise();
    // Both callbacks remember the generation at sending. Sent in generation 3, then LogOut makes
    // it 4: the comparison fails and the old player's data is not written over the cleared
    // account. The in-flight mark is left alone too, since a newer sign-in may hold it by then.
    int generation = signIn_->Generation;
    send(
        [generation](const SignInResult& result) {
            if (generation == signIn_->Generation) OnLoginSuccess(result);
        },
        [generation](const ::BackendError& error) {
            if (generation == signIn_->Generation) OnLoginError(error);
        });
}

void UserManager::LoginGameServices() {
    if (!BeginSignIn("LoginGameServices")) return;
    GameServices& services = GameServices::Current();
    // Set-up is skipped on later sign-ins; a failed Authenticate clears the flag so that the next
    // attempt sets up again.
    if (!*IsInitGameServices) {
        IsInitGameServices = true;
        services.Configure(GameServices::Configuration{"profile", true, false});
        services.Initialize();
        services.SetDebugLog(true);
        services.Activate();
    }
    EventConnectToGameServicesStart->Raise();
    int generation = signIn_->Generation;
    services.Authenticate([generation](bool success, const std::string& error) {
        if (generation != signIn_->Generation) return;
        if (!success) {
            Log::Error("UserManager::LoginGameServices:Error");
            Log::Error("{}", error);
            IsInitGameServices = false;
            // Released before the event, so a listener can start a new sign-in from its handler.
            signIn_->InFlight = false;
            EventConnectToGameServicesError->Raise();
            return;
        }
        Log::Info("UserManager::LoginGameServices:Succes");
        IsInitGameServices = true;
        EventConnectToGameServicesSuccess->Raise();
        // Goes straight to the backend request: the mark taken by BeginSignIn is still set, and a
        // second BeginSignIn would refuse.
        SendGameServicesLogin();
    });
}

void UserManager::SendGameServicesLogin() {
    BackendClient& backend = BackendClient::Current();
    GameServicesSignIn request{backend.TitleId, GameServices::Current().GetServerAuthCode(), true, SignInParts()};
    // LogOut reads this to decide on SignOut, so that also happens when the log-out comes before
    // the backend answers.
    IsAuthorizedGameServices = true;
    SendSignIn([&](auto ok, auto fail) { backend.SignInWithGameServices(request, std::move(ok), std::move(fail)); });
}

void UserManager::OnLoginSuccess(const SignInResult& result) {
    signIn_->InFlight = false;
    Log::Info("UserManager::LoginBackend:Success");
    const Profile& profile = result.Profile;
    // HandleId comes first because HandleNickname passes UserID to the room service. The owned
    // lists must be filled before UpdateSelectedSkin and UpdateSelectedParachute check the stored
    // choice against them.
    HandleId(result);
    HandleNickname(profile);
    HandleMoneyData(profile);
    HandleGemsData(profile);
    HandleSkinsData(profile);
    HandleParachutesData(profile);
    HandleAdsLockData(profile);
    HandleReferalLockData(profile);
    HandleCustomData(profile);
    HandleQuestsData(profile);
    UpdateSelectedSkin();
    UpdateSelectedParachute();
    // The account data is static, so a sign-in can finish with no component alive; then just the
    // copies are skipped.
    if (UserManager* self = Instance->Get()) {
        self->haveNickname = *UserIsHaveName;
        self->haveSkin = *UserIsHaveSkin;
        self->haveAdsLock = *UserIsHaveAdsLock;
        self->haveReferalLock = *UserIsHaveReferalLock;
        self->haveCustomData = *UserIsHaveCustomData;
        self->haveQuestsData = *UserIsHaveDailyQuests;
    }
    // Set before the events, because listeners that buy something or pick a first name would
    // otherwise be turned away by the IsAuthorized check.
    IsAuthorized = true;
    EventConnectToBackendSuccess->Raise();
    EventUserLogIn->Raise();
}

void UserManager::LogError(const char* line, const ::BackendError& error) {
    Log::Error("{}", line);
    Log::Error("{}", error.Message);
    Log::Error("{}", error.Details);
}

void UserManager::OnLoginError(const ::BackendError& error) {
    signIn_->InFlight = false;
    LogError("UserManager::LoginBackend:Error", error);
    EventConnectToBackendError->Raise();
}

void UserManager::HandleId(const SignInResult& result) { UserID = result.PlayerId; }

void UserManager::HandleNickname(const Profile& profile) {
    // The room service knows the player by the backend id even before a display name is chosen.
    RoomClient::SetUserId(*UserID);
    if (!profile.Account || profile.Account->DisplayName.empty()) return;
    UserIsHaveName = true;
    UserNickname = profile.Account->DisplayName;
    RoomClient::SetNickname(*UserNickname);
}

void UserManager::HandleMoneyData(const Profile& profile) {
    // The key is tested first because at() throws on a missing one. A missing balance keeps the
    // old amount, while a balance of 0 is taken over.
    if (!profile.Balances || !profile.Balances->count(MONEY)) {
        Log::Warning("UserManager::HandleMoneyData - the answer has no {} balance; the money stays {}", MONEY, *UserMoney);
        return;
    }
    UserMoney = profile.Balances->at(MONEY);
}

void UserManager::HandleGemsData(const Profile& profile) {
    if (!profile.Balances || !profile.Balances->count(GEMS)) {
        Log::Warning("UserManager::HandleGemsData - the answer has no {} balance; the gems stay {}", GEMS, *UserGems);
        return;
    }
    UserGems = profile.Balances->at(GEMS);
}

void UserManager::HandleSkinsData(const Profile& profile) {
    // Started afresh so that a repeated sign-in does not append to the earlier list; it also means
    // an answer without inventory leaves the list empty.
    UserAllowedSkins = std::vector<int>{};
    if (!profile.Inventory) return;
    for (const auto& item : *profile.Inventory) {
        if (item.ItemClass != "Skin") continue;
        auto id = ItemNumericId(item.ItemId);
        if (!id) {
            Log::Warning("UserManager::HandleSkinsData - the item {} has no skin number", item.ItemId.substr(0, 64));
            continue;
        }
        UserAllowedSkins->push_back(*id);
        UserIsHaveSkin = true;
    }
}

void UserManager::HandleParachutesData(const Profile& profile) {
    UserAllowedParachutes = std::vector<int>{};
    if (profile.Inventory)
        for (const auto& item : *profile.Inventory) {
            if (item.ItemClass != "Parachute") continue;
            auto id = ItemNumericId(item.ItemId);
            if (!id) {
                Log::Warning("UserManager::HandleParachutesData - the item {} has no parachute number", item.ItemId.substr(0, 64));
                continue;
            }
            UserAllowedParachutes->push_back(*id);
        }
    // Parachute 0 is always owned, whatever else the inventory holds.
    if (!Contains(*UserAllowedParachutes, 0)) UserAllowedParachutes->insert(UserAllowedParachutes->begin(), 0);
}

// The flag can only turn on here; LogOut is what turns it off.
void UserManager::HandleAdsLockData(const Profile& profile) {
    if (!profile.Inventory) return;
    for (const auto& item : *profile.Inventory)
        if (item.ItemClass == "Profile" && item.ItemId == "Profile-0") UserIsHaveAdsLock = true;
}

void UserManager::HandleReferalLockData(const Profile& profile) {
    if (!profile.Inventory) return;
    for (const auto& item : *profile.Inventory)
        if (item.ItemClass == "Profile" && item.ItemId == "Profile-1") UserIsHaveReferalLock = true;
}

void UserManager::HandleCustomData(const Profile& profile) {
    UserCustomData = std::map<std::string, int>{};
    if (!profile.PlayerData) return;
    // Each career counter gets an entry, 0 for a key the player data lacks, so readers find the
    // same set of keys after every load that brought player data.
    for (const auto& key : CustomDataKeys()) {
        auto found = profile.PlayerData->find(key);
        (*UserCustomData)[key] = found == profile.PlayerData->end() ? 0 : CounterValue(key, found->second);
    }
    UserIsHaveCustomData = true;
}

void UserManager::HandleQuestsData(const Profile& profile) {
    // Missing player data, a missing entry and an unreadable one all leave the loaded quests and
    // their flag alone.
    if (!profile.PlayerData) return;
    auto found = profile.PlayerData->find("DailyQuests");
    if (found == profile.PlayerData->end()) return;
    auto quests = DailyQuests::FromJson(found->second);
    if (!quests) {
        Log::Warning("UserManager::HandleQuestsData - DailyQuests is not a quests record; the loaded quests stay");
        return;
    }
    UserDailyQuests = std::move(quests);
    UserIsHaveDailyQuests = true;
}

void UserManager::UpdateSelectedSkin() {
    int stored = Prefs::GetInt(PREF_SKIN, 0);
    // With stored 4 and owned {2, 7} the choice becomes 2. An empty owned list keeps the stored
    // number, as there is nothing to fall back on.
    if (!UserAllowedSkins->empty() && !Contains(*UserAllowedSkins, stored)) stored = UserAllowedSkins->front();
    UserCharacterSkinID = stored;
    Prefs::SetInt(PREF_SKIN, stored);
    Prefs::Save();
}

void UserManager::UpdateSelectedParachute() {
    int stored = Prefs::GetInt(PREF_PARACHUTE, 0);
    if (!UserAllowedParachutes->empty() && !Contains(*UserAllowedParachutes, stored)) stored = UserAllowedParachutes->front();
    UserParachuteSkinID = stored;
    Prefs::SetInt(PREF_PARACHUTE, stored);
    Prefs::Save();
}

void UserManager::LogOut() {
    // Raising the generation makes SendSignIn and LoginGameServices drop answers still to come,
    // and clearing the mark lets a new sign-in start without waiting for them.
    ++signIn_->Generation;
    signIn_->InFlight = false;
    UserNickname = std::string();
    UserID = std::string();
    UserIsHaveName = false;
    UserIsHaveSkin = false;
    UserIsHaveAdsLock = false;
    UserIsHaveReferalLock = false;
    UserIsHaveCustomData = false;
    UserIsHaveDailyQuests = false;
    UserMoney = 0;
    UserGems = 0;
    UserCharacterSkinID = 0;
    UserParachuteSkinID = 0;
    UserAllowedSkins = std::vector<int>{};
    UserAllowedParachutes = std::vector<int>{};
    UserCustomData = std::map<std::string, int>{};
    UserDailyQuests = std::nullopt;
    // The room service gets a random id and a default name in place of the signed-out player's.
    RoomClient::SetUserId(std::to_string(Random::Range(1000, 9999)));
    RoomClient::SetNickname("Player");
    // Has to run before the flag is cleared below, or the game services would not be signed out.
    // IsInitGameServices is kept, so the next sign-in skips the set-up.
    if (*IsAuthorizedGameServices) GameServices::Current().SignOut();
    BackendClient::Current().ForgetCredentials();
    // The stored choices go too, so the next account starts from 0 and not from this player's
    // skin.
    Prefs::SetInt(PREF_SKIN, 0);
    Prefs::SetInt(PREF_PARACHUTE, 0);
    Prefs::Save();
    IsAuthorized = false;
    IsAuthorizedGameServices = false;
    IsAuthorizedDeviceId = false;
    // Raised last, when listeners can already read the cleared account.
    EventUserLogOut->Raise();
}

void UserManager::UpdateProfile() {
    EventUpdateProfileStart->Raise();
    // Inventory is not asked for, and the skin and parachute handlers are not called: run on a
    // profile without inventory, they would reset the owned lists.
    ProfileParts parts;
    parts.Statistics = true;
    parts.Balances = true;
    parts.PlayerData = true;
    BackendClient::Current().GetProfile(
        parts,
        [](const Profile& profile) {
            HandleMoneyData(profile);
            HandleGemsData(profile);
            HandleCustomData(profile);
            HandleQuestsData(profile);
            EventChangeCurrency->Raise();
            EventUpdateProfileSuccess->Raise();
        },
        [](const ::BackendError&) { EventUpdateProfileError->Raise(); });
}

void UserManager::UpdateName(const std::string& name) {
    EventChangeNameStart->Raise();
    BackendClient::Current().SetDisplayName(
        name,
        [](const std::string& displayName) {
            Log::Info("UserManager::UpdateUserDisplayName:Succes");
            UserNickname = displayName;
            RoomClient::SetNickname(displayName);
            EventChangeNameSuccess->Raise();
        },
        [](const ::BackendError& error) {
            LogError("UserManager::UpdateUserDisplayName:Error", error);
            EventChangeNameError->Raise();
        });
}

void UserManager::SelectFirstName(const std::string& name) {
    // Before a sign-in this returns ahead of the start event, so listeners hear nothing.
    if (!*IsAuthorized) return;
    EventSelectFirstNameStart->Raise();
    BackendClient::Current().SetDisplayName(
        name,
        [](const std::string& displayName) {
            Log::Info("UserManager::UpdateUserDisplayName:Succes");
            UserIsHaveName = true;
            UserNickname = displayName;
            RoomClient::SetNickname(displayName);
            EventSelectFirstNametSuccess->Raise();
            EventUpdateProfileSuccess->Raise();
        },
        [](const ::BackendError& error) {
            LogError("UserManager::UpdateUserDisplayName:Error", error);
            EventSelectFirstNameError->Raise();
        });
}

void UserManager::SelectFirstSkin(const std::string& itemID, int itemPrice) {
    if (!*IsAuthorized) return;
    EventSelectFirstSkinStart->Raise();
    BackendClient::Current().BuyItem(
        PurchaseRequest{itemID, "", itemPrice, MONEY},
        [](const std::vector<InventoryItem>& items) {
            // The empty test guards front(). Without a readable id the error is made up here,
            // since the backend itself reported none, and the rest of the account stays unchanged.
            std::optional<int> id = items.empty() ? std::nullopt : ItemNumericId(items.front().ItemId);
            if (!id) {
                BackendError = ::BackendError{BackendErrorCode::UnreadableAnswer, "The purchase answer holds no skin", ""};
                EventSelectFirstSkinError->Raise();
                return;
            }
            UserIsHaveSkin = true;
            UserAllowedSkins->push_back(*id);
            // With no skins owned before, the front of the list is the one just bought.
            UserCharacterSkinID = UserAllowedSkins->front();
            // The price comes from the answer, not from itemPrice, and is widened before the minus
            // so that negating it cannot overflow: 500 with a price of 120 leaves 380.
            UserMoney = Sum(*UserMoney, -int64_t{items.front().Price});
            Prefs::SetInt(PREF_SKIN, *UserCharacterSkinID);
            Prefs::Save();
            EventChangeCurrency->Raise();
            EventSelectFirstSkinSuccess->Raise();
            EventUpdateProfileSuccess->Raise();
        },
        [](const ::BackendError& error) {
            BackendError = error;
            EventSelectFirstSkinError->Raise();
        });
}

void UserManager::PurchaseItemGems(const std::string& itemID, const std::string& itemCatalog, int itemPrice) {
    PurchaseItem(itemID, itemCatalog, itemPrice, GEMS);
}

void UserManager::PurchaseItemMoney(const std::string& itemID, const std::string& itemCatalog, int itemPrice) {
    PurchaseItem(itemID, itemCatalog, itemPrice, MONEY);
}

void UserManager::PurchaseItem(const std::string& itemID, const std::string& itemCatalog, int itemPrice, const std::string& currency) {
    if (!*IsAuthorized) return;
    BackendClient::Current().BuyItem(
        PurchaseRequest{itemID, itemCatalog, itemPrice, currency},
        [currency](const std::vector<InventoryItem>& items) {
            // The tests come before the first change, so an answer that fails one leaves lists,
            // balances, selection and prefs alone.
            if (items.empty()) return;
            const InventoryItem& item = items.front();
            bool skin = item.ItemClass == "Skin";
            if (!skin && item.ItemClass != "Parachute") return;
            auto id = ItemNumericId(item.ItemId);
            if (!id) return;
            // A bought item is selected at once; its kind picks the list, the selection and the
            // pref key, which have to match.
            if (skin) {
                UserAllowedSkins->push_back(*id);
                UserCharacterSkinID = *id;
            } else {
                UserAllowedParachutes->push_back(*id);
                UserParachuteSkinID = *id;
            }
            // The callback keeps its own copy of currency, since the answer may come after
            // PurchaseItem has returned.
            if (currency == GEMS)
                UserGems = Sum(*UserGems, -int64_t{item.Price});
            else
                UserMoney = Sum(*UserMoney, -int64_t{item.Price});
            Prefs::SetInt(skin ? PREF_SKIN : PREF_PARACHUTE, *id);
            Prefs::Save();
            EventChangeCurrency->Raise();
            EventPurchaseItemSuccess->Raise();
        },
        [](const ::BackendError& error) {
            BackendError = error;
            Log::Warning("{}", error.Message);
            Log::Warning("{}", error.Details);
            EventPurchaseItemError->Raise();
        });
}

void UserManager::SelectCharacterSkin(int skinID) {
    // Thrown before anything changes. LogOut empties the list, so after it every id is refused
    // until skins are loaded or added again.
    if (!Contains(*UserAllowedSkins, skinID)) throw std::invalid_argument("The player does not have such a character skin");
    UserCharacterSkinID = skinID;
    Prefs::SetInt(PREF_SKIN, skinID);
    Prefs::Save();
}

void UserManager::SelectParachuteSkin(int skinID) {
    if (!Contains(*UserAllowedParachutes, skinID)) throw std::invalid_argument("The player does not have such a parachute skin");
    UserParachuteSkinID = skinID;
    Prefs::SetInt(PREF_PARACHUTE, skinID);
    Prefs::Save();
}

void UserManager::OnLootBoxAddedCharacterSkin(int skinId) {
    // Loot box results are applied here without a backend call: the price is taken in money and
    // the skin added, but the selected skin stays. The next HandleMoneyData that finds a balance
    // overwrites the local amount.
    UserMoney = Sum(*UserMoney, -int64_t{LootBoxPrice()});
    UserAllowedSkins->push_back(skinId);
    EventChangeCurrency->Raise();
    EventUpdateProfileSuccess->Raise();
}

void UserManager::OnLootBoxAddedParachuteSkin(int parachuteId) {
    UserMoney = Sum(*UserMoney, -int64_t{LootBoxPrice()});
    UserAllowedParachutes->push_back(parachuteId);
    EventChangeCurrency->Raise();
    EventUpdateProfileSuccess->Raise();
}

void UserManager::OnLootBoxAddedMoney(int value) {
    // Win and price go into one sum, so the clamp sees just the net change: a win of 300 at a
    // price of 100 adds 200.
    UserMoney = Sum(*UserMoney, int64_t{value} - LootBoxPrice());
    EventChangeCurrency->Raise();
    EventUpdateProfileSuccess->Raise();
}

void UserManager::OnLootBoxAddedGems(int value) {
    // The price is paid in money even though the win is in gems.
    UserMoney = Sum(*UserMoney, -int64_t{LootBoxPrice()});
    UserGems = Sum(*UserGems, value);
    EventChangeCurrency->Raise();
    EventUpdateProfileSuccess->Raise();
}

void UserManager::OnPurchaseMoney(int newMoney, int newGems) {
    // Both arguments are amounts, not new balances: money 50 and gems 10 with (200, 4) become 250
    // and 6.
    UserMoney = Sum(*UserMoney, newMoney);
    UserGems = Sum(*UserGems, -int64_t{newGems});
    EventChangeCurrency->Raise();
    EventUpdateProfileSuccess->Raise();
}
