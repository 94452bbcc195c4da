/*
 * Tests signing in and out, names, skins, purchases, stored selections and career data of
 * UserManager. One fixture runs against the embedded backend service and so checks whole
 * exchanges; the other scripts each answer to reach data and errors that the service would not
 * readily give. Calls raise their start event at once, and the answer is handled in a later client
 * step, so the tests alternate between a call, a step and a look at the recorded events. The
 * account values are static per client and are read through UserManager itself. A final test runs
 * two clients on one database file.
 */
#include <gtest/gtest.h>

#include "AccountTestSupport.h"
#include "platform/rooms/RoomClient.h"
#include "account/UserManager.h"
#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendService.h"
#include "platform/engine/Log.h"
#include "platform/prefs/Prefs.h"
#include "platform/services/GameServices.h"
#include "support/ClientCluster.h"
#include "support/TestClient.h"

namespace {

using json = nlohmann::json;
using Events = std::vector<std::string>;

// A menu scene's UserManager against the embedded service in the client's data folder.
class UserManagerTest : public ::testing::Test {
protected:
    // The members are built first, so the event recorder is already listening when the manager is
    // created.
    UserManagerTest() { manager_ = CreateUserManager(); }

    void SignInByDevice() {
        manager_->LoginDeviceId();
        client_.Step();
        // A fatal assertion in a helper leaves only the helper; the calling test goes on and fails
        // at its own checks.
        ASSERT_TRUE(*UserManager::IsAuthorized);
    }

