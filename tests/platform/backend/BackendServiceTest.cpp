#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/BackendService.h"
#include "platform/backend/ServerAuthCode.h"
#include "platform/backend/SqliteDatabase.h"
#include "support/TestClient.h"

#include <fmt/format.h>
#include <map>

namespace {

using json = nlohmann::json;

// Monday 2026-12-28 00:00:00 UTC.
constexpr int64_t MONDAY = 1798416000;
constexpr int64_t HOUR = 3600;
constexpr int64_t DAY = 86400;
const std::string SECRET = "test-shared-secret";

CombinedInfoRequest Everything() { return CombinedInfoRequest{true, true, true, true, true, true}; }

class BackendServiceTest : public ::testing::Test {
protected:
    BackendServiceTest() { Open(); }

    void Open() {
        service_.reset();
        service_ = std::make_unique<BackendService>(BackendService::Options{
            folder_.Path() / "backend.db", &config_, SECRET, [this] { return now_.load(); }, 5000});
    }
    BackendService& Service() { return *service_; }

    LoginResult SignIn(const std::string& device, CombinedInfoRequest info = {}) {
        auto result = Service().LoginWithDeviceId(DeviceLoginRequest{"zonefall", device, "test-model", true, info});
        EXPECT_TRUE(result.Ok()) << (result.Ok() ? "" : result.Error().Message);
        return result.Ok() ? result.Value() : LoginResult{};
    }
    // A signed-in player with a display name.
    std::string Player(const std::string& device, const std::string& name) {
        std::string ticket = SignIn(device).SessionTicket;
        EXPECT_TRUE(Service().UpdateUserTitleDisplayName(ticket, name).Ok());
        return ticket;
    }
    int Balance(const std::string& ticket, const std::string& currency) {
        auto inventory = Service().GetUserInventory(ticket);
        return inventory.Ok() ? inventory.Value().VirtualCurrency.at(currency) : -1;
    }
    std::vector<std::string> Items(const std::string& ticket) {
        std::vector<std::string> ids;
        auto inventory = Service().GetUserInventory(ticket);
        for (const auto& item : inventory.Value().Inventory) ids.push_back(item.ItemId);
        return ids;
    }
    json Quests(const std::string& ticket) {
        auto data = Service().GetUserData(ticket, {"DailyQuests"});
        return data.Ok() ? json::parse(data.Value().at("DailyQuests")) : json();
    }
    BackendResult<FunctionResult> Call(const std::string& ticket, const std::string& name, json args) {
        return Service().ExecuteFunction(ticket, FunctionRequest{name, std::move(args), true});
    }

