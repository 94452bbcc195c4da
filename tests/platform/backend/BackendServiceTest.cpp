/*
 * Checks the backend service through its public calls, against a real SQLite file in a temporary
 * folder. The fixture owns that folder, the configuration, a clock the tests move by hand and a
 * queue of loot box draws; the service reaches the clock and the draws through callbacks, so a
 * test decides what time it is and what gets drawn. A typical test signs a device in, passes the
 * returned session to later calls, and compares error names and balances with a table whose rows
 * run in order on one account. Other tests close the service, edit the file through a connection
 * of their own and open it again, to cover upgrades, locking and concurrent use. The clock must be
 * set before the call it should affect, and since sessions run out, tests that jump several days
 * sign in again.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/BackendCrypto.h"
#include "platform/backend/BackendService.h"
#include "platform/backend/DisplayNameRules.h"
#include "platform/backend/MatchTicket.h"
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
// Match tickets are signed with their own key, apart from the one that signs game services codes,
// so the two kinds of token cannot stand in for each other.
const std::string MATCH_SECRET = "test-match-secret";

// The flags are positional and the first one asks for the account part. Sign-in with this fills in
// the five parts that the first test dereferences.
ProfileParts Everything() { return ProfileParts{true, true, true, true, true}; }

// Fixture for the tests below. It hands the service a pointer to config_ and callbacks that
// capture this, so the service must not outlive the fixture's other members.
class BackendServiceTest : public ::testing::Test {
protected:
    BackendServiceTest() { Open(); }

    // Also called in the middle of a test, to restart the service on the same file after config_
    // or the file has changed. Accounts and sessions survive, since they live in the store.
    void Open() {
        // The old service has to go first: make_unique builds the new one before the assignment
        // would destroy the old, so without this line both would have the file open for a moment.
        // It also leaves service_ null if opening throws.
        service_.reset();
        service_ = std::make_unique<BackendService>(BackendService::Options{
            folder_.Path() / "backend.db", &config_, SECRET, [this] { return now_.load(); }, 5000, MATCH_SECRET,
            [this] {
                // With the queue empty a draw reads as 0 instead of failing, so a service that
                // takes more draws than a case lists goes on with the first choice and shows up as
                // a wrong result.
                if (draws_.empty()) return uint64_t{0};
                uint64_t next = draws_.front();
                draws_.pop_front();
                return next;
            },
            20});
    }
    BackendService& Service() { return *service_; }

    // Signs in with account creation allowed, so the first use of a device name makes the account
    // and later uses find it again. A failure is recorded without ending the test, and the caller
    // gets a default result.
    SignInResult SignIn(const std::string& device, ProfileParts parts = {}) {
        auto result = Service().SignInWithDevice(DeviceSignIn{"zonefall", device, "test-model", true, parts});
        EXPECT_TRUE(result.Ok()) << (result.Ok() ? "" : result.Error().Message);
        return result.Ok() ? result.Value() : SignInResult{};
    }
    // A signed-in player with a display name.
    std::string Player(const std::string& device, const std::string& name) {
        std::string session = SignIn(device).Session;
        EXPECT_TRUE(Service().SetDisplayName(session, name).Ok());
        return session;
    }
    // Returns -1 when the call fails, which no real balance can be, so a dead session shows up as
    // a mismatch. An account holds an entry even for a currency at zero; a code the service
    // doesn't know would make at() throw.
    int Balance(const std::string& session, const std::string& currency) {
        auto inventory = Service().GetInventory(session);
        return inventory.Ok() ? inventory.Value().Balances.at(currency) : -1;
    }
    // Needs a live session, as the result is used unchecked. Order matters, because callers
    // compare the whole list: items come back in the order they were acquired.
    std::vector<std::string> Items(const std::string& session) {
        std::vector<std::string> ids;
        auto inventory = Service().GetInventory(session);
        for (const auto& item : inventory.Value().Items) ids.push_back(item.ItemId);
        return ids;
    }
    // The quests are kept as JSON text under a player data key, so they are parsed here on each
    // call. A failed call gives a null value.
    json Quests(const std::string& session) {
        auto data = Service().GetPlayerData(session, {"DailyQuests"});
        return data.Ok() ? json::parse(data.Value().at("DailyQuests")) : json();
    }
    // Turns a session into the account id, which operator calls such as GrantCurrency take in
    // place of a session.
    std::string PlayerIdOf(const std::string& session) {
        auto profile = Service().GetProfile(session, ProfileParts{true, false, false, false, false});
        return profile.Ok() ? profile.Value().Account->PlayerId : "";
    }
    // Money for a test's purchases, as an operator grants it.
    void Give(const std::string& session, const std::string& currency, int amount) {
        auto granted = Service().GrantCurrency(PlayerIdOf(session), currency, amount);
        // A fatal assertion returns from this helper only, not from the test that called it, so
        // the test runs on without the money.
        ASSERT_TRUE(granted.Ok()) << granted.Error().Message;
    }
    BackendResult<json> Call(const std::string& session, const std::string& name, json args) {
        return Service().CallFunction(session, name, args);
    }

    // Declared first and therefore destroyed last: members go in reverse order, so service_ closes
    // the database before the folder holding it is removed.
    TempFolder folder_{"zonefall-backend"};
    // The service gets a pointer to this, not a copy made here. Tests that change a rule do so
    // before calling Open().
    BackendConfig config_ = BackendConfig::Default();
    // Atomic because the test with two threads has both services read the clock at the same time.
    // It starts at noon, which leaves room to move within the same UTC day.
    std::atomic<int64_t> now_{MONDAY + 12 * HOUR};
    // The loot box's next draws; 0 once they run out.
    std::deque<uint64_t> draws_;
    // Must stay the last member, so that it is destroyed while the clock, the draws and the
    // configuration it refers to still exist.
    std::unique_ptr<BackendService> service_;
};

// Reduces a result to one string, so a table can list successes and refusals in the same column
// and a failed comparison prints the error's name.
template <class T>
std::string ErrorOf(const BackendResult<T>& result) {
    return result.Ok() ? "ok" : BackendErrorName(result.Error().Code);
}

// The same device must lead to the same account with a new session each time. Only the parts asked
// for come back, and a sign-in that forbids creation fails for an unknown device.
TEST_F(BackendServiceTest, DeviceSignInCreatesTheAccountOnceWithTheStartingProfile) {
    SignInResult first = SignIn("device-a", Everything());
    EXPECT_TRUE(first.NewAccount);
    EXPECT_EQ(first.PlayerId.size(), 20u);
    EXPECT_EQ(first.Session.size(), 64u);
    const Profile& info = first.Profile;
    // Fatal, because the lines below dereference these parts and would crash the whole test
    // program if one were absent.
    ASSERT_TRUE(info.Account && info.Balances && info.Inventory && info.PlayerData && info.Statistics);
    EXPECT_EQ(info.Account->PlayerId, first.PlayerId);
    EXPECT_EQ(info.Account->DisplayName, "");
    EXPECT_EQ(info.Balances->at("BC"), 1000);  // enough for a starter skin
    EXPECT_EQ(info.Balances->at("PC"), 0);
    EXPECT_TRUE(info.Inventory->empty());
    ASSERT_TRUE(info.PlayerData->count("DailyQuests"));
    EXPECT_EQ(json::parse(info.PlayerData->at("DailyQuests"))["Quests"].size(), 3u);

    SignInResult again = SignIn("device-a", ProfileParts{});
    EXPECT_FALSE(again.NewAccount);
    EXPECT_EQ(again.PlayerId, first.PlayerId);
    EXPECT_NE(again.Session, first.Session);
    EXPECT_FALSE(again.Profile.Account || again.Profile.Inventory || again.Profile.PlayerData);
    EXPECT_NE(SignIn("device-b").PlayerId, first.PlayerId);

    // The fourth field is false here, which forbids creating an account, so an unknown device is
    // an error instead of a new player.
    auto refused = Service().SignInWithDevice(DeviceSignIn{"zonefall", "device-c", "", false, {}});
    EXPECT_EQ(ErrorOf(refused), "no-such-account");
}

// Each row breaks one field of an otherwise acceptable request: the title, the device id or the
// model text. Creation is allowed throughout, so a refusal can't come from a missing account.
TEST_F(BackendServiceTest, SignInRequestsAreChecked) {
    struct Case {
        DeviceSignIn Request;
    };
    const Case cases[] = {
        {{"other-title", "device", "", true, {}}},
        {{"zonefall", "", "", true, {}}},
        {{"zonefall", "has space", "", true, {}}},
        {{"zonefall", std::string(200, 'x'), "", true, {}}},
        {{"zonefall", "device", std::string(500, 'm'), true, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(Service().SignInWithDevice(c.Request)), "malformed-request") << c.Request.DeviceId;
}

// A session expires a day after its last use, not a day after sign-in.
TEST_F(BackendServiceTest, EveryCallNeedsALiveSession) {
    std::string session = SignIn("device-a").Session;
    // The last value is a live session with one character added, which a check of the beginning
    // alone would let through.
    for (const std::string& bad : {std::string(), std::string("0123"), session + "0"})
        EXPECT_EQ(ErrorOf(Service().GetInventory(bad)), "not-signed-in");
    EXPECT_TRUE(Service().GetInventory(session).Ok());
    now_ += 20 * HOUR;
    EXPECT_TRUE(Service().GetTitleData(session, {}).Ok());  // a session in use is renewed
    // By the next call 40 hours have passed since sign-in but only 20 since the last call, so it
    // succeeds only if the call above renewed the session.
    now_ += 20 * HOUR;
    EXPECT_TRUE(Service().GetTitleData(session, {}).Ok());
    now_ += 25 * HOUR;  // a day without a call ends it
    EXPECT_EQ(ErrorOf(Service().GetTitleData(session, {})), "not-signed-in");
    std::string fresh = SignIn("device-a").Session;
    EXPECT_TRUE(Service().SignOut(fresh).Ok());
    // The account has 1000, so 5 is affordable and the refusal can only be about the session that
    // was signed out.
    EXPECT_EQ(ErrorOf(Service().SubtractCurrency(fresh, "BC", 5)), "not-signed-in");
}

TEST_F(BackendServiceTest, SessionsDoNotPileUp) {
    // Counts through a separate connection that closes on return. The statement is declared after
    // the database, so it is released before the connection it belongs to.
    auto rows = [&] {
        SqliteDatabase db(folder_.Path() / "backend.db", {});
        StatementScope s(db.Prepare("SELECT COUNT(*) FROM sessions"));
        return s->Step() ? s->Int(0) : -1;
    };
    // One account keeps its newest sessions; the oldest go.
    std::vector<std::string> sessions;
    for (int i = 0; i < 7; ++i) {
        sessions.push_back(SignIn("device-a").Session);
        // Gives each session its own second, so that which one is oldest is not in doubt.
        now_ += 1;
    }
    // Seven sign-ins with five kept: indexes 0 and 1 are gone, 2 to 6 still work. The 2 here is 7
    // minus SessionsPerAccount, so a change to that default must be followed here.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ErrorOf(Service().GetInventory(sessions[static_cast<size_t>(i)])), i < 2 ? "not-signed-in" : "ok") << i;
    EXPECT_EQ(rows(), config_.Rules.SessionsPerAccount);
    // Expired sessions of every account are removed.
    SignIn("device-b");
    // Five sessions of the first device and one of the second have expired by now. The sign-in of
    // a third account clears them all and leaves its own row.
    now_ += 25 * HOUR;
    SignIn("device-c");
    EXPECT_EQ(rows(), 1);
}

// The request's price and currency are compared with the catalogue entry and never used as the
// amount to charge. MoneyAfter is a running figure, so a refusal that still took money shows at
// once.
TEST_F(BackendServiceTest, PurchasesGoByTheCataloguePriceAndNeverBelowZero) {
    std::string session = SignIn("device-a").Session;
    struct Case {
        PurchaseRequest Request;
        std::string Error;
        int MoneyAfter;
    };
    // Order matters. The starter skin takes the balance from 1000 to 0, which makes the next skin
    // unaffordable. Buying the same skin again then answers already-owned although the money is
    // gone too, so ownership is checked before funds.
    const Case cases[] = {
        {{"Skin-00", "", 999, "BC"}, "price-mismatch", 1000},       // the client's figure is not the price
        {{"Skin-00", "", 1, "BC"}, "price-mismatch", 1000},
        {{"Skin-00", "", 1000, "PC"}, "price-mismatch", 1000},      // sold for money only
        {{"Skin-00", "", 1000, "XX"}, "no-such-currency", 1000},
        {{"Skin-99", "", 1000, "BC"}, "no-such-item", 1000},
        {{"Skin-00", "Nothing", 1000, "BC"}, "no-such-item", 1000},
        {{"Profile-1", "Grants", 0, "BC"}, "no-such-item", 1000},  // granted, never sold
        {{"Skin-12", "Skins", 320, "PC"}, "not-enough-currency", 1000},
        {{"Skin-04", "Main", 1000, "BC"}, "ok", 0},                             // a starter skin
        {{"Skin-05", "", 1000, "BC"}, "not-enough-currency", 0},
        {{"Skin-04", "", 1000, "BC"}, "already-owned", 0},
    };
    for (const auto& c : cases) {
        auto result = Service().BuyItem(session, c.Request);
        EXPECT_EQ(ErrorOf(result), c.Error) << c.Request.ItemId << " " << c.Request.Price << c.Request.Currency;
        EXPECT_EQ(Balance(session, "BC"), c.MoneyAfter) << c.Request.ItemId;
        if (result.Ok()) {
            ASSERT_EQ(result.Value().size(), 1u);
            EXPECT_EQ(result.Value()[0].ItemClass, "Skin");
            EXPECT_EQ(result.Value()[0].Price, 1000);
            EXPECT_EQ(result.Value()[0].Catalogue, "Main");
        }
    }
    // One purchase in the table succeeds, so a refused one that still handed out its item would
    // show here as an extra entry.
    EXPECT_EQ(Items(session), (std::vector<std::string>{"Skin-04"}));

    // Two grants add up to 200 gems, more than the 160 offered next. The refusal of skin 7 is thus
    // about its price and not about funds, and skin 0 at 160 leaves 200 - 160 = 40.
    Give(session, "PC", 100);
    Give(session, "PC", 100);
    auto gems = Service().BuyItem(session, PurchaseRequest{"Skin-07", "Skins", 160, "PC"});
    EXPECT_EQ(ErrorOf(gems), "price-mismatch");  // skin 7 is Rare (320), not Common
    auto bought = Service().BuyItem(session, PurchaseRequest{"Skin-00", "Skins", 160, "PC"});
    ASSERT_TRUE(bought.Ok());
    EXPECT_EQ(Balance(session, "PC"), 40);
}

// Grants go by player id and subtractions by session, and both must refuse zero and negative
// amounts. A negative subtraction would otherwise be a way to add money.
TEST_F(BackendServiceTest, CurrencyMovesOnlyInAmountsAboveZeroAndWithinBounds) {
    std::string session = SignIn("device-a").Session;
    struct Case {
        bool Add;
        std::string Currency;
        int Amount;
        std::string Error;
        int BalanceAfter;
    };
    // The balance carries over from row to row: 1000 + 1231 = 2231. Taking 2232 fails by one,
    // taking exactly 2231 reaches 0, and then even 1 is too much.
    const Case cases[] = {
        {true, "BC", 0, "amount-not-allowed", 1000},
        {true, "BC", -50, "amount-not-allowed", 1000},
        {true, "ZZ", 10, "no-such-currency", 1000},
        {true, "BC", 1231, "ok", 2231},
        {false, "BC", 0, "amount-not-allowed", 2231},
        {false, "BC", -5, "amount-not-allowed", 2231},
        {false, "BC", 2232, "not-enough-currency", 2231},
        {false, "BC", 2231, "ok", 0},
        {false, "BC", 1, "not-enough-currency", 0},
    };
    for (const auto& c : cases) {
        auto result = c.Add ? Service().GrantCurrency(PlayerIdOf(session), c.Currency, c.Amount)
                            : Service().SubtractCurrency(session, c.Currency, c.Amount);
        EXPECT_EQ(ErrorOf(result), c.Error) << (c.Add ? "add " : "subtract ") << c.Amount << c.Currency;
        EXPECT_EQ(Balance(session, "BC"), c.BalanceAfter);
        if (result.Ok()) {
            // A successful answer carries the balance after the change, so a client needs no
            // second call to learn it.
            EXPECT_EQ(result.Value().Balance, c.BalanceAfter);
        }
    }
}

// Covers the form of a name, then uniqueness across letter case, then lookup. One account tries
// the whole table, and each accepted name replaces the one before.
TEST_F(BackendServiceTest, DisplayNamesAreWellFormedAndUniqueWithoutRegardToCase) {
    std::string alice = SignIn("device-a").Session;
    std::string bob = SignIn("device-b").Session;
    struct Case {
        std::string Name;
        std::string Error;
    };
    // Lengths are tried on both sides of the limits: 2 is refused and 3 accepted, 25 accepted and
    // 26 refused. "\xC3" alone is the first byte of a two-byte UTF-8 character whose second byte
    // is missing.
    const Case cases[] = {
        {"Ab", "name-not-allowed"},
        {std::string(26, 'a'), "name-not-allowed"},
        {"Team:Lead", "name-not-allowed"},
        {"tab\there", "name-not-allowed"},
        {"new\nline", "name-not-allowed"},
        {" Padded", "name-not-allowed"},
        {"Padded ", "name-not-allowed"},
        {"bad\xC3", "name-not-allowed"},
        {"\xC0\xAF\x41\x42", "name-not-allowed"},  // an overlong "/"
        {"Player123456", "ok"},
        {"abc", "ok"},
        {"Ёжик Иван", "ok"},
        {std::string(25, 'z'), "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(Service().SetDisplayName(alice, c.Name)), c.Error) << c.Name;

    ASSERT_TRUE(Service().SetDisplayName(alice, "Night Owl").Ok());
    EXPECT_EQ(ErrorOf(Service().SetDisplayName(bob, "NIGHT OWL")), "name-taken");
    EXPECT_TRUE(Service().SetDisplayName(alice, "night owl").Ok());  // one's own name in another case
    // Repeats the check with Cyrillic letters, since folding case for ASCII alone would treat the
    // two spellings as different names.
    ASSERT_TRUE(Service().SetDisplayName(bob, "Ёжик").Ok());
    EXPECT_EQ(ErrorOf(Service().SetDisplayName(alice, "ЁЖИК")), "name-taken");

    auto found = Service().FindAccount(bob, "NIGHT OWL");
    ASSERT_TRUE(found.Ok());
    // Lookup ignores case but answers with the spelling last stored, here the lower-case one Alice
    // changed to above.
    EXPECT_EQ(found.Value().DisplayName, "night owl");
    EXPECT_EQ(ErrorOf(Service().FindAccount(bob, "nobody")), "no-such-account");
    EXPECT_EQ(ErrorOf(Service().FindAccount(bob, "")), "malformed-request");
    EXPECT_EQ(Service().GetProfile(bob, ProfileParts{true}).Value().Account->DisplayName, "Ёжик");
}

// There are two lines of defence. Some names are refused for the characters they contain, while
// others are made of permitted characters and are refused because they look like a name already
// held.
TEST_F(BackendServiceTest, ANameThatCanPassForAnotherIsRefused) {
    std::string alice = Player("device-a", "Alice");
    std::string bob = SignIn("device-b").Session;
    struct Case {
        const char* Why;
        std::string Name;
        std::string Error;
    };
    // The rows with "AIice" and "A1ice" use plain Latin letters and digits, so they answer
    // name-taken, and only because Alice exists. The accepted rows show that a whole name in one
    // non-Latin script is fine.
    const Case cases[] = {
        {"Cyrillic a among Latin letters", "Аlice", "name-not-allowed"},
        {"Cyrillic look-alikes only", "Аliсе", "name-not-allowed"},
        {"fullwidth letters", "Ａｌｉｃｅ", "name-not-allowed"},
        {"small capitals", "ᴀʟɪᴄᴇ", "name-not-allowed"},
        {"combining mark", "Ali\u0301ce", "name-not-allowed"},
        {"repeated combining marks", "Al\u00ED\u0301\u0301ce", "name-not-allowed"},
        {"word joiner", "Ali\u2060ce", "name-not-allowed"},
        {"soft hyphen", "Ali\u00ADce", "name-not-allowed"},
        {"Mongolian vowel separator", "Ali\u180Ece", "name-not-allowed"},
        {"Hangul filler", "Alice\u3164", "name-not-allowed"},
        {"tag characters", "Alice\U000E0041\U000E0042", "name-not-allowed"},
        {"zero width space", "Ali\u200Bce", "name-not-allowed"},
        {"capital I for l", "AIice", "name-taken"},
        {"digit 1 for l", "A1ice", "name-taken"},
        {"rn for m", "Alice rn", "ok"},
        {"Latin letters with a digit", "Alice2", "ok"},
        {"one script: Cyrillic", "Ёжик Иван", "ok"},
        {"one script: Greek", "Αλέξανδρος", "ok"},
        {"Japanese", "山田たろう", "ok"},
        {"Korean", "김민준", "ok"},
        {"Latin with accents", "José Núñez", "ok"},
        {"punctuation", "x_Sniper-x.!", "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(Service().SetDisplayName(bob, c.Name)), c.Error) << c.Why;
    // A rename to a look-alike of one's own name is fine.
    EXPECT_TRUE(Service().SetDisplayName(alice, "AIice").Ok());
}

// Rebuilds by hand a store of schema 2, which had no look-alike check, and lets the service
// upgrade it. The upgrade has to accept two existing names that today's rules would not allow side
// by side.
TEST_F(BackendServiceTest, AStoreHoldingTwoLookAlikeNamesStillStartsAndKeepsThem) {
    std::string alice = Player("device-a", "Alice");
    std::string other = Player("device-b", "Zed");
    // Closes the service's connection, so the edits below don't meet a store in use and the next
    // Open() starts from the changed file.
    service_.reset();
    {
        // Written before look-alikes were refused: "AIice" beside "Alice".
        SqliteDatabase db(folder_.Path() / "backend.db", {});
        // The key is written by hand as the lower-case form of the name. It differs from 'alice',
        // so both rows satisfy uniqueness by key and collide only by look.
        db.Exec("UPDATE accounts SET display_name = 'AIice', name_key = 'aiice', name_skeleton = NULL WHERE display_name = 'Zed'");
        db.SetUserVersion(2);
        // The index goes before the column, because SQLite refuses to drop a column that an index
        // still uses. The tables and the index dropped below are likewise absent from a schema 2
        // store, so the upgrade can create them.
        db.Exec("DROP INDEX accounts_by_skeleton");
        db.Exec("ALTER TABLE accounts DROP COLUMN name_skeleton");
        db.Exec("DROP TABLE match_rewards");
        db.Exec("DROP TABLE account_creations");
        db.Exec("DROP INDEX sessions_by_account");
    }
    ASSERT_NO_THROW(Open());
    EXPECT_EQ(Service().GetProfile(other, ProfileParts{true}).Value().Account->DisplayName, "AIice");
    // Lookup goes by the case-folded key and not by resemblance, so each of the two look-alikes is
    // still found as itself.
    EXPECT_EQ(Service().FindAccount(alice, "AIice").Value().DisplayName, "AIice");
    EXPECT_EQ(Service().FindAccount(other, "Alice").Value().DisplayName, "Alice");
    std::string carol = SignIn("device-c").Session;
    EXPECT_EQ(ErrorOf(Service().SetDisplayName(carol, "Alice")), "name-taken");
    // "A1ice" matches neither stored key, so this refusal comes from the look-alike check alone
    // and shows that upgraded names are covered by it.
    EXPECT_EQ(ErrorOf(Service().SetDisplayName(carol, "A1ice")), "name-taken");
    // Passes although Alice holds a name that looks the same: an account that already has the name
    // may set it again, where a newcomer is refused.
    EXPECT_TRUE(Service().SetDisplayName(other, "AIice").Ok());  // keeping one's own name
}

// Friends are added by name but removed by id, and the friendship is recorded for the side that
// added it.
TEST_F(BackendServiceTest, FriendsAreAddedByNameListedWithNamesAndRemovedById) {
    std::string alice = Player("device-a", "Alice");
    std::string bob = Player("device-b", "Bobby");
    Player("device-c", "Carol");
    std::string bobId = Service().FindAccount(alice, "Bobby").Value().PlayerId;

    EXPECT_EQ(ErrorOf(Service().AddFriend(alice, "Nobody")), "no-such-account");
    // One's own name in another letter case is still recognised as oneself.
    EXPECT_EQ(ErrorOf(Service().AddFriend(alice, "alice")), "malformed-request");
    EXPECT_TRUE(Service().AddFriend(alice, "bobby").Ok());
    // The duplicate is found by account and not by spelling: the first request said "bobby".
    EXPECT_EQ(ErrorOf(Service().AddFriend(alice, "Bobby")), "already-friends");
    now_ += 1;
    EXPECT_TRUE(Service().AddFriend(alice, "Carol").Ok());

    auto list = Service().GetFriends(alice);
    ASSERT_TRUE(list.Ok());
    ASSERT_EQ(list.Value().size(), 2u);
    EXPECT_EQ(list.Value()[0].DisplayName, "Bobby");
    EXPECT_EQ(list.Value()[0].PlayerId, bobId);
    EXPECT_EQ(list.Value()[1].DisplayName, "Carol");
    EXPECT_TRUE(Service().GetFriends(bob).Value().empty());  // one-sided until Bobby adds Alice

    EXPECT_TRUE(Service().RemoveFriend(alice, bobId).Ok());
    // A second removal is an error, so a caller can tell it from one that changed something.
    EXPECT_EQ(ErrorOf(Service().RemoveFriend(alice, bobId)), "not-friends");
    EXPECT_EQ(Service().GetFriends(alice).Value().size(), 1u);
}

// Scores add up within the UTC day and the UTC week. The clock moves to both sides of each
// boundary, and a board of a new period starts empty.
TEST_F(BackendServiceTest, LeaderboardsSumScoresWithinTheUtcDayAndWeek) {
    std::string alice = Player("device-a", "Alice");
    std::string bob = Player("device-b", "Bobby");
    auto score = [&](const std::string& session, int value) {
        return Service().UpdateStatistics(session, {{"DayLeaderBoard", value}, {"WeekLeaderBoard", value}});
    };
    // Reads through alice by reference, so the lambda picks up the new session assigned further
    // down. The rows come in rank order, and the comparisons depend on that.
    auto board = [&](const std::string& name) {
        std::vector<std::pair<std::string, int>> rows;
        auto entries = Service().GetLeaderboard(alice, name, 0, 10);
        for (const auto& e : entries.Value()) rows.emplace_back(e.DisplayName, e.Score);
        return rows;
    };
    using Rows = std::vector<std::pair<std::string, int>>;

    // Last hour of Monday. Bob's two reports of 20 add up to 40 and put him above Alice's single
    // 30.
    now_ = MONDAY + 23 * HOUR;
    ASSERT_TRUE(score(alice, 30).Ok());
    ASSERT_TRUE(score(bob, 20).Ok());
    ASSERT_TRUE(score(bob, 20).Ok());
    EXPECT_EQ(board("DayLeaderBoard"), (Rows{{"Bobby", 40}, {"Alice", 30}}));

    now_ = MONDAY + DAY;  // Tuesday 00:00 UTC: a new day, the same week
    EXPECT_TRUE(board("DayLeaderBoard").empty());
    ASSERT_TRUE(score(alice, 30).Ok());
    EXPECT_EQ(board("DayLeaderBoard"), (Rows{{"Alice", 30}}));
    // The week still includes Monday: Alice has 30 + 30 = 60 and Bob 40, while the day board above
    // holds only Tuesday's 30.
    EXPECT_EQ(board("WeekLeaderBoard"), (Rows{{"Alice", 60}, {"Bobby", 40}}));
    auto mine = Service().GetStatistics(alice).Value();
    ASSERT_EQ(mine.size(), 2u);
    // The second entry is the week board: the day board stands at 30, so 60 can't be mistaken for
    // it.
    EXPECT_EQ(mine[1].Value, 60);

    now_ = MONDAY + 7 * DAY - 1;  // Sunday 23:59:59 still counts for the week
    alice = SignIn("device-a").Session;  // sessions last a day
    bob = SignIn("device-b").Session;
    // Brings Bob to 40 + 20 = 60, level with Alice. She reached 60 on Tuesday, so she stays first.
    ASSERT_TRUE(score(bob, 20).Ok());
    EXPECT_EQ(board("WeekLeaderBoard"), (Rows{{"Alice", 60}, {"Bobby", 60}}));  // tie: who got there first leads
    now_ = MONDAY + 7 * DAY;
    EXPECT_TRUE(board("WeekLeaderBoard").empty());

    // Starts at the second row of an empty board. A page past the end is an empty answer and not
    // an error.
    auto page = Service().GetLeaderboard(alice, "WeekLeaderBoard", 1, 1);
    EXPECT_TRUE(page.Ok());
    struct Bad {
        std::vector<Statistic> Updates;
        std::string Error;
    };
    // The whole update is checked: an unknown board, a negative or too large value, the same board
    // twice and an update without entries are each refused.
    const Bad bad[] = {
        {{{"Kills", 1}}, "no-such-leaderboard"},
        {{{"DayLeaderBoard", -30}}, "amount-not-allowed"},
        {{{"DayLeaderBoard", 101}}, "amount-not-allowed"},
        {{{"DayLeaderBoard", 1}, {"DayLeaderBoard", 1}}, "malformed-request"},
        {{}, "malformed-request"},
    };
    for (const auto& b : bad) EXPECT_EQ(ErrorOf(Service().UpdateStatistics(alice, b.Updates)), b.Error);
    EXPECT_EQ(ErrorOf(Service().GetLeaderboard(alice, "DayLeaderBoard", 0, 0)), "malformed-request");
    EXPECT_EQ(ErrorOf(Service().GetLeaderboard(alice, "DayLeaderBoard", -1, 10)), "malformed-request");
    EXPECT_EQ(ErrorOf(Service().GetLeaderboard(alice, "Nope", 0, 10)), "no-such-leaderboard");
}

// The cases run in order on one account, and later ones rely on items won earlier: "owned common"
// needs the skin of the first case and "owned parachute" the one from "parachute".
TEST_F(BackendServiceTest, ALootBoxIsPaidDrawnAndGrantedByTheServiceInOneCall) {
    // Draw values in the order the service takes them: type (of 10), rarity (of 20), then the item of its list.
    struct Case {
        const char* Name;
        std::vector<uint64_t> Draws;
        json Expected;  // type, rarity, id, count
        int MoneyChange, GemsChange;
        std::string ItemId;
    };
    // Each box costs 5000. "rare money" pays 10000, so the balance rises by 5000. "owned common"
    // draws item 2 of the Common list, which is skin 5 and already owned, then takes a fourth
    // draw: item 1 of the Rare list, skin 6. An owned parachute has no such climb and pays money
    // of the drawn rarity.
    const Case cases[] = {
        {"common skin", {0, 0, 2}, {{"type", "Character"}, {"rarity", "Common"}, {"id", 5}, {"count", 1}}, -5000, 0, "Skin-05"},
        {"rare skin", {5, 10, 0}, {{"type", "Character"}, {"rarity", "Rare"}, {"id", 3}, {"count", 1}}, -5000, 0, "Skin-03"},
        {"epic skin", {3, 17, 13}, {{"type", "Character"}, {"rarity", "Epic"}, {"id", 38}, {"count", 1}}, -5000, 0, "Skin-38"},
        {"rare money", {7, 12}, {{"type", "Money"}, {"rarity", "Rare"}, {"id", 0}, {"count", 10000}}, 5000, 0, ""},
        {"epic gems", {9, 19}, {{"type", "Gems"}, {"rarity", "Epic"}, {"id", 0}, {"count", 80}}, -5000, 80, ""},
        {"parachute", {6, 0, 3}, {{"type", "Parachute"}, {"rarity", "Common"}, {"id", 3}, {"count", 1}}, -5000, 0, "Parachute-03"},
        // Everyone owns parachute 0, so drawing it gives money of the drawn rarity.
        {"parachute 0", {6, 15, 0}, {{"type", "Money"}, {"rarity", "Rare"}, {"id", 0}, {"count", 10000}}, 5000, 0, ""},
        // The skin drawn before is owned: the draw moves up to Rare.
        {"owned common", {0, 0, 2, 1}, {{"type", "Character"}, {"rarity", "Rare"}, {"id", 6}, {"count", 1}}, -5000, 0, "Skin-06"},
        {"owned parachute", {6, 19, 3}, {{"type", "Money"}, {"rarity", "Epic"}, {"id", 0}, {"count", 15000}}, 10000, 0, ""},
    };
    std::string session = SignIn("device-a").Session;
    // Makes 101000, well above the nine boxes at 5000 each, so no case fails for lack of money.
    Give(session, "BC", 100000);
    std::vector<std::string> items;
    // The first letter of Name picks the function, so renaming a case can change the call. "owned
    // parachute" goes through the character function and still draws a parachute: the type draw
    // decides what comes out, not the function's name.
    for (const auto& c : cases) {
        draws_.assign(c.Draws.begin(), c.Draws.end());
        int money = Balance(session, "BC"), gems = Balance(session, "PC");
        // The item a client names is not what it gets.
        auto opened = Call(session, c.Name[0] == 'p' ? "LootBoxGiveParachuteSkin" : "LootBoxGiveCharacterSkin", {{"itemId", 39}});
        ASSERT_TRUE(opened.Ok()) << c.Name << ": " << opened.Error().Message;
        for (const char* field : {"type", "rarity", "id", "count"}) EXPECT_EQ(opened.Value()[field], c.Expected[field]) << c.Name << " " << field;
        EXPECT_EQ(Balance(session, "BC"), money + c.MoneyChange) << c.Name;
        EXPECT_EQ(Balance(session, "PC"), gems + c.GemsChange) << c.Name;
        EXPECT_EQ(opened.Value()["balances"]["BC"], money + c.MoneyChange) << c.Name;
        // A draw left in the queue means the service took fewer than the case lists, for instance
        // by skipping the climb to the next rarity.
        EXPECT_TRUE(draws_.empty()) << c.Name << ": the draws taken differ from the rules";
        if (!c.ItemId.empty()) items.push_back(c.ItemId);
        EXPECT_EQ(Items(session), items) << c.Name;
    }
    draws_ = {0, 0};
    // An itemId is tolerated and ignored, but a count is not: an argument the function doesn't
    // take makes the call malformed.
    EXPECT_EQ(ErrorOf(Call(session, "LootBoxGiveCharacterSkin", {{"count", 9}})), "malformed-request");

    std::string poor = SignIn("device-b").Session;  // 1000 money, less than a box
    EXPECT_EQ(ErrorOf(Call(poor, "LootBoxGiveCharacterSkin", json::object())), "not-enough-currency");
    // The box costs 5000 against a balance of 1000. The refusal must leave both the money and the
    // inventory as they were.
    EXPECT_EQ(Balance(poor, "BC"), 1000);
    EXPECT_TRUE(Items(poor).empty());
}

// Follows the climb to its end: Common, Rare and Epic are tried in turn, and when the drawn Epic
// skin is owned as well the box gives gems.
TEST_F(BackendServiceTest, ALootBoxSkinDrawClimbsPastOwnedRaritiesToEpicGems) {
    std::string session = SignIn("device-a").Session;
    Give(session, "PC", 1000000);
    Give(session, "BC", 20000);
    // Buys each skin of the catalogue that isn't Epic at its listed price, so whichever Common or
    // Rare skin is drawn is already owned.
    for (const auto& item : config_.FindCatalogue("Skins")->Items)
        if (item.ItemClass == "Skin" && item.Rarity != "Epic") {
            ASSERT_TRUE(Service().BuyItem(session, PurchaseRequest{item.ItemId, "Skins", item.Price, item.Currency}).Ok()) << item.ItemId;
        }
    int gems = Balance(session, "PC");
    // Five draws are used up: the type, the rarity, and one item in each of the three lists.
    draws_ = {0, 0, 0, 0, 0};  // Common skin 0 and Rare skin 3 are owned; Epic skin 1 is not
    auto epic = Call(session, "LootBoxGiveCharacterSkin", json::object());
    ASSERT_TRUE(epic.Ok());
    EXPECT_EQ(epic.Value()["rarity"], "Epic");
    EXPECT_EQ(epic.Value()["itemId"], "Skin-01");
    draws_ = {0, 0, 0, 0, 0};  // now Epic skin 1 is owned too: 80 gems
    auto fallback = Call(session, "LootBoxGiveCharacterSkin", json::object());
    ASSERT_TRUE(fallback.Ok());
    EXPECT_EQ(fallback.Value()["type"], "Gems");
    EXPECT_EQ(fallback.Value()["count"], 80);
    // The gem count was taken after the purchases, so the difference is the fallback alone. The
    // Epic skin before it changed no gems.
    EXPECT_EQ(Balance(session, "PC"), gems + 80);
    // 1000 to start with and 20000 granted, less two boxes at 5000. The consolation gems don't
    // refund the price.
    EXPECT_EQ(Balance(session, "BC"), 21000 - 10000);
}

// Payment and prize form one change: if the prize can't be added, the payment is undone as well.
TEST_F(BackendServiceTest, ALootBoxThatWouldOverflowABalanceTakesNoPayment) {
    std::string session = SignIn("device-a").Session;
    // The balance becomes 2147483647 - 5000. Paying takes it to 10000 below the limit of a 32-bit
    // int, so a prize of 10000 would just fit and one of 15000 does not.
    Give(session, "BC", 2147483647 - 1000 - 5000);  // one box short of the limit, in money
    int before = Balance(session, "BC");
    draws_ = {7, 19};  // 15000 money would pass the limit
    EXPECT_EQ(ErrorOf(Call(session, "LootBoxGiveCharacterSkin", json::object())), "limit-reached");
    EXPECT_EQ(Balance(session, "BC"), before);
}

// The client names a pack by number. What it costs and what it yields come from the service's
// configuration.
TEST_F(BackendServiceTest, CurrencyExchangePaysThePacksGemsAndAddsItsMoney) {
    std::string session = SignIn("device-a").Session;
    Give(session, "PC", 200);
    struct Case {
        json Args;
        std::string Error;
        int Money, Gems;
    };
    // The first row pays 160 of the 200 gems and adds 10000 money to the starting 1000. The second
    // finds 40 gems, too few for the same pack. The rest change nothing: a number written as text
    // is not converted, and an extra count is refused instead of ignored.
    const Case cases[] = {
        {{{"packNumber", 0}}, "ok", 11000, 40},
        {{{"packNumber", 0}}, "not-enough-currency", 11000, 40},
        {{{"packNumber", 4}}, "malformed-request", 11000, 40},
        {{{"packNumber", -1}}, "malformed-request", 11000, 40},
        {{{"packNumber", "0"}}, "malformed-request", 11000, 40},
        {{{"packNumber", 0}, {"count", 60000}}, "malformed-request", 11000, 40},
        {json::object(), "malformed-request", 11000, 40},
    };
    for (const auto& c : cases) {
        auto result = Call(session, "ExchangeCurrency", c.Args);
        EXPECT_EQ(ErrorOf(result), c.Error) << c.Args.dump();
        EXPECT_EQ(Balance(session, "BC"), c.Money) << c.Args.dump();
        EXPECT_EQ(Balance(session, "PC"), c.Gems) << c.Args.dump();
        if (result.Ok()) {
            EXPECT_EQ(result.Value()["balances"]["PC"], c.Gems);
        }
    }
    // Pins the default price list: 160 for the first pack, 320 for the second, and 160 more for
    // each one after.
    for (size_t i = 0; i < config_.CurrencyPacks.size(); ++i) EXPECT_EQ(config_.CurrencyPacks[i].Price, 160 * int(i + 1));
}

// The reward is worked out by the service from the reported result. The signed ticket says who
// played which match, with how many players and in what team size, and that sets the bounds for
// what may be claimed.
TEST_F(BackendServiceTest, AMatchRewardIsPaidOncePerTicketAndWithinTheMatchsBounds) {
    std::string session = SignIn("device-a").Session;
    std::string playerId = PlayerIdOf(session);
    // Issues a ticket that expires lifetime seconds from the current clock, for this test's player
    // unless another id is given. A lifetime of -1 makes one that has already expired.
    auto ticket = [&](const std::string& match, int players, int team, int64_t lifetime = HOUR, const std::string& player = "") {
        return MatchTicket::Issue(MATCH_SECRET, MatchTicket::Claims{match, player.empty() ? playerId : player, players, team,
                                                                    now_.load() + lifetime});
    };
    // Takes the result by value, so adding the ticket doesn't alter the table's row.
    auto reward = [&](const std::string& matchTicket, json result) {
        result["matchTicket"] = matchTicket;
        return Call(session, "GrantMatchReward", result);
    };
    struct Case {
        const char* Name;
        std::string Ticket;
        json Result;
        std::string Error;
        int Reward;
    };
    // Rows for "m1" build on each other: the win pays 1075 + 60 + 96 = 1231, the repeat is
    // refused, and the bonus pays the same 1231 once more, one time only. "m5" is never paid, so
    // its refusals can't be due to an earlier reward. With 10 players there are 9 opponents, hence
    // 10 kills are too many and damage may reach 9 x 600 = 5400. Kills that don't fit an int are
    // refused as malformed, before the match rules apply.
    const Case cases[] = {
        // Solo win: 1075 + 3 x 20 + 480 / 5.
        {"solo win", ticket("m1", 10, 1), {{"place", 1}, {"kills", 3}, {"damage", 480}}, "ok", 1231},
        {"the same match again", ticket("m1", 10, 1), {{"place", 1}, {"kills", 3}, {"damage", 480}}, "function-refused", 0},
        {"bonus", ticket("m1", 10, 1), {{"bonus", true}}, "ok", 1231},
        {"a second bonus", ticket("m1", 10, 1), {{"bonus", true}}, "function-refused", 0},
        {"bonus of an unrewarded match", ticket("m9", 10, 1), {{"bonus", true}}, "function-refused", 0},
        // Third in a team of two: 700 and a fifth more.
        {"team third", ticket("m2", 10, 2), {{"place", 3}, {"kills", 0}, {"damage", 0.5}}, "ok", 840},
        {"place 16", ticket("m3", 20, 1), {{"place", 16}, {"kills", 0}, {"damage", 0}}, "ok", 0},
        {"place 20", ticket("m4", 20, 1), {{"place", 20}, {"kills", 1}, {"damage", 0}}, "ok", 20},
        {"place beyond the match", ticket("m5", 10, 1), {{"place", 11}, {"kills", 0}, {"damage", 0}}, "function-refused", 0},
        {"place 0", ticket("m5", 10, 1), {{"place", 0}, {"kills", 0}, {"damage", 0}}, "function-refused", 0},
        {"more kills than opponents", ticket("m5", 10, 1), {{"place", 1}, {"kills", 10}, {"damage", 0}}, "function-refused", 0},
        {"negative damage", ticket("m5", 10, 1), {{"place", 1}, {"kills", 0}, {"damage", -1}}, "function-refused", 0},
        {"damage past the bound", ticket("m5", 10, 1), {{"place", 1}, {"kills", 0}, {"damage", 9 * 600 + 1}}, "function-refused", 0},
        {"huge damage", ticket("m5", 10, 1), {{"place", 1}, {"kills", 0}, {"damage", 1e300}}, "function-refused", 0},
        {"kills beyond int", ticket("m5", 10, 1), {{"place", 1}, {"kills", 5000000000LL}, {"damage", 0}}, "malformed-request", 0},
        {"an amount the client names", ticket("m5", 10, 1), {{"place", 1}, {"kills", 0}, {"damage", 0}, {"amount", 99999}},
         "malformed-request", 0},
        {"another player's ticket", ticket("m5", 10, 1, HOUR, "0123456789abcdef0123"), {{"place", 1}, {"kills", 0}, {"damage", 0}},
         "function-refused", 0},
        {"forged ticket", ticket("m5", 10, 1) + "0", {{"place", 1}, {"kills", 0}, {"damage", 0}}, "function-refused", 0},
        {"ticket for too long", ticket("m5", 10, 1, 100 * HOUR), {{"place", 1}, {"kills", 0}, {"damage", 0}}, "function-refused", 0},
        {"expired ticket", ticket("m5", 10, 1, -1), {{"place", 1}, {"kills", 0}, {"damage", 0}}, "function-refused", 0},
        {"no ticket", "", {{"place", 1}, {"kills", 0}, {"damage", 0}}, "function-refused", 0},
    };
    for (const auto& c : cases) {
        int before = Balance(session, "BC");
        auto result = reward(c.Ticket, c.Result);
        EXPECT_EQ(ErrorOf(result), c.Error) << c.Name;
        EXPECT_EQ(Balance(session, "BC"), before + c.Reward) << c.Name;
        if (result.Ok()) {
            EXPECT_EQ(result.Value()["reward"], c.Reward) << c.Name;
        }
    }
    // Another player's reward for the same match is their own.
    std::string other = SignIn("device-b").Session;
    // The ticket names the same match but another player, so the earlier payments for "m1" don't
    // block it. Second place pays 850.
    auto theirs = Call(other, "GrantMatchReward",
                       {{"matchTicket", ticket("m1", 10, 1, HOUR, PlayerIdOf(other))}, {"place", 2}, {"kills", 0}, {"damage", 0}});
    ASSERT_TRUE(theirs.Ok());
    EXPECT_EQ(theirs.Value()["reward"], 850);
}

// Checks the deal itself: three different kinds, unstarted, each with a target its kind allows. It
// holds for the day and changes with the date.
TEST_F(BackendServiceTest, DailyQuestsAreDealtFromTheConfiguredKinds) {
    std::string session = SignIn("device-a").Session;
    json quests = Quests(session)["Quests"];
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
    // The ids went into a set, so three entries mean that no kind was dealt twice.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(Quests(session)["Quests"], quests);  // the same all day
    std::set<std::string> deals;
    for (int day = 0; day < 10; ++day) {
        now_ = MONDAY + day * DAY + 5;
        // The clock jumps to another day, and first of all back to early Monday, so the session is
        // renewed each time.
        session = SignIn("device-a").Session;
        deals.insert(Quests(session).dump());
    }
    // Asks for more than 5 different deals in 10 days, not 10, which leaves room for the same deal
    // to come up again.
    EXPECT_GT(deals.size(), 5u);  // renewed with each UTC day
}

// Progress is reported through one function that checks each value against the stored one. A
// report is accepted or refused as a whole.
TEST_F(BackendServiceTest, DailyQuestProgressOnlyRisesThroughItsFunction) {
    // Three kinds only, so every deal holds all three and the test knows the targets.
    config_.Rules.DailyQuests = {{0, {3}, 10}, {5, {2}, 10}, {10, {4}, 3}};
    // Restarts before the first sign-in, so the account's first deal is made from the three kinds
    // set above.
    Open();
    std::string session = SignIn("device-a").Session;
    json quests = Quests(session)["Quests"];
    ASSERT_EQ(quests.size(), 3u);
    // The order in which the kinds are dealt isn't fixed, so this maps each quest id to its place
    // in the stored list.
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
        return Call(session, "UpdateDailyQuests", args);
    };
    auto stored = [&](int id) { return Quests(session)["Quests"][position[id]]; };
    // The general player data call refuses this key, so a client can't write its quests directly
    // and pass by the checks of the function.
    EXPECT_EQ(ErrorOf(Service().UpdatePlayerData(session, {{"DailyQuests", R"({"Quests":[]})"}})), "key-reserved");

    auto first = report({{0, 1}, {5, 4}, {10, 0}});  // quest 5 overshoots its target of 2 and is capped
    ASSERT_TRUE(first.Ok()) << first.Error().Details;
    EXPECT_EQ(stored(0)["CurValue"], 1);
    EXPECT_EQ(stored(5)["CurValue"], 2);
    EXPECT_TRUE(stored(5)["IsCompleted"].get<bool>());
    EXPECT_FALSE(stored(0)["IsCompleted"].get<bool>());
    // The function answers with the document as stored, including the capped value, so the client
    // needn't read it again.
    EXPECT_EQ(first.Value(), Quests(session));
    json before = Quests(session);

    std::vector<int> swapped = {quests[1]["Id"], quests[0]["Id"], quests[2]["Id"]};
    std::vector<int> foreign = {quests[0]["Id"], quests[1]["Id"], 7};
    struct Case {
        std::map<int, int> Values;
        std::vector<int> Order;
        std::string Error;
    };
    // Each row starts from the state left by the accepted report: quest 0 at 1, quest 5 at 2 and
    // quest 10 at 0. Apart from the value or the order it is meant to test, a row repeats that
    // state, so nothing else in it gives cause for refusal.
    const Case cases[] = {
        {{{0, 0}, {5, 2}, {10, 0}}, {}, "function-refused"},       // progress never falls
        {{{0, 1}, {5, 2}, {10, 4}}, {}, "function-refused"},       // 4 finishes in one report: more than its step of 3
        {{{0, 1}, {5, 2}, {10, 0}}, swapped, "function-refused"},  // not in the stored order
        {{{0, 1}, {5, 2}, {10, 0}, {7, 0}}, foreign, "function-refused"},
        {{{0, 1}, {5, 2}, {10, -1}}, {}, "function-refused"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(report(c.Values, c.Order)), c.Error);
    EXPECT_EQ(ErrorOf(Call(session, "UpdateDailyQuests", {{"quest1Id", 0}})), "malformed-request");
    // Complete except that the first id is text where a number is needed. That is a malformed
    // call, unlike the well-formed but refused ones above.
    EXPECT_EQ(ErrorOf(Call(session, "UpdateDailyQuests", {{"quest1Id", "0"}, {"quest1Value", 1}, {"quest2Id", 5},
                                                         {"quest2Value", 2}, {"quest3Id", 10}, {"quest3Value", 0}})),
              "malformed-request");
    EXPECT_EQ(Quests(session), before);  // a refused report changes nothing

    // A completed quest sent back unchanged (and a tracker that ran past the target) still fits.
    auto later = report({{0, 3}, {5, 5}, {10, 3}});
    ASSERT_TRUE(later.Ok()) << later.Error().Details;
    EXPECT_TRUE(stored(0)["IsCompleted"].get<bool>());
    EXPECT_EQ(stored(5)["CurValue"], 2);
    EXPECT_EQ(stored(10)["CurValue"], 3);

    now_ = MONDAY + DAY;  // the UTC day changes: fresh quests
    session = SignIn("device-a").Session;
    json renewed = Quests(session);
    // With three kinds configured the same three are dealt again, so zero progress shows that the
    // new day replaced yesterday's state.
    for (const auto& q : renewed["Quests"]) {
        EXPECT_EQ(q["CurValue"], 0);
        EXPECT_FALSE(q["IsCompleted"].get<bool>());
    }
}

// The outcomes a player can cause by typing a name are successful calls that carry a code. An
// argument of the wrong type is a failed call.
TEST_F(BackendServiceTest, ReferralCodesAnswerEachCaseAndRewardOnce) {
    std::string alice = Player("device-a", "Alice");
    std::string bob = Player("device-b", "Bobby");
    // Returns the answer as text or the error's name, so both compare as strings. The name is a
    // json value so that a number can be passed too.
    auto code = [&](const std::string& session, json name) {
        auto result = Call(session, "EnterReferalCode", {{"referalPlayerName", std::move(name)}});
        return result.Ok() ? result.Value().dump() : BackendErrorName(result.Error().Code);
    };
    EXPECT_EQ(code(bob, "Nobody"), R"({"Code":"CODE2"})");
    EXPECT_EQ(code(bob, ""), R"({"Code":"CODE2"})");
    EXPECT_EQ(code(bob, "BOBBY"), R"({"Code":"CODE3"})");
    // The name matches in any letter case. After this success a further attempt answers CODE4, so
    // the checks for unknown and own names have to come before it.
    EXPECT_EQ(code(bob, "alice"), R"({"Code":"CODE1"})");
    EXPECT_EQ(code(bob, "alice"), R"({"Code":"CODE4"})");
    EXPECT_EQ(code(bob, 42), "malformed-request");
    // Both sides get 2000 on top of their 1000. The repeated attempt added nothing, and the
    // profile item goes only to the one who entered the name.
    EXPECT_EQ(Balance(bob, "BC"), 3000);
    EXPECT_EQ(Balance(alice, "BC"), 3000);
    EXPECT_EQ(Items(bob), (std::vector<std::string>{"Profile-1"}));
    EXPECT_TRUE(Items(alice).empty());
}

// A signed code stands for one sign-in. The player it names keeps the same account across
// different codes.
TEST_F(BackendServiceTest, GameServicesCodesAreAcceptedOnceAndOnlyWhileFresh) {
    auto login = [&](const std::string& code) {
        return Service().SignInWithGameServices(GameServicesSignIn{"zonefall", code, true, {}});
    };
    std::string code = ServerAuthCode::Issue(SECRET, "gs-player-1", now_, 60);
    auto first = login(code);
    ASSERT_TRUE(first.Ok());
    EXPECT_TRUE(first.Value().NewAccount);
    EXPECT_EQ(ErrorOf(login(code)), "sign-in-refused");  // used once already
    // Issued for the same player at the same clock time as the first and still accepted, so codes
    // are told apart by more than player and time.
    auto second = login(ServerAuthCode::Issue(SECRET, "gs-player-1", now_, 60));
    ASSERT_TRUE(second.Ok());
    EXPECT_EQ(second.Value().PlayerId, first.Value().PlayerId);

    std::string good = ServerAuthCode::Issue(SECRET, "gs-player-2", now_, 60);
    std::string tampered = good;
    // Swaps in another player id of the same length. The id can be read in the code, but the
    // signature covers it, so the change makes the code invalid.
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
    // These faults share one answer, so a caller doesn't learn which check failed.
    for (const auto& c : bad) EXPECT_EQ(ErrorOf(login(c)), "sign-in-refused") << c;

    service_.reset();
    BackendService noSecret(BackendService::Options{folder_.Path() / "other.db", nullptr, "", [this] { return now_.load(); }, 5000, {}, {}, 20});
    auto refused = noSecret.SignInWithGameServices(GameServicesSignIn{"zonefall", good, true, {}});
    EXPECT_EQ(ErrorOf(refused), "sign-in-refused");
}

// No keys means the whole set. A key that doesn't exist is left out of the answer and isn't an
// error. The count of 9 must follow when the defaults gain or lose an entry.
TEST_F(BackendServiceTest, TitleDataIsSeededFromTheDataFolder) {
    std::string session = SignIn("device-a").Session;
    auto all = Service().GetTitleData(session, {});
    ASSERT_TRUE(all.Ok());
    EXPECT_EQ(all.Value().at("PvpBRoyalSoloPlayers"), "10");
    EXPECT_EQ(all.Value().at("AppAdsPause"), "120");
    EXPECT_EQ(all.Value().size(), 9u);
    auto some = Service().GetTitleData(session, {"AppVer", "Missing"});
    EXPECT_EQ(some.Value().size(), 1u);
}

TEST_F(BackendServiceTest, TheStoresDailySkinsChangeAtTheConfiguredUtcMinute) {
    // Moves the clock, signs in anew because the jumps exceed a session's life, and returns the
    // offered ids. It also checks that there are three different ones and that the catalogue has
    // each.
    auto skinsAt = [&](int64_t time) {
        now_ = time;
        std::string session = SignIn("device-a").Session;
        json skins = json::parse(Service().GetTitleData(session, {"StoreSkins"}).Value().at("StoreSkins"))["Skins"];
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
    // The store's day turns ten minutes before midnight: 23:49 still shows Monday's skins, and
    // 23:50 already shows those seen on Tuesday at noon.
    json tuesday = skinsAt(MONDAY + 23 * HOUR + 50 * 60);  // 23:50 UTC: the next store day
    EXPECT_EQ(skinsAt(MONDAY + DAY + 12 * HOUR), tuesday);
    std::set<std::string> days;
    for (int d = 0; d < 10; ++d) days.insert(skinsAt(MONDAY + d * DAY).dump());
    EXPECT_GT(days.size(), 5u);

    config_.Rules.StoreSkinsDaily = false;  // then the stored value is the answer
    Open();
    // Reads the stored list from the same file after ten days of changing offers, so the daily
    // choice was never written over it.
    EXPECT_EQ(skinsAt(MONDAY), json::array({12, 3, 27}));
}

TEST_F(BackendServiceTest, TheStoreSurvivesReopeningAndRefusesANewerSchema) {
    std::string session = Player("device-a", "Alice");
    Give(session, "BC", 500);
    Open();
    EXPECT_EQ(Balance(session, "BC"), 1500);  // sessions are kept in the store too
    service_.reset();
    {
        SqliteDatabase db(folder_.Path() / "backend.db", {});
        db.SetUserVersion(BackendService::SCHEMA_VERSION + 1);
    }
    // A store one version ahead is refused instead of being opened with tables this code doesn't
    // know. service_ stays null afterwards, so nothing in this test may use it from here on.
    EXPECT_THROW(Open(), SqliteError);
}

// The tables as the first release of the service wrote them (schema 1).
const char* FIRST_LAYOUT = R"sql(
CREATE TABLE accounts(
  id INTEGER PRIMARY KEY,
  player_id TEXT NOT NULL UNIQUE,
  display_name TEXT,
  name_key TEXT UNIQUE,
  created INTEGER NOT NULL,
  paid_boxes INTEGER NOT NULL DEFAULT 0 CHECK(paid_boxes >= 0),
  referred_by INTEGER REFERENCES accounts(id),
  referrals_rewarded INTEGER NOT NULL DEFAULT 0,
  quest_day INTEGER);
CREATE TABLE device_logins(device_id TEXT PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id)) WITHOUT ROWID;
CREATE TABLE game_services_logins(provider_id TEXT PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id)) WITHOUT ROWID;
CREATE TABLE balances(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  currency TEXT NOT NULL,
  amount INTEGER NOT NULL CHECK(amount >= 0),
  PRIMARY KEY(account_id, currency)) WITHOUT ROWID;
CREATE TABLE inventory(
  instance_id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  item_id TEXT NOT NULL,
  item_class TEXT NOT NULL,
  catalog_version TEXT NOT NULL,
  unit_price INTEGER NOT NULL,
  unit_currency TEXT NOT NULL,
  acquired INTEGER NOT NULL);
CREATE INDEX inventory_by_account ON inventory(account_id, item_id);
CREATE TABLE user_data(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  key TEXT NOT NULL,
  value TEXT NOT NULL,
  PRIMARY KEY(account_id, key)) WITHOUT ROWID;
CREATE TABLE title_data(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE friends(
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  friend_id INTEGER NOT NULL REFERENCES accounts(id),
  added INTEGER NOT NULL,
  PRIMARY KEY(account_id, friend_id)) WITHOUT ROWID;
CREATE TABLE scores(
  board TEXT NOT NULL,
  period INTEGER NOT NULL,
  account_id INTEGER NOT NULL REFERENCES accounts(id),
  score INTEGER NOT NULL,
  updated INTEGER NOT NULL,
  PRIMARY KEY(board, period, account_id)) WITHOUT ROWID;
CREATE INDEX scores_rank ON scores(board, period, score DESC, updated, account_id);
CREATE TABLE sessions(ticket_hash TEXT PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id), expires INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX sessions_by_expiry ON sessions(expires);
CREATE TABLE used_auth_codes(nonce TEXT PRIMARY KEY, expires INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX used_auth_codes_by_expiry ON used_auth_codes(expires);
)sql";

// Builds a schema 1 store by hand and checks that the upgrade keeps the money, items, data, logins
// and sessions in it, and that the account then works with today's calls.
TEST_F(BackendServiceTest, AStoreOfTheFirstLayoutOpensWithEverythingItHeld) {
    const auto file = folder_.Path() / "first-layout.db";
    // The store keeps the SHA-256 of a session and not the session itself, so the row inserted
    // below holds the hash while the test presents this text.
    const std::string session(64, 'a');
    {
        SqliteDatabase db(file, {});
        db.Exec(FIRST_LAYOUT);
        db.Exec(fmt::format(R"sql(
INSERT INTO accounts(id, player_id, display_name, name_key, created, quest_day) VALUES(1, 'A1B2C3D4E5F60718', 'Veteran', '{}', 5, NULL);
INSERT INTO device_logins VALUES('old-device', 1);
INSERT INTO balances VALUES(1, 'BC', 4321);
INSERT INTO balances VALUES(1, 'PC', 12);
INSERT INTO inventory(instance_id, account_id, item_id, item_class, catalog_version, unit_price, unit_currency, acquired)
  VALUES(7, 1, 'Skin-05', 'Skin', 'Main', 1000, 'BC', 5);
INSERT INTO user_data VALUES(1, 'AllKills', '42');
INSERT INTO sessions VALUES('{}', 1, {});
)sql",
                            DisplayNameRules::Key("Veteran"), BackendCrypto::Sha256Hex(session), now_.load() + DAY));
        // Marks the file as schema 1, from which the service knows which upgrade steps to run. A
        // new SQLite file would say 0.
        db.SetUserVersion(1);
    }
    // Replaces the fixture's service with one on the prepared file. The usual store is a different
    // file, so both being open for a moment does no harm.
    service_ = std::make_unique<BackendService>(BackendService::Options{file, &config_, SECRET, [this] { return now_.load(); }, 5000, {}, {}, 20});
    auto inventory = Service().GetInventory(session);  // the session made before still holds
    ASSERT_TRUE(inventory.Ok()) << inventory.Error().Message;
    ASSERT_EQ(inventory.Value().Items.size(), 1u);
    EXPECT_EQ(inventory.Value().Items[0].ItemId, "Skin-05");
    // The client sees the row's instance_id as text.
    EXPECT_EQ(inventory.Value().Items[0].InventoryId, "7");
    EXPECT_EQ(inventory.Value().Items[0].Catalogue, "Main");
    EXPECT_EQ(inventory.Value().Items[0].Price, 1000);
    EXPECT_EQ(inventory.Value().Balances.at("BC"), 4321);
    EXPECT_EQ(Service().GetPlayerData(session, {"AllKills"}).Value().at("AllKills"), "42");
    SignInResult again = SignIn("old-device", Everything());
    // Sixteen characters, where new accounts get 20: an upgrade must leave existing ids as they
    // are.
    EXPECT_EQ(again.PlayerId, "A1B2C3D4E5F60718");
    EXPECT_FALSE(again.NewAccount);
    EXPECT_EQ(again.Profile.Account->DisplayName, "Veteran");
    EXPECT_EQ(again.Profile.Balances->at("PC"), 12);
    EXPECT_EQ(ErrorOf(Service().SetDisplayName(SignIn("new-device").Session, "VETERAN")), "name-taken");
    EXPECT_TRUE(Service().BuyItem(again.Session, PurchaseRequest{"Skin-04", "", 1000, "BC"}).Ok());
    // Skin 5 comes before skin 4, so the list follows the order of acquiring and not that of the
    // item names.
    EXPECT_EQ(Items(again.Session), (std::vector<std::string>{"Skin-05", "Skin-04"}));
    service_.reset();
    SqliteDatabase db(file, {});
    // Read after the service has closed, to see that the new version was really written to the
    // file and the upgrade won't run a second time.
    EXPECT_EQ(db.UserVersion(), BackendService::SCHEMA_VERSION);
}

// SyncLevel() uses the numbers of SQLite's synchronous setting. That setting belongs to a
// connection and isn't stored in the file, so it has to be applied at each opening.
TEST_F(BackendServiceTest, TheStoreSyncsEveryCommitOnlyWhenAskedTo) {
    EXPECT_EQ(Service().SyncLevel(), 1);  // NORMAL: a process crash loses nothing, a power loss may lose the last commits
    std::string session = SignIn("synced").Session;
    service_.reset();
    BackendService::Options options{folder_.Path() / "backend.db", &config_, SECRET, [this] { return now_.load(); }, 5000, {}, {}, 20};
    options.SyncEveryCommit = true;
    service_ = std::make_unique<BackendService>(options);
    EXPECT_EQ(Service().SyncLevel(), 2);  // FULL
    EXPECT_TRUE(Service().UpdatePlayerData(session, {{"AllKills", "3"}}).Ok());
    EXPECT_EQ(Service().GetPlayerData(session, {"AllKills"}).Value().at("AllKills"), "3");
}

// Two services with their own connections work on one file from two threads. No sign-in may fail,
// a shared device must end up with one account, and no subtraction may be lost.
TEST_F(BackendServiceTest, TwoServicesOnOneFileSignInAtOnce) {
    BackendService other(BackendService::Options{folder_.Path() / "backend.db", nullptr, SECRET, [this] { return now_.load(); }, 5000, {}, {}, 20});
    constexpr int PER_THREAD = 40;
    // One list for each thread, so neither needs a lock. They are read only after both threads
    // have been joined.
    std::vector<std::string> ids[2];
    std::atomic<int> failures{0};
    auto work = [&](BackendService* service, int which) {
        for (int i = 0; i < PER_THREAD; ++i) {
            // Every third device is shared by both threads, so both may try to create it at once.
            std::string device = (i % 3 == 0) ? "shared-" + std::to_string(i) : "own-" + std::to_string(which) + "-" + std::to_string(i);
            auto result = service->SignInWithDevice(DeviceSignIn{"zonefall", device, "", true, {true, true, true, true, false}});
            if (!result.Ok()) {
                ++failures;
                continue;
            }
            ids[which].push_back(device + "=" + result.Value().PlayerId);
            if (!service->SubtractCurrency(result.Value().Session, "BC", 1).Ok()) ++failures;
        }
    };
    std::thread a(work, service_.get(), 0);
    std::thread b(work, &other, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // Keeps the first account id seen for a device. When the other thread reports the same device,
    // the ids must agree.
    std::map<std::string, std::string> byDevice;
    for (auto& list : ids)
        for (const auto& entry : list) {
            auto eq = entry.find('=');
            auto [it, inserted] = byDevice.emplace(entry.substr(0, eq), entry.substr(eq + 1));
            if (!inserted) {
                EXPECT_EQ(it->second, entry.substr(eq + 1)) << "one device, two accounts";
            }
        }
    std::string session = SignIn("shared-0").Session;
    // Device 0 is shared, and each thread took 1 from it: 1000 - 2 = 998. A result of 999 would
    // mean two accounts or a lost update.
    EXPECT_EQ(Balance(session, "BC"), 998);
}

TEST_F(BackendServiceTest, ALockedStoreIsWaitedForAndAnsweredAsUnavailableWhenItStaysLocked) {
    std::string session = SignIn("device-a").Session;
    // A service that gives up waiting for the lock at once, so only its own retries carry it through.
    BackendService impatient(BackendService::Options{folder_.Path() / "backend.db", &config_, SECRET, [this] { return now_.load(); }, 1, {}, {}, 20});
    auto holdLock = [&](int milliseconds) {
        auto other = std::make_shared<SqliteDatabase>(folder_.Path() / "backend.db", SqliteDatabase::Options{});
        // Takes the write lock here, before the thread starts, so it is certainly held when the
        // caller goes on. The thread only waits and releases it, and the shared pointer keeps the
        // connection alive until then.
        other->Exec("BEGIN IMMEDIATE");
        return std::thread([other, milliseconds] {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            other->Exec("COMMIT");
        });
    };
    // Held for 20 ms, short enough for the service's retries to outlast it, so the caller sees a
    // plain success.
    std::thread brief = holdLock(20);
    auto added = impatient.SubtractCurrency(session, "BC", 5);
    brief.join();
    EXPECT_TRUE(added.Ok()) << (added.Ok() ? "" : added.Error().Message);

    // Held for 2.5 seconds, longer than the service keeps trying, so the call ends with an answer
    // of its own instead of blocking until the lock is free.
    std::thread stuck = holdLock(2500);
    auto refused = impatient.SubtractCurrency(session, "BC", 5);
    // Joined before the checks: the balance is then read with the lock released, and a thread that
    // is still joinable when destroyed would end the program.
    stuck.join();
    EXPECT_EQ(ErrorOf(refused), "busy");
    EXPECT_EQ(Balance(session, "BC"), 995);  // the refused change left nothing behind
}

}  // namespace