    // Must stay the first member: the recorder subscribes to the events of the current client,
    // which has to exist by then.
    TestClient client_;
    UserManager* manager_ = nullptr;
    AccountEvents events_;
};

TEST_F(UserManagerTest, DeviceSignInRaisesItsListsInOrderAndLoadsTheNewAccount) {
    bool authorizedAtSuccess = false;
    // Reads the flag at the moment of the event, because a check after the step could not tell
    // whether it was set before or after the listeners ran.
    auto check = UserManager::EventConnectToBackendSuccess->Subscribe([&] { authorizedAtSuccess = *UserManager::IsAuthorized; });
    manager_->LoginDeviceId();
    EXPECT_EQ(events_.Take(), (Events{"BackendStart"}));
    // The device flag is set when the request leaves, while IsAuthorized waits for the answer.
    EXPECT_TRUE(*UserManager::IsAuthorizedDeviceId);
    EXPECT_FALSE(*UserManager::IsAuthorized);
    client_.Step();
    EXPECT_EQ(events_.Take(), (Events{"BackendSuccess", "UserLogIn"}));
    EXPECT_TRUE(authorizedAtSuccess);

    EXPECT_EQ(*UserManager::UserID, BackendClient::Current().PlayerId());
    EXPECT_EQ(RoomClient::UserId(), *UserManager::UserID);  // even without a display name
    EXPECT_FALSE(*UserManager::UserIsHaveName);
    EXPECT_EQ(*UserManager::UserNickname, "");
    EXPECT_EQ(*UserManager::UserMoney, 1000);
    EXPECT_EQ(*UserManager::UserGems, 0);
    EXPECT_FALSE(*UserManager::UserIsHaveSkin);
    EXPECT_TRUE(UserManager::UserAllowedSkins->empty());
    // Parachute 0 belongs to every signed-in account, so a new one has it although its inventory
    // is empty.
    EXPECT_EQ(*UserManager::UserAllowedParachutes, (std::vector<int>{0}));
    EXPECT_TRUE(*UserManager::UserIsHaveCustomData);
    // A new account has all its career counters from the start, each at zero.
    EXPECT_EQ(UserManager::UserCustomData->size(), 7u);
    EXPECT_EQ(UserManager::UserCustomData->at("Top5"), 0);
    ASSERT_TRUE(*UserManager::UserIsHaveDailyQuests);
    EXPECT_EQ((*UserManager::UserDailyQuests)->Quests.size(), 3u);
    EXPECT_TRUE(manager_->haveCustomData);
    EXPECT_FALSE(manager_->haveNickname);

    // Signing in again keeps the same account.
    std::string id = *UserManager::UserID;
    manager_->LoginDeviceId();
    client_.Step();
    EXPECT_EQ(*UserManager::UserID, id);
}

// The first call holds the place until its answer comes; the later two are dropped, even the one
// that would go through game services. Three steps leave time for a wrongly sent second request to
// show itself.
TEST_F(UserManagerTest, ASignInWhileOneIsOnItsWayIsIgnored) {
    LogCapture log;
    manager_->LoginDeviceId();
    manager_->LoginDeviceId();
    manager_->LoginGameServices();
    client_.Step(3);
    EXPECT_EQ(events_.Take(), (Events{"BackendStart", "BackendSuccess", "UserLogIn"}));
    EXPECT_TRUE(log.Contains("UserManager::LoginDeviceId - a sign-in is already on its way"));
    EXPECT_FALSE(*UserManager::IsAuthorizedGameServices);
}

// Needs two steps, one for the provider's answer and one for the backend's. The backend request is
// sent from within the first, which is why BackendStart directly follows GameServicesSuccess.
TEST_F(UserManagerTest, GameServicesSignInGoesThroughTheProviderThenTheBackend) {
    manager_->LoginGameServices();
    EXPECT_EQ(events_.Take(), (Events{"GameServicesStart"}));
    client_.Step();
    EXPECT_EQ(events_.Take(), (Events{"GameServicesSuccess", "BackendStart"}));
    EXPECT_TRUE(*UserManager::IsAuthorizedGameServices);
    client_.Step();
    EXPECT_EQ(events_.Take(), (Events{"BackendSuccess", "UserLogIn"}));
    EXPECT_TRUE(*UserManager::IsInitGameServices);
    EXPECT_EQ(GameServices::Current().ConfigureCount(), 1);

    // Another sign-in through game services finds the same account.
    std::string id = *UserManager::UserID;
    manager_->LogOut();
    manager_->LoginGameServices();
    client_.Step(2);
    EXPECT_EQ(*UserManager::UserID, id);
}

// IsInitGameServices is set only after a success. After a failure it stays false, so the next
// attempt configures and activates the provider again and both counts reach 2.
TEST_F(UserManagerTest, AFailedGameServicesAttemptConfiguresTheProviderAgainNextTime) {
    LogCapture log;
    // Applies to one attempt only; the second one below goes through.
    GameServices::Current().FailNextAuthentication("no network");
    manager_->LoginGameServices();
    client_.Step();
    EXPECT_EQ(events_.Take(), (Events{"GameServicesStart", "GameServicesError"}));
    EXPECT_FALSE(*UserManager::IsInitGameServices);
    EXPECT_TRUE(log.Contains("UserManager::LoginGameServices:Error"));
    EXPECT_TRUE(log.Contains("no network"));
    manager_->LoginGameServices();
    client_.Step(2);
    EXPECT_EQ(GameServices::Current().ConfigureCount(), 2);
    EXPECT_EQ(GameServices::Current().ActivateCount(), 2);
    EXPECT_TRUE(*UserManager::IsAuthorized);
}

TEST_F(UserManagerTest, LogOutBringsTheAccountBackToItsFirstState) {
    SignInByDevice();
    // Gives the account a name, so that the log-out has something to clear.
    manager_->UpdateName("Rover");
    client_.Step();
    // Discards the events of the sign-in and the rename, leaving only the log-out for the next
    // check.
    events_.Take();
    manager_->LogOut();
    EXPECT_EQ(events_.Take(), (Events{"UserLogOut"}));
    EXPECT_FALSE(*UserManager::IsAuthorized || *UserManager::IsAuthorizedDeviceId || *UserManager::IsAuthorizedGameServices);
    EXPECT_EQ(*UserManager::UserNickname, "");
    EXPECT_EQ(*UserManager::UserID, "");
    EXPECT_EQ(*UserManager::UserMoney, 0);
    EXPECT_FALSE(*UserManager::UserIsHaveCustomData || *UserManager::UserIsHaveDailyQuests);
    // Even parachute 0 is gone: it is added by a sign-in and is not a fixed part of the list.
    EXPECT_TRUE(UserManager::UserAllowedParachutes->empty());
    EXPECT_FALSE(UserManager::UserDailyQuests->has_value());
    EXPECT_EQ(RoomClient::Nickname(), "Player");
    // After a log-out the room id is a plain number within 1000..9998 and no longer the account's
    // id; std::stoi throws if it is not numeric.
    int roomId = std::stoi(RoomClient::UserId());
    EXPECT_GE(roomId, 1000);
    EXPECT_LE(roomId, 9998);
    // The fallback of -1 tells a stored 0 from a key that is missing.
    EXPECT_EQ(Prefs::GetInt(UserManager::PREF_SKIN, -1), 0);
    EXPECT_EQ(Prefs::GetInt(UserManager::PREF_PARACHUTE, -1), 0);
    // Reads the stored preferences again, so a zero that was only set in memory would not survive
    // this.
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt(UserManager::PREF_SKIN, -1), 0);  // saved
    EXPECT_FALSE(BackendClient::Current().IsSignedIn());
}