    TempFolder folder_{"zonefall-backend"};
    BackendConfig config_ = BackendConfig::Default();
    std::atomic<int64_t> now_{MONDAY + 12 * HOUR};
    std::unique_ptr<BackendService> service_;
};

template <class T>
std::string ErrorOf(const BackendResult<T>& result) {
    return result.Ok() ? "ok" : result.Error().Error;
}

TEST_F(BackendServiceTest, DeviceSignInCreatesTheAccountOnceWithTheStartingProfile) {
    LoginResult first = SignIn("device-a", Everything());
    EXPECT_TRUE(first.NewlyCreated);
    EXPECT_EQ(first.PlayerId.size(), 16u);
    EXPECT_EQ(first.SessionTicket.size(), 64u);
    const CombinedInfo& info = first.InfoResultPayload;
    ASSERT_TRUE(info.Profile && info.VirtualCurrency && info.Inventory && info.UserData && info.Account && info.Statistics);
    EXPECT_EQ(info.Profile->PlayerId, first.PlayerId);
    EXPECT_EQ(info.Profile->DisplayName, "");
    EXPECT_EQ(info.VirtualCurrency->at("BC"), 1000);  // enough for a starter skin
    EXPECT_EQ(info.VirtualCurrency->at("PC"), 0);
    EXPECT_TRUE(info.Inventory->empty());
    ASSERT_TRUE(info.UserData->count("DailyQuests"));
    EXPECT_EQ(json::parse(info.UserData->at("DailyQuests"))["Quests"].size(), 3u);

    LoginResult again = SignIn("device-a", CombinedInfoRequest{});
    EXPECT_FALSE(again.NewlyCreated);
    EXPECT_EQ(again.PlayerId, first.PlayerId);
    EXPECT_NE(again.SessionTicket, first.SessionTicket);
    EXPECT_FALSE(again.InfoResultPayload.Profile || again.InfoResultPayload.Inventory || again.InfoResultPayload.UserData);
    EXPECT_NE(SignIn("device-b").PlayerId, first.PlayerId);

    auto refused = Service().LoginWithDeviceId(DeviceLoginRequest{"zonefall", "device-c", "", false, {}});
    EXPECT_EQ(ErrorOf(refused), BackendErrors::ACCOUNT_NOT_FOUND);
}

TEST_F(BackendServiceTest, SignInRequestsAreChecked) {
    struct Case {
        DeviceLoginRequest Request;
    };
    const Case cases[] = {
        {{"other-title", "device", "", true, {}}},
        {{"zonefall", "", "", true, {}}},
        {{"zonefall", "has space", "", true, {}}},
        {{"zonefall", std::string(200, 'x'), "", true, {}}},
        {{"zonefall", "device", std::string(500, 'm'), true, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(Service().LoginWithDeviceId(c.Request)), BackendErrors::INVALID_ARGUMENTS) << c.Request.DeviceId;
}

TEST_F(BackendServiceTest, EveryCallNeedsALiveSession) {
    std::string ticket = SignIn("device-a").SessionTicket;
    for (const std::string& bad : {std::string(), std::string("0123"), ticket + "0"})
        EXPECT_EQ(ErrorOf(Service().GetUserInventory(bad)), BackendErrors::NOT_AUTHENTICATED);
    EXPECT_TRUE(Service().GetUserInventory(ticket).Ok());
    now_ += 20 * HOUR;
    EXPECT_TRUE(Service().GetTitleData(ticket, {}).Ok());  // a session in use is renewed
    now_ += 20 * HOUR;
    EXPECT_TRUE(Service().GetTitleData(ticket, {}).Ok());
    now_ += 25 * HOUR;  // a day without a call ends it
    EXPECT_EQ(ErrorOf(Service().GetTitleData(ticket, {})), BackendErrors::NOT_AUTHENTICATED);
    std::string fresh = SignIn("device-a").SessionTicket;
    EXPECT_TRUE(Service().Logout(fresh).Ok());
    EXPECT_EQ(ErrorOf(Service().AddUserVirtualCurrency(fresh, "BC", 5)), BackendErrors::NOT_AUTHENTICATED);
}

TEST_F(BackendServiceTest, PurchasesGoByTheCataloguePriceAndNeverBelowZero) {
    std::string ticket = SignIn("device-a").SessionTicket;
    struct Case {
        PurchaseRequest Request;
        std::string Error;
        int MoneyAfter;
    };
    const Case cases[] = {
        {{"Skin-00", "", 999, "BC"}, BackendErrors::WRONG_PRICE, 1000},       // the client's figure is not the price
        {{"Skin-00", "", 1, "BC"}, BackendErrors::WRONG_PRICE, 1000},
        {{"Skin-00", "", 1000, "PC"}, BackendErrors::WRONG_PRICE, 1000},      // sold for money only
        {{"Skin-00", "", 1000, "XX"}, BackendErrors::UNKNOWN_CURRENCY, 1000},
        {{"Skin-99", "", 1000, "BC"}, BackendErrors::ITEM_NOT_FOUND, 1000},
        {{"Skin-00", "Nothing", 1000, "BC"}, BackendErrors::ITEM_NOT_FOUND, 1000},
        {{"Profile-1", "Grants", 0, "BC"}, BackendErrors::ITEM_NOT_FOUND, 1000},  // granted, never sold
        {{"Skin-12", "Skins", 320, "PC"}, BackendErrors::INSUFFICIENT_FUNDS, 1000},
        {{"Skin-04", "Main", 1000, "BC"}, "ok", 0},                             // a starter skin
        {{"Skin-05", "", 1000, "BC"}, BackendErrors::INSUFFICIENT_FUNDS, 0},
        {{"Skin-04", "", 1000, "BC"}, BackendErrors::ALREADY_OWNED, 0},
    };
    for (const auto& c : cases) {
        auto result = Service().PurchaseItem(ticket, c.Request);
        EXPECT_EQ(ErrorOf(result), c.Error) << c.Request.ItemId << " " << c.Request.Price << c.Request.Currency;
        EXPECT_EQ(Balance(ticket, "BC"), c.MoneyAfter) << c.Request.ItemId;
        if (result.Ok()) {
            ASSERT_EQ(result.Value().size(), 1u);
            EXPECT_EQ(result.Value()[0].ItemClass, "Skin");
            EXPECT_EQ(result.Value()[0].UnitPrice, 1000);
            EXPECT_EQ(result.Value()[0].CatalogVersion, "Main");
        }
    }
    EXPECT_EQ(Items(ticket), (std::vector<std::string>{"Skin-04"}));

    ASSERT_TRUE(Service().AddUserVirtualCurrency(ticket, "PC", 100).Ok());
    ASSERT_TRUE(Service().AddUserVirtualCurrency(ticket, "PC", 100).Ok());
    auto gems = Service().PurchaseItem(ticket, PurchaseRequest{"Skin-07", "Skins", 160, "PC"});
    EXPECT_EQ(ErrorOf(gems), BackendErrors::WRONG_PRICE);  // skin 7 is Rare (320), not Common
    auto bought = Service().PurchaseItem(ticket, PurchaseRequest{"Skin-00", "Skins", 160, "PC"});
    ASSERT_TRUE(bought.Ok());
    EXPECT_EQ(Balance(ticket, "PC"), 40);
}

TEST_F(BackendServiceTest, CurrencyMovesOnlyInAmountsAboveZeroAndWithinBounds) {
    std::string ticket = SignIn("device-a").SessionTicket;
    struct Case {
        bool Add;
        std::string Currency;
        int Amount;
        std::string Error;
        int BalanceAfter;
    };
    const Case cases[] = {
        {true, "BC", 0, BackendErrors::INVALID_AMOUNT, 1000},
        {true, "BC", -50, BackendErrors::INVALID_AMOUNT, 1000},
        {true, "BC", 100001, BackendErrors::INVALID_AMOUNT, 1000},
        {true, "ZZ", 10, BackendErrors::UNKNOWN_CURRENCY, 1000},
        {true, "BC", 1231, "ok", 2231},
        {false, "BC", 0, BackendErrors::INVALID_AMOUNT, 2231},
        {false, "BC", -5, BackendErrors::INVALID_AMOUNT, 2231},
        {false, "BC", 2232, BackendErrors::INSUFFICIENT_FUNDS, 2231},
        {false, "BC", 2231, "ok", 0},
        {false, "BC", 1, BackendErrors::INSUFFICIENT_FUNDS, 0},
    };
    for (const auto& c : cases) {
        auto result = c.Add ? Service().AddUserVirtualCurrency(ticket, c.Currency, c.Amount)
                            : Service().SubtractUserVirtualCurrency(ticket, c.Currency, c.Amount);
        EXPECT_EQ(ErrorOf(result), c.Error) << (c.Add ? "add " : "subtract ") << c.Amount << c.Currency;
        EXPECT_EQ(Balance(ticket, "BC"), c.BalanceAfter);
        if (result.Ok()) {
            EXPECT_EQ(result.Value().Balance, c.BalanceAfter);
        }
    }
}

TEST_F(BackendServiceTest, DisplayNamesAreWellFormedAndUniqueWithoutRegardToCase) {
    std::string alice = SignIn("device-a").SessionTicket;
    std::string bob = SignIn("device-b").SessionTicket;
    struct Case {
        std::string Name;
        std::string Error;
    };
    const Case cases[] = {
        {"Ab", BackendErrors::INVALID_DISPLAY_NAME},
        {std::string(26, 'a'), BackendErrors::INVALID_DISPLAY_NAME},
        {"Team:Lead", BackendErrors::INVALID_DISPLAY_NAME},
        {"tab\there", BackendErrors::INVALID_DISPLAY_NAME},
        {"new\nline", BackendErrors::INVALID_DISPLAY_NAME},
        {" Padded", BackendErrors::INVALID_DISPLAY_NAME},
        {"Padded ", BackendErrors::INVALID_DISPLAY_NAME},
        {"bad\xC3", BackendErrors::INVALID_DISPLAY_NAME},
        {"\xC0\xAF\x41\x42", BackendErrors::INVALID_DISPLAY_NAME},  // an overlong "/"
        {"Player123456", "ok"},
        {"abc", "ok"},
        {"Ёжик Иван", "ok"},
        {std::string(25, 'z'), "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(Service().UpdateUserTitleDisplayName(alice, c.Name)), c.Error) << c.Name;

    ASSERT_TRUE(Service().UpdateUserTitleDisplayName(alice, "Night Owl").Ok());
    EXPECT_EQ(ErrorOf(Service().UpdateUserTitleDisplayName(bob, "NIGHT OWL")), BackendErrors::NAME_NOT_AVAILABLE);
    EXPECT_TRUE(Service().UpdateUserTitleDisplayName(alice, "night owl").Ok());  // one's own name in another case
    ASSERT_TRUE(Service().UpdateUserTitleDisplayName(bob, "Ёжик").Ok());
    EXPECT_EQ(ErrorOf(Service().UpdateUserTitleDisplayName(alice, "ЁЖИК")), BackendErrors::NAME_NOT_AVAILABLE);

    auto found = Service().GetAccountInfo(bob, "NIGHT OWL");
    ASSERT_TRUE(found.Ok());
    EXPECT_EQ(found.Value().DisplayName, "night owl");
    EXPECT_EQ(ErrorOf(Service().GetAccountInfo(bob, "nobody")), BackendErrors::ACCOUNT_NOT_FOUND);
    EXPECT_EQ(Service().GetAccountInfo(bob, "").Value().DisplayName, "Ёжик");
}

TEST_F(BackendServiceTest, FriendsAreAddedByNameListedWithNamesAndRemovedById) {
    std::string alice = Player("device-a", "Alice");
    std::string bob = Player("device-b", "Bobby");
    Player("device-c", "Carol");
    std::string bobId = Service().GetAccountInfo(alice, "Bobby").Value().PlayerId;

    EXPECT_EQ(ErrorOf(Service().AddFriend(alice, "Nobody")), BackendErrors::ACCOUNT_NOT_FOUND);
    EXPECT_EQ(ErrorOf(Service().AddFriend(alice, "alice")), BackendErrors::INVALID_ARGUMENTS);
    EXPECT_TRUE(Service().AddFriend(alice, "bobby").Ok());
    EXPECT_EQ(ErrorOf(Service().AddFriend(alice, "Bobby")), BackendErrors::ALREADY_FRIENDS);
    now_ += 1;
    EXPECT_TRUE(Service().AddFriend(alice, "Carol").Ok());

    auto list = Service().GetFriendsList(alice);
    ASSERT_TRUE(list.Ok());
    ASSERT_EQ(list.Value().size(), 2u);
    EXPECT_EQ(list.Value()[0].DisplayName, "Bobby");
    EXPECT_EQ(list.Value()[0].FriendPlayerId, bobId);
    EXPECT_EQ(list.Value()[1].DisplayName, "Carol");
    EXPECT_TRUE(Service().GetFriendsList(bob).Value().empty());  // one-sided until Bobby adds Alice

    EXPECT_TRUE(Service().RemoveFriend(alice, bobId).Ok());
    EXPECT_EQ(ErrorOf(Service().RemoveFriend(alice, bobId)), BackendErrors::NOT_FRIENDS);
    EXPECT_EQ(Service().GetFriendsList(alice).Value().size(), 1u);
}

TEST_F(BackendServiceTest, LeaderboardsSumScoresWithinTheUtcDayAndWeek) {
    std::string alice = Player("device-a", "Alice");
    std::string bob = Player("device-b", "Bobby");
    auto score = [&](const std::string& ticket, int value) {
        return Service().UpdatePlayerStatistics(ticket, {{"DayLeaderBoard", value}, {"WeekLeaderBoard", value}});
    };
    auto board = [&](const std::string& name) {
        std::vector<std::pair<std::string, int>> rows;
        auto entries = Service().GetLeaderboard(alice, name, 0, 10);
        for (const auto& e : entries.Value()) rows.emplace_back(e.DisplayName, e.StatValue);
        return rows;
    };
    using Rows = std::vector<std::pair<std::string, int>>;

    now_ = MONDAY + 23 * HOUR;
    ASSERT_TRUE(score(alice, 30).Ok());
    ASSERT_TRUE(score(bob, 20).Ok());
    ASSERT_TRUE(score(bob, 20).Ok());
    EXPECT_EQ(board("DayLeaderBoard"), (Rows{{"Bobby", 40}, {"Alice", 30}}));

    now_ = MONDAY + DAY;  // Tuesday 00:00 UTC: a new day, the same week
    EXPECT_TRUE(board("DayLeaderBoard").empty());
    ASSERT_TRUE(score(alice, 30).Ok());
    EXPECT_EQ(board("DayLeaderBoard"), (Rows{{"Alice", 30}}));
    EXPECT_EQ(board("WeekLeaderBoard"), (Rows{{"Alice", 60}, {"Bobby", 40}}));
    auto mine = Service().GetPlayerStatistics(alice).Value();
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[1].Value, 60);

    now_ = MONDAY + 7 * DAY - 1;  // Sunday 23:59:59 still counts for the week
    alice = SignIn("device-a").SessionTicket;  // sessions last a day
    bob = SignIn("device-b").SessionTicket;
    ASSERT_TRUE(score(bob, 20).Ok());
    EXPECT_EQ(board("WeekLeaderBoard"), (Rows{{"Alice", 60}, {"Bobby", 60}}));  // tie: who got there first leads
    now_ = MONDAY + 7 * DAY;
    EXPECT_TRUE(board("WeekLeaderBoard").empty());

    auto page = Service().GetLeaderboard(alice, "WeekLeaderBoard", 1, 1);
    EXPECT_TRUE(page.Ok());
    struct Bad {
        std::vector<StatisticUpdate> Updates;
        std::string Error;
    };
    const Bad bad[] = {
        {{{"Kills", 1}}, BackendErrors::UNKNOWN_STATISTIC},
        {{{"DayLeaderBoard", -30}}, BackendErrors::INVALID_AMOUNT},
        {{{"DayLeaderBoard", 101}}, BackendErrors::INVALID_AMOUNT},
        {{{"DayLeaderBoard", 1}, {"DayLeaderBoard", 1}}, BackendErrors::INVALID_ARGUMENTS},
        {{}, BackendErrors::INVALID_ARGUMENTS},
    };
    for (const auto& b : bad) EXPECT_EQ(ErrorOf(Service().UpdatePlayerStatistics(alice, b.Updates)), b.Error);
    EXPECT_EQ(ErrorOf(Service().GetLeaderboard(alice, "DayLeaderBoard", 0, 0)), BackendErrors::INVALID_ARGUMENTS);
    EXPECT_EQ(ErrorOf(Service().GetLeaderboard(alice, "DayLeaderBoard", -1, 10)), BackendErrors::INVALID_ARGUMENTS);
    EXPECT_EQ(ErrorOf(Service().GetLeaderboard(alice, "Nope", 0, 10)), BackendErrors::UNKNOWN_STATISTIC);
}

TEST_F(BackendServiceTest, LootBoxGrantsNeedAPaidBoxAndGiveEachCatalogueItemOnce) {
    std::string ticket = SignIn("device-a").SessionTicket;
    ASSERT_TRUE(Service().AddUserVirtualCurrency(ticket, "BC", 100000).Ok());
    auto give = [&](const char* function, json args) { return ErrorOf(Call(ticket, function, std::move(args))); };
    auto pay = [&] { ASSERT_TRUE(Service().SubtractUserVirtualCurrency(ticket, "BC", 5000).Ok()); };

    EXPECT_EQ(give("LootBoxGiveCharacterSkin", {{"itemId", 7}}), BackendErrors::FUNCTION_REFUSED);  // nothing paid
    pay();
    auto granted = Call(ticket, "LootBoxGiveCharacterSkin", {{"itemId", 7}});
    ASSERT_TRUE(granted.Ok());
    EXPECT_EQ(granted.Value().Result["ItemId"], "Skin-07");
    pay();
    struct Case {
        const char* Function;
        json Args;
        std::string Error;
    };
    const Case cases[] = {
        {"LootBoxGiveCharacterSkin", {{"itemId", 7}}, BackendErrors::FUNCTION_REFUSED},   // owned already
        {"LootBoxGiveCharacterSkin", {{"itemId", 40}}, BackendErrors::FUNCTION_REFUSED},  // not in the catalogue
        {"LootBoxGiveParachuteSkin", {{"itemId", 0}}, BackendErrors::FUNCTION_REFUSED},   // everyone owns parachute 0
        {"LootBoxGiveParachuteSkin", {{"itemId", 8}}, BackendErrors::FUNCTION_REFUSED},
        {"LootBoxGiveCharacterSkin", json::object(), BackendErrors::INVALID_ARGUMENTS},
        {"LootBoxGiveCharacterSkin", {{"itemId", "7"}}, BackendErrors::INVALID_ARGUMENTS},
        {"LootBoxGiveCharacterSkin", {{"itemId", 7.5}}, BackendErrors::INVALID_ARGUMENTS},
        {"LootBoxGiveCharacterSkin", {{"itemId", 1}, {"count", 9}}, BackendErrors::INVALID_ARGUMENTS},
        {"LootBoxGiveCharacterSkin", json::array({1}), BackendErrors::INVALID_ARGUMENTS},
        {"GiveMeEverything", {{"itemId", 1}}, BackendErrors::UNKNOWN_FUNCTION},
        {"LootBoxGiveParachuteSkin", {{"itemId", 3}}, "ok"},
        {"LootBoxGiveCharacterSkin", {{"itemId", 8}}, BackendErrors::FUNCTION_REFUSED},  // the one paid box went
    };
    for (const auto& c : cases) EXPECT_EQ(give(c.Function, c.Args), c.Error) << c.Function << " " << c.Args.dump();
    EXPECT_EQ(Items(ticket), (std::vector<std::string>{"Skin-07", "Parachute-03"}));
    EXPECT_EQ(Balance(ticket, "BC"), 101000 - 10000);
}

TEST_F(BackendServiceTest, DailyQuestsAreDealtFromTheConfiguredKinds) {
    std::string ticket = SignIn("device-a").SessionTicket;
    json quests = Quests(ticket)["Quests"];
    ASSERT_EQ(quests.size(), 3u);
    std::set<int> ids;
    for (const auto& q : quests) {
        const auto* kind = Service().Config().FindQuest(q["Id"].get<int>());
        ASSERT_NE(kind, nullptr);
        ids.insert(kind->Id);
        EXPECT_FALSE(q["IsCompleted"].get<bool>());
        EXPECT_EQ(q["CurValue"], 0);
        EXPECT_NE(std::find(kind->Targets.begin(), kind->Targets.end(), q["MaxValue"].get<int>()), kind->Targets.end());
    }
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(Quests(ticket)["Quests"], quests);  // the same all day
    std::set<std::string> deals;
    for (int day = 0; day < 10; ++day) {
        now_ = MONDAY + day * DAY + 5;
        ticket = SignIn("device-a").SessionTicket;
        deals.insert(Quests(ticket).dump());
    }
    EXPECT_GT(deals.size(), 5u);  // renewed with each UTC day
}

TEST_F(BackendServiceTest, DailyQuestProgressOnlyRisesThroughItsFunction) {
    // Three kinds only, so every deal holds all three and the test knows the targets.
    config_.Rules.DailyQuests = {{0, {3}, 10}, {5, {2}, 10}, {10, {4}, 3}};
    Open();
    std::string ticket = SignIn("device-a").SessionTicket;
    json quests = Quests(ticket)["Quests"];
    ASSERT_EQ(quests.size(), 3u);
    std::map<int, int> position;
    for (int i = 0; i < 3; ++i) position[quests[i]["Id"].get<int>()] = i;
    // Values are given by quest id and sent in the stored order.
    auto report = [&](std::map<int, int> values, std::vector<int> order = {}) {
        if (order.empty()) order = {quests[0]["Id"], quests[1]["Id"], quests[2]["Id"]};
        json args;
        for (int i = 0; i < 3; ++i) {
            args[fmt::format("quest{}Id", i + 1)] = order[static_cast<size_t>(i)];
            args[fmt::format("quest{}Value", i + 1)] = values[order[static_cast<size_t>(i)]];
        }
        return Call(ticket, "UpdateDailyQuests", args);
    };
    auto stored = [&](int id) { return Quests(ticket)["Quests"][position[id]]; };
    EXPECT_EQ(ErrorOf(Service().UpdateUserData(ticket, {{"DailyQuests", R"({"Quests":[]})"}})), BackendErrors::KEY_NOT_WRITABLE);

    auto first = report({{0, 1}, {5, 4}, {10, 0}});  // quest 5 overshoots its target of 2 and is capped
    ASSERT_TRUE(first.Ok()) << first.Error().Details;
    EXPECT_EQ(stored(0)["CurValue"], 1);
    EXPECT_EQ(stored(5)["CurValue"], 2);
    EXPECT_TRUE(stored(5)["IsCompleted"].get<bool>());
    EXPECT_FALSE(stored(0)["IsCompleted"].get<bool>());
    EXPECT_EQ(first.Value().Result, Quests(ticket));
    json before = Quests(ticket);

    std::vector<int> swapped = {quests[1]["Id"], quests[0]["Id"], quests[2]["Id"]};
    std::vector<int> foreign = {quests[0]["Id"], quests[1]["Id"], 7};
    struct Case {
        std::map<int, int> Values;
        std::vector<int> Order;
        std::string Error;
    };
    const Case cases[] = {
        {{{0, 0}, {5, 2}, {10, 0}}, {}, BackendErrors::FUNCTION_REFUSED},       // progress never falls
        {{{0, 1}, {5, 2}, {10, 4}}, {}, BackendErrors::FUNCTION_REFUSED},       // 4 finishes in one report: more than its step of 3
        {{{0, 1}, {5, 2}, {10, 0}}, swapped, BackendErrors::FUNCTION_REFUSED},  // not in the stored order
        {{{0, 1}, {5, 2}, {10, 0}, {7, 0}}, foreign, BackendErrors::FUNCTION_REFUSED},
        {{{0, 1}, {5, 2}, {10, -1}}, {}, BackendErrors::FUNCTION_REFUSED},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(report(c.Values, c.Order)), c.Error);
    EXPECT_EQ(ErrorOf(Call(ticket, "UpdateDailyQuests", {{"quest1Id", 0}})), BackendErrors::INVALID_ARGUMENTS);
    EXPECT_EQ(ErrorOf(Call(ticket, "UpdateDailyQuests", {{"quest1Id", "0"}, {"quest1Value", 1}, {"quest2Id", 5},
                                                         {"quest2Value", 2}, {"quest3Id", 10}, {"quest3Value", 0}})),
              BackendErrors::INVALID_ARGUMENTS);
    EXPECT_EQ(Quests(ticket), before);  // a refused report changes nothing

    // A completed quest sent back unchanged (and a tracker that ran past the target) still fits.
    auto later = report({{0, 3}, {5, 5}, {10, 3}});
    ASSERT_TRUE(later.Ok()) << later.Error().Details;
    EXPECT_TRUE(stored(0)["IsCompleted"].get<bool>());
    EXPECT_EQ(stored(5)["CurValue"], 2);
    EXPECT_EQ(stored(10)["CurValue"], 3);

    now_ = MONDAY + DAY;  // the UTC day changes: fresh quests
    ticket = SignIn("device-a").SessionTicket;
    json renewed = Quests(ticket);
    for (const auto& q : renewed["Quests"]) {
        EXPECT_EQ(q["CurValue"], 0);
        EXPECT_FALSE(q["IsCompleted"].get<bool>());
    }
}

TEST_F(BackendServiceTest, ReferralCodesAnswerEachCaseAndRewardOnce) {
    std::string alice = Player("device-a", "Alice");
    std::string bob = Player("device-b", "Bobby");
    auto code = [&](const std::string& ticket, json name) {
        auto result = Call(ticket, "EnterReferalCode", {{"referalPlayerName", std::move(name)}});
        return result.Ok() ? result.Value().Result.dump() : result.Error().Error;
    };
    EXPECT_EQ(code(bob, "Nobody"), R"({"Code":"CODE2"})");
    EXPECT_EQ(code(bob, ""), R"({"Code":"CODE2"})");
    EXPECT_EQ(code(bob, "BOBBY"), R"({"Code":"CODE3"})");
    EXPECT_EQ(code(bob, "alice"), R"({"Code":"CODE1"})");
    EXPECT_EQ(code(bob, "alice"), R"({"Code":"CODE4"})");
    EXPECT_EQ(code(bob, 42), BackendErrors::INVALID_ARGUMENTS);
    EXPECT_EQ(Balance(bob, "BC"), 3000);
    EXPECT_EQ(Balance(alice, "BC"), 3000);
    EXPECT_EQ(Items(bob), (std::vector<std::string>{"Profile-1"}));
    EXPECT_TRUE(Items(alice).empty());
}

TEST_F(BackendServiceTest, GameServicesCodesAreAcceptedOnceAndOnlyWhileFresh) {
    auto login = [&](const std::string& code) {
        return Service().LoginWithGameServices(GameServicesLoginRequest{"zonefall", code, true, {}});
    };
    std::string code = ServerAuthCode::Issue(SECRET, "gs-player-1", now_, 60);
    auto first = login(code);
    ASSERT_TRUE(first.Ok());
    EXPECT_TRUE(first.Value().NewlyCreated);
    EXPECT_EQ(ErrorOf(login(code)), BackendErrors::INVALID_AUTH_CODE);  // used once already
    auto second = login(ServerAuthCode::Issue(SECRET, "gs-player-1", now_, 60));
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(second.Value().PlayerId, first.Value().PlayerId);

    std::string good = ServerAuthCode::Issue(SECRET, "gs-player-2", now_, 60);
    std::string tampered = good;
    tampered.replace(tampered.find("gs-player-2"), 11, "gs-player-1");
    const std::string bad[] = {
        ServerAuthCode::Issue("another-secret", "gs-player-2", now_, 60),
        ServerAuthCode::Issue(SECRET, "gs-player-2", now_ - 120, 60),     // expired
        ServerAuthCode::Issue(SECRET, "gs-player-2", now_, 24 * HOUR),    // issued for too long
        tampered,
        "",
        "gs1.x.1.2.3",
        std::string(2000, 'a'),
    };
    for (const auto& c : bad) EXPECT_EQ(ErrorOf(login(c)), BackendErrors::INVALID_AUTH_CODE) << c;

    service_.reset();
    BackendService noSecret(BackendService::Options{folder_.Path() / "other.db", nullptr, "", [this] { return now_.load(); }, 5000});
    auto refused = noSecret.LoginWithGameServices(GameServicesLoginRequest{"zonefall", good, true, {}});
    EXPECT_EQ(ErrorOf(refused), BackendErrors::INVALID_AUTH_CODE);
}

TEST_F(BackendServiceTest, TitleDataIsSeededFromTheDataFolder) {
    std::string ticket = SignIn("device-a").SessionTicket;
    auto all = Service().GetTitleData(ticket, {});
    ASSERT_TRUE(all.Ok());
    EXPECT_EQ(all.Value().at("PvpBRoyalSoloPlayers"), "10");
    EXPECT_EQ(all.Value().at("AppAdsPause"), "120");
    EXPECT_EQ(all.Value().size(), 9u);
    auto some = Service().GetTitleData(ticket, {"AppVer", "Missing"});
    EXPECT_EQ(some.Value().size(), 1u);
}

TEST_F(BackendServiceTest, TheStoresDailySkinsChangeAtTheConfiguredUtcMinute) {
    auto skinsAt = [&](int64_t time) {
        now_ = time;
        std::string ticket = SignIn("device-a").SessionTicket;
        json skins = json::parse(Service().GetTitleData(ticket, {"StoreSkins"}).Value().at("StoreSkins"))["Skins"];
        std::set<int> distinct;
        for (const auto& id : skins) {
            EXPECT_NE(Service().Config().FindItem("Skins", BackendItemId("Skin-", id.get<int>())), nullptr) << id;
            distinct.insert(id.get<int>());
        }
        EXPECT_EQ(distinct.size(), 3u);
        return skins;
    };
    json monday = skinsAt(MONDAY + 12 * HOUR);
    EXPECT_EQ(skinsAt(MONDAY + 23 * HOUR + 49 * 60), monday);
    json tuesday = skinsAt(MONDAY + 23 * HOUR + 50 * 60);  // 23:50 UTC: the next store day
    EXPECT_EQ(skinsAt(MONDAY + DAY + 12 * HOUR), tuesday);
    std::set<std::string> days;
    for (int d = 0; d < 10; ++d) days.insert(skinsAt(MONDAY + d * DAY).dump());
    EXPECT_GT(days.size(), 5u);

    config_.Rules.StoreSkinsDaily = false;  // then the stored value is the answer
    Open();
    EXPECT_EQ(skinsAt(MONDAY), json::array({12, 3, 27}));
}

TEST_F(BackendServiceTest, TheStoreSurvivesReopeningAndRefusesANewerSchema) {
    std::string ticket = Player("device-a", "Alice");
    ASSERT_TRUE(Service().AddUserVirtualCurrency(ticket, "BC", 500).Ok());
    Open();
    EXPECT_EQ(Balance(ticket, "BC"), 1500);  // sessions are kept in the store too
    service_.reset();
    {
        SqliteDatabase db(folder_.Path() / "backend.db", {});
        db.SetUserVersion(BackendService::SCHEMA_VERSION + 1);
    }
    EXPECT_THROW(Open(), SqliteError);
}

TEST_F(BackendServiceTest, TwoServicesOnOneFileSignInAtOnce) {
    BackendService other(BackendService::Options{folder_.Path() / "backend.db", nullptr, SECRET, [this] { return now_.load(); }, 5000});
    constexpr int PER_THREAD = 40;
    std::vector<std::string> ids[2];
    std::atomic<int> failures{0};
    auto work = [&](BackendService* service, int which) {
        for (int i = 0; i < PER_THREAD; ++i) {
            // Every third device is shared by both threads, so both may try to create it at once.
            std::string device = (i % 3 == 0) ? "shared-" + std::to_string(i) : "own-" + std::to_string(which) + "-" + std::to_string(i);
            auto result = service->LoginWithDeviceId(DeviceLoginRequest{"zonefall", device, "", true, {false, true, true, true, true, false}});
            if (!result.Ok()) {
                ++failures;
                continue;
            }
            ids[which].push_back(device + "=" + result.Value().PlayerId);
            if (!service->AddUserVirtualCurrency(result.Value().SessionTicket, "BC", 1).Ok()) ++failures;
        }
    };
    std::thread a(work, service_.get(), 0);
    std::thread b(work, &other, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    std::map<std::string, std::string> byDevice;
    for (auto& list : ids)
        for (const auto& entry : list) {
            auto eq = entry.find('=');
            auto [it, inserted] = byDevice.emplace(entry.substr(0, eq), entry.substr(eq + 1));
            if (!inserted) {
                EXPECT_EQ(it->second, entry.substr(eq + 1)) << "one device, two accounts";
            }
        }
    std::string ticket = SignIn("shared-0").SessionTicket;
    EXPECT_EQ(Balance(ticket, "BC"), 1002);
}

TEST_F(BackendServiceTest, ALockedStoreIsWaitedForAndAnsweredAsUnavailableWhenItStaysLocked) {
    std::string ticket = SignIn("device-a").SessionTicket;
    // A service that gives up waiting for the lock at once, so only its own retries carry it through.
    BackendService impatient(BackendService::Options{folder_.Path() / "backend.db", &config_, SECRET, [this] { return now_.load(); }, 1});
    auto holdLock = [&](int milliseconds) {
        auto other = std::make_shared<SqliteDatabase>(folder_.Path() / "backend.db", SqliteDatabase::Options{});
        other->Exec("BEGIN IMMEDIATE");
        return std::thread([other, milliseconds] {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            other->Exec("COMMIT");
        });
    };
    std::thread brief = holdLock(20);
    auto added = impatient.AddUserVirtualCurrency(ticket, "BC", 5);
    brief.join();
    EXPECT_TRUE(added.Ok()) << (added.Ok() ? "" : added.Error().Message);

    std::thread stuck = holdLock(2500);
    auto refused = impatient.AddUserVirtualCurrency(ticket, "BC", 5);
    stuck.join();
    EXPECT_EQ(ErrorOf(refused), BackendErrors::SERVICE_UNAVAILABLE);
    EXPECT_EQ(Balance(ticket, "BC"), 1005);  // the refused change left nothing behind
}

}  // namespace