// The log-out comes while the request is still under way. Its late answer must not sign the player
// in again, so no BackendSuccess or UserLogIn may follow during the two steps.
TEST_F(UserManagerTest, AnAnswerToASignInSentBeforeALogOutIsDropped) {
    manager_->LoginDeviceId();
    manager_->LogOut();
    client_.Step(2);
    EXPECT_FALSE(*UserManager::IsAuthorized);
    EXPECT_EQ(events_.Take(), (Events{"BackendStart", "UserLogOut"}));
}

TEST_F(UserManagerTest, NamesAndTheFirstSkinChangeTheAccountAfterTheBackendConfirms) {
    SignInByDevice();
    events_.Take();
    manager_->SelectFirstName("Night Owl");
    EXPECT_EQ(events_.Take(), (Events{"FirstNameStart"}));
    client_.Step();
    EXPECT_EQ(events_.Take(), (Events{"FirstNameSuccess", "UpdateProfileSuccess"}));
    EXPECT_TRUE(*UserManager::UserIsHaveName);
    EXPECT_EQ(RoomClient::Nickname(), "Night Owl");

    manager_->UpdateName("Day Owl");
    client_.Step();
    EXPECT_EQ(events_.Take(), (Events{"ChangeNameStart", "ChangeNameSuccess"}));
    EXPECT_EQ(*UserManager::UserNickname, "Day Owl");
    // The backend refuses this name, and the account keeps the last confirmed one.
    manager_->UpdateName("Bad:Name");
    client_.Step();
    EXPECT_EQ(events_.Take(), (Events{"ChangeNameStart", "ChangeNameError"}));
    EXPECT_EQ(*UserManager::UserNickname, "Day Owl");

    manager_->SelectFirstSkin("Skin-05", 999);  // not the catalogue's price
    client_.Step();
    EXPECT_EQ(events_.Take(), (Events{"FirstSkinStart", "FirstSkinError"}));
    EXPECT_EQ(UserManager::BackendError->Code, BackendErrorCode::PriceMismatch);
    // The new account has 1000, so the skin's price takes the balance to exactly 0.
    manager_->SelectFirstSkin("Skin-05", 1000);
    client_.Step();
    // The balance is announced before the skin's own success event, so listeners of the latter
    // already see the new amount.
    EXPECT_EQ(events_.Take(), (Events{"FirstSkinStart", "ChangeCurrency", "FirstSkinSuccess", "UpdateProfileSuccess"}));
    EXPECT_EQ(*UserManager::UserAllowedSkins, (std::vector<int>{5}));
    EXPECT_EQ(*UserManager::UserCharacterSkinID, 5);
    EXPECT_EQ(*UserManager::UserMoney, 0);
    EXPECT_EQ(Prefs::GetInt(UserManager::PREF_SKIN), 5);

    // Fetches the profile again to show that the backend also holds the balance of 0, and that it
    // was not just lowered locally.
    manager_->UpdateProfile();
    client_.Step();
    EXPECT_EQ(events_.Take(), (Events{"UpdateProfileStart", "ChangeCurrency", "UpdateProfileSuccess"}));
    EXPECT_EQ(*UserManager::UserMoney, 0);
}

TEST_F(UserManagerTest, OperationsThatNeedASignInDoNothingBeforeIt) {
    manager_->SelectFirstName("Someone");
    manager_->SelectFirstSkin("Skin-05", 1000);
    manager_->PurchaseItemGems("Skin-12", "Skins", 320);
    client_.Step(2);
    EXPECT_TRUE(events_.Take().empty());
    // No request was even sent: silence in the events alone could also mean that an answer was
    // still to come.
    EXPECT_EQ(BackendClient::Current().PendingAnswers(), 0u);
}

TEST_F(UserManagerTest, SelectionsAreRefusedForItemsThePlayerDoesNotOwn) {
    SignInByDevice();
    // The inner block checks the message and throws the same exception on, because EXPECT_THROW
    // looks only at the type.
    EXPECT_THROW(
        {
            try {
                manager_->SelectCharacterSkin(3);
            } catch (const std::invalid_argument& error) {
                EXPECT_STREQ(error.what(), "The player does not have such a character skin");
                throw;
            }
        },
        std::invalid_argument);
    EXPECT_THROW(manager_->SelectParachuteSkin(4), std::invalid_argument);
    // Allowed without a purchase, since parachute 0 is owned by every signed-in account.
    manager_->SelectParachuteSkin(0);
    EXPECT_EQ(*UserManager::UserParachuteSkinID, 0);
}

// Sign-in answers scripted item by item.
class UserManagerAnswers : public ::testing::Test {
protected:
    // The scripted transport is in place before the manager exists, so none of its requests can
    // reach the embedded service.
    UserManagerAnswers() {
        backend_ = std::make_shared<ScriptedBackend>();
        BackendClient::Current().UseTransport(backend_);
        manager_ = CreateUserManager();
    }
    // The answer has to be queued before the call, or the request would get the transport's error
    // for a route without a script. The helper does not check the result, so each test does.
    void SignIn(json answer) {
        backend_->Answer("POST /v1/sign-in/device", std::move(answer));
        manager_->LoginDeviceId();
        client_.Step();
    }

    TestClient client_;
    std::shared_ptr<ScriptedBackend> backend_;
    UserManager* manager_ = nullptr;
};

TEST(UserManagerItems, NumericIdsAreReadBetweenTheFirstAndSecondDash) {
    struct Case {
        const char* ItemId;
        std::optional<int> Id;
    };
    // The text between the dashes must consist of digits alone and fit an int. "Skin-7-gold" gives
    // 7; "Skin--3" has nothing between its dashes, "Skin- 4" has a space, and 99999999999 is too
    // large, so these give no id.
    const Case cases[] = {{"Skin-05", 5},        {"Skin-12", 12},  {"Parachute-03", 3}, {"Skin-7-gold", 7}, {"Skin-0", 0},
                          {"Skin-", std::nullopt}, {"Skin-x1", std::nullopt}, {"Skin--3", std::nullopt}, {"Skin", std::nullopt},
                          {"Skin-1e3", std::nullopt}, {"Skin-99999999999", std::nullopt}, {"Skin- 4", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(UserManager::ItemNumericId(c.ItemId), c.Id) << c.ItemId;
}

TEST_F(UserManagerAnswers, TheInventoryFillsSkinsParachutesAndLocks) {
    struct Case {
        json Inventory;
        std::vector<int> Skins, Parachutes;
        bool AdsLock, ReferalLock;
    };
    // The item class decides the list and the id gives just the number: "Skin-01" of class
    // Parachute becomes parachute 1, and "Profile-1" of class Skin becomes skin 1. "Skin-bad" has
    // no number and is left out. A missing parachute 0 is put in front, giving {0, 4}, but one
    // that is already there keeps its place, as in {3, 0}.
    const Case cases[] = {
        {json::array(), {}, {0}, false, false},
        {{Item("Skin-05", "Skin"), Item("Skin-12", "Skin"), Item("Skin-bad", "Skin")}, {5, 12}, {0}, false, false},
        {{Item("Parachute-03", "Parachute"), Item("Parachute-00", "Parachute")}, {}, {3, 0}, false, false},
        {{Item("Parachute-04", "Parachute")}, {}, {0, 4}, false, false},  // parachute 0 is always owned
        {{Item("Profile-0", "Profile"), Item("Profile-1", "Profile"), Item("Skin-01", "Parachute")}, {}, {0, 1}, true, true},
        {{Item("Profile-1", "Skin")}, {1}, {0}, false, false},
    };
    for (const auto& c : cases) {
        // Clears the previous row's account; before the first row it runs without any sign-in.
        manager_->LogOut();
        SignIn(SignInAnswer("P1", "", c.Inventory, json::object()));
        EXPECT_EQ(*UserManager::UserAllowedSkins, c.Skins) << c.Inventory.dump();
        EXPECT_EQ(*UserManager::UserAllowedParachutes, c.Parachutes) << c.Inventory.dump();
        EXPECT_EQ(*UserManager::UserIsHaveSkin, !c.Skins.empty());
        EXPECT_EQ(*UserManager::UserIsHaveAdsLock, c.AdsLock);
        EXPECT_EQ(*UserManager::UserIsHaveReferalLock, c.ReferalLock);
    }
}

TEST_F(UserManagerAnswers, StoredSelectionsAreCheckedAgainstWhatIsOwned) {
    struct Case {
        int StoredSkin, StoredParachute;
        json Inventory;
        int Skin, Parachute;
    };
    // A stored skin that is not owned is replaced by the first owned one: 7 becomes 5 when 5 and
    // 12 are owned. A stored parachute that is not owned becomes 0.
    const Case cases[] = {
        {0, 0, json::array(), 0, 0},
        {9, 5, json::array(), 9, 0},  // no skin owned: the stored skin stays
        {0, 0, {Item("Skin-05", "Skin")}, 5, 0},
        {12, 3, {Item("Skin-05", "Skin"), Item("Skin-12", "Skin"), Item("Parachute-03", "Parachute")}, 12, 3},
        {7, 6, {Item("Skin-05", "Skin"), Item("Skin-12", "Skin"), Item("Parachute-03", "Parachute")}, 5, 0},
    };
    for (const auto& c : cases) {
        manager_->LogOut();
        // Written after the log-out, which sets both preferences to 0 itself.
        Prefs::SetInt(UserManager::PREF_SKIN, c.StoredSkin);
        Prefs::SetInt(UserManager::PREF_PARACHUTE, c.StoredParachute);
        SignIn(SignInAnswer("P1", "", c.Inventory, json::object()));
        EXPECT_EQ(*UserManager::UserCharacterSkinID, c.Skin) << c.Inventory.dump();
        EXPECT_EQ(*UserManager::UserParachuteSkinID, c.Parachute) << c.Inventory.dump();
        Prefs::Reload();  // what was written back was saved
        EXPECT_EQ(Prefs::GetInt(UserManager::PREF_SKIN), c.Skin);
        EXPECT_EQ(Prefs::GetInt(UserManager::PREF_PARACHUTE), c.Parachute);
    }
}

TEST_F(UserManagerAnswers, CareerCountersAndQuestsAreReadWithDefaults) {
    LogCapture log;
    SignIn(SignInAnswer("P1", "Named", json::array(),
                       {{"AllKills", "12"}, {"AllDeaths", "many"}, {"Top1", "-3"}, {"Top5", "99999999999"},
                        {"DailyQuests", R"({"Quests":[{"Id":3,"CurValue":2,"MaxValue":5,"Extra":1},{"Id":"x"},{}]})"}}));
    // The counters arrive as text. "many" is no number, -3 is negative and 99999999999 does not
    // fit an int, so all three read as 0, as does BattlesEnded, which the answer lacks.
    const auto& counters = *UserManager::UserCustomData;
    EXPECT_EQ(counters.at("AllKills"), 12);
    EXPECT_EQ(counters.at("AllDeaths"), 0);
    EXPECT_EQ(counters.at("Top1"), 0);
    EXPECT_EQ(counters.at("Top5"), 0);
    EXPECT_EQ(counters.at("BattlesEnded"), 0);
    EXPECT_TRUE(log.Contains("UserManager::HandleCustomData - AllDeaths"));
    const auto& quests = UserManager::UserDailyQuests->value().Quests;
    // Malformed quests are kept with default fields and not dropped, so all three entries remain.
    // The check is fatal because the lines below index the list.
    ASSERT_EQ(quests.size(), 3u);
    EXPECT_EQ(quests[0].Id, 3);
    EXPECT_EQ(quests[0].CurValue, 2);
    EXPECT_EQ(quests[0].MaxValue, 5);
    EXPECT_FALSE(quests[0].IsCompleted);
    EXPECT_EQ(quests[1].Id, 0);
    EXPECT_EQ(*UserManager::UserNickname, "Named");
    EXPECT_EQ(RoomClient::Nickname(), "Named");

    // A refresh without quests keeps the loaded ones; one without currencies keeps the balances.
    backend_->Answer("GET /v1/profile", {{"balances", {{"PC", 7}}}, {"playerData", {{"AllKills", "13"}}}});
    manager_->UpdateProfile();
    client_.Step();
    EXPECT_EQ(UserManager::UserDailyQuests->value().Quests.size(), 3u);
    EXPECT_EQ(UserManager::UserCustomData->at("AllKills"), 13);
    // The refresh named only PC, so the money stays at 1000 while the gems go from 20 to 7.
    EXPECT_EQ(*UserManager::UserMoney, 1000);
    EXPECT_EQ(*UserManager::UserGems, 7);
    backend_->Refuse("GET /v1/profile", BackendError{BackendErrorCode::Busy, "down", ""});
    // Created this late on purpose: it records only the events of the refused refresh.
    AccountEvents events;
    manager_->UpdateProfile();
    client_.Step();
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"UpdateProfileStart", "UpdateProfileError"}));
}

TEST_F(UserManagerAnswers, AFailedSignInLogsAndLeavesTheAccountAlone) {
    LogCapture log;
    AccountEvents events;
    backend_->Refuse("POST /v1/sign-in/device", BackendError{BackendErrorCode::Busy, "The service is down", "maintenance"});
    manager_->LoginDeviceId();
    client_.Step();
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"BackendStart", "BackendError"}));
    EXPECT_FALSE(*UserManager::IsAuthorized);
    EXPECT_TRUE(*UserManager::IsAuthorizedDeviceId);  // set when sent, cleared only by a log-out
    EXPECT_TRUE(log.Contains("UserManager::LoginBackend:Error"));
    EXPECT_TRUE(log.Contains("The service is down"));
    EXPECT_TRUE(log.Contains("maintenance"));
    SignIn(SignInAnswer("P2", "", json::array(), json::object()));
    EXPECT_TRUE(*UserManager::IsAuthorized);  // the failure did not block the next try
}

// The item in the answer drives everything here, not the arguments of the call, which is why the
// helper can ask for "x" at price 1.
TEST_F(UserManagerAnswers, PurchasesApplyTheFirstItemOfTheAnswer) {
    SignIn(SignInAnswer("P1", "", json::array(), json::object(), {{"BC", 1000}, {"PC", 500}}));
    AccountEvents events;
    auto purchase = [&](json items) {
        backend_->Answer("POST /v1/store/purchases", {{"items", items}});
        manager_->PurchaseItemGems("x", "Skins", 1);
        client_.Step();
    };
    json skin = Item("Skin-12", "Skin");
    skin["price"] = 320;
    purchase({skin});
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"ChangeCurrency", "PurchaseSuccess"}));
    // 500 gems less the answered price of 320.
    EXPECT_EQ(*UserManager::UserGems, 180);
    // A bought skin is also selected at once and written to the preferences.
    EXPECT_EQ(*UserManager::UserCharacterSkinID, 12);
    EXPECT_EQ(Prefs::GetInt(UserManager::PREF_SKIN), 12);
    json parachute = Item("Parachute-02", "Parachute");
    parachute["price"] = 160;
    purchase({parachute});
    EXPECT_EQ(*UserManager::UserParachuteSkinID, 2);
    // 180 gems less 160 for the parachute, which joins parachute 0 in the list and becomes the
    // selected one.
    EXPECT_EQ(*UserManager::UserGems, 20);
    EXPECT_EQ(*UserManager::UserAllowedParachutes, (std::vector<int>{0, 2}));
    events.Take();
    purchase({Item("Profile-0", "Profile")});
    EXPECT_TRUE(events.Take().empty());  // neither a skin nor a parachute: nothing
    EXPECT_EQ(*UserManager::UserGems, 20);

    backend_->Refuse("POST /v1/store/purchases", BackendError{BackendErrorCode::NotEnoughCurrency, "Not enough PC", ""});
    manager_->PurchaseItemGems("Skin-13", "Skins", 320);
    client_.Step();
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"PurchaseError"}));
    EXPECT_EQ(UserManager::BackendError->Code, BackendErrorCode::NotEnoughCurrency);
    // The last recorded request is the refused one. Its currency comes from the gem purchase
    // itself and its catalogue from the second argument.
    const auto& request = backend_->Requests.back().Body;
    EXPECT_EQ(request["currency"], "PC");
    EXPECT_EQ(request["catalogue"], "Skins");
}

TEST_F(UserManagerAnswers, LocalUpdatesMoveTheBalancesAndAnnounceThem) {
    SignIn(SignInAnswer("P1", "", json::array(), json::object(), {{"BC", 20000}, {"PC", 500}}));
    struct Case {
        std::function<void()> Update;
        int Money, Gems;
    };
    // The rows build on each other, starting from 20000 money and 500 gems. Each loot box costs
    // 5000 money: the two skins bring it to 15000 and 10000, a prize of 10000 gives 10000 - 5000 +
    // 10000 = 15000, and a prize of 80 gems leaves 10000 and 580. The last row trades 160 gems for
    // 10000 money.
    const Case cases[] = {
        {[&] { manager_->OnLootBoxAddedCharacterSkin(7); }, 15000, 500},
        {[&] { manager_->OnLootBoxAddedParachuteSkin(3); }, 10000, 500},
        {[&] { manager_->OnLootBoxAddedMoney(10000); }, 15000, 500},
        {[&] { manager_->OnLootBoxAddedGems(80); }, 10000, 580},
        {[&] { manager_->OnPurchaseMoney(10000, 160); }, 20000, 420},
    };
    AccountEvents events;
    for (const auto& c : cases) {
        c.Update();
        EXPECT_EQ(*UserManager::UserMoney, c.Money);
        EXPECT_EQ(*UserManager::UserGems, c.Gems);
        // Each update is announced at once, without a client step, because no backend answer is
        // involved.
        EXPECT_EQ(events.Take(), (std::vector<std::string>{"ChangeCurrency", "UpdateProfileSuccess"}));
    }
    EXPECT_EQ(*UserManager::UserAllowedSkins, (std::vector<int>{7}));
    EXPECT_EQ(*UserManager::UserAllowedParachutes, (std::vector<int>{0, 3}));
}

}  // namespace

namespace {

// Each client has its own service object, and they share only the file. Both sign in within the
// same stretch of time, so the two services write their new accounts to one database together.
TEST(UserManagerCluster, TwoClientsSignInAtOnceAgainstOneDatabaseFile) {
    ClientCluster cluster(2);
    TempFolder folder("zonefall-shared-file");
    for (int i = 0; i < 2; ++i)
        cluster.With(i, [&] {
            BackendClient::Current().UseEmbeddedFile(folder.Path() / "backend.db");  // a service of its own on the shared file
            CreateUserManager()->LoginDeviceId();
        });
    cluster.Run(0.1);
    // Filled in client order, so ids[0] belongs to client 0 in the checks below.
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i)
        cluster.With(i, [&] {
            EXPECT_TRUE(*UserManager::IsAuthorized);
            EXPECT_EQ(*UserManager::UserMoney, 1000);
            ids.push_back(*UserManager::UserID);
        });
    EXPECT_NE(ids[0], ids[1]);  // each client has its own device id
    cluster.With(0, [&] { UserManager::Instance->Get()->SelectFirstName("SharedOne"); });
    cluster.Run(0.1);
    cluster.With(1, [&] {
        std::optional<AccountInfo> found;
        // The search is in lower case although the name was stored as "SharedOne", so it must
        // ignore case.
        BackendClient::Current().FindAccount("sharedone", [&](const AccountInfo& info) { found = info; }, {});
        // Delivers the answer while `found`, which the callback holds by reference, is still in
        // scope.
        Runtime::Current().Step();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->PlayerId, ids[0]);  // the other client's service sees the change in the file
    });
}

}  // namespace
