/*
 * Drives the backend without a network: requests are built as plain structs, passed to the
 * dispatcher with a service on a temporary database, and judged by status and error name. A real
 * sign-in comes first, because most refusals can only be reached with a valid session. The codec
 * tests then take the client's side, turning answers back into values or errors, and check that
 * error names, statuses and path escaping agree in both directions.
 */
#include <gtest/gtest.h>

#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendDispatcher.h"
#include "platform/backend/BackendService.h"
#include "support/TestClient.h"

namespace {

using json = nlohmann::json;

// Builds a request with the last field left empty. A null body stands for a call without one, and
// the query stays a list of pairs so that a name can appear twice.
BackendRequest Request(std::string method, std::string path, std::string session, json body = nullptr,
                       std::vector<std::pair<std::string, std::string>> query = {}) {
    return BackendRequest{std::move(method), std::move(path), std::move(query), std::move(session), std::move(body), {}};
}

TEST(BackendDispatcher, MalformedRequestsAreRefusedBeforeTheServiceSeesThem) {
    TempFolder folder("zonefall-dispatch");
    // The database lies in the temporary folder, so each run starts with no accounts and the
    // sign-in below has to create one.
    BackendService service(BackendService::Options{folder.Path() / "b.db", nullptr, "s", {}, 5000, {}, {}, 20});
    BackendAnswer signIn = BackendDispatcher::Handle(
        service, Request("POST", "/v1/sign-in/device", "", {{"titleId", "zonefall"}, {"deviceId", "dev"}, {"createAccount", true}}));
    // Stops the test here if the sign-in fails, since the cases below would otherwise get 401 in
    // place of the errors they look for.
    ASSERT_EQ(signIn.Status, 200) << signIn.Body.dump();
    std::string session = signIn.Body["session"];

    struct Case {
        BackendRequest Request;
        int Status;
        BackendErrorCode Code;
    };
    using Q = std::vector<std::pair<std::string, std::string>>;
    // The expected codes also fix the order of the checks. An unknown path gives 404 even with a
    // valid session, a known path with the wrong method gives 405, and a missing or forged session
    // gives 401 before the body is looked at, as the case with a text amount shows. Among the
    // amounts, 5000000000 is a whole number but above the 32-bit maximum of 2147483647, while 2.5
    // is in range but not whole.
    const Case cases[] = {
        {Request("POST", "/v1/sign-in/device", "", {{"titleId", "zonefall"}}), 400, BackendErrorCode::MalformedRequest},
        {Request("POST", "/v1/sign-in/device", "", {{"titleId", 5}, {"deviceId", "d"}}), 400, BackendErrorCode::MalformedRequest},
        {Request("POST", "/v1/sign-in/device", "", {{"titleId", "zonefall"}, {"deviceId", "d"}, {"include", {"everything"}}}), 400,
         BackendErrorCode::MalformedRequest},
        {Request("POST", "/v1/balances/BC/subtract", session, {{"amount", "100"}}), 400, BackendErrorCode::MalformedRequest},
        {Request("POST", "/v1/balances/BC/subtract", session, {{"amount", 1e12}}), 400, BackendErrorCode::MalformedRequest},
        {Request("POST", "/v1/balances/BC/subtract", session, {{"amount", 5000000000LL}}), 400, BackendErrorCode::MalformedRequest},
        {Request("POST", "/v1/balances/BC/subtract", session, {{"amount", 2.5}}), 400, BackendErrorCode::MalformedRequest},
        {Request("POST", "/v1/store/purchases", session, {{"itemId", "Skin-00"}, {"price", 1000}}), 400, BackendErrorCode::MalformedRequest},
        {Request("PATCH", "/v1/player-data", session, {{"values", {{"AllKills", 3}}}}), 400, BackendErrorCode::MalformedRequest},
        {Request("PATCH", "/v1/player-data", session, {{"values", "AllKills"}}), 400, BackendErrorCode::MalformedRequest},
        {Request("GET", "/v1/profile", session, nullptr, Q{{"include", "balances,secrets"}}), 400, BackendErrorCode::MalformedRequest},
        {Request("GET", "/v1/profile", session, nullptr, Q{{"include", "balances"}, {"include", "inventory"}}), 400,
         BackendErrorCode::MalformedRequest},
        {Request("GET", "/v1/leaderboards/DayLeaderBoard", session, nullptr, Q{{"count", "ten"}}), 400, BackendErrorCode::MalformedRequest},
        {Request("GET", "/v1/leaderboards/DayLeaderBoard", session, nullptr, Q{{"start", "-1"}}), 400, BackendErrorCode::MalformedRequest},
        {Request("GET", "/v1/leaderboards/DayLeaderBoard", session, nullptr, Q{{"start", "99999999999"}}), 400,
         BackendErrorCode::MalformedRequest},
        {Request("GET", "/v1/accounts", session), 400, BackendErrorCode::MalformedRequest},
        {Request("POST", "/v1/statistics", session, {{"statistics", {{{"name", "DayLeaderBoard"}}}}}), 400,
         BackendErrorCode::MalformedRequest},
        {Request("POST", "/v1/functions/UpdateDailyQuests", session, json::array({1, 2})), 400, BackendErrorCode::MalformedRequest},
        {Request("PUT", "/v1/profile/display-name", session, {{"displayName", std::string(5000, 'a')}}), 400,
         BackendErrorCode::MalformedRequest},
        {Request("GET", "/v1/friends/%ZZ", session), 404, BackendErrorCode::NoSuchRoute},
        {Request("POST", "/v1/admin/drop-all-tables", session, json::object()), 404, BackendErrorCode::NoSuchRoute},
        // A client never adds currency by its own word.
        {Request("POST", "/v1/balances/BC/add", session, {{"amount", 100000}}), 404, BackendErrorCode::NoSuchRoute},
        {Request("GET", "/v2/profile", session), 404, BackendErrorCode::NoSuchRoute},
        {Request("GET", "v1/profile", session), 404, BackendErrorCode::NoSuchRoute},
        {Request("DELETE", "/v1/profile", session), 405, BackendErrorCode::MethodNotAllowed},
        {Request("GET", "/v1/inventory", ""), 401, BackendErrorCode::NotSignedIn},
        {Request("POST", "/v1/balances/BC/subtract", "", {{"amount", "not even checked"}}), 401, BackendErrorCode::NotSignedIn},
        {Request("POST", "/v1/balances/BC/subtract", "forged", {{"amount", 5}}), 401, BackendErrorCode::NotSignedIn},
    };
    for (const auto& c : cases) {
        BackendAnswer answer = BackendDispatcher::Handle(service, c.Request);
        std::string what = c.Request.Method + " " + c.Request.Path + " " + c.Request.Body.dump();
        EXPECT_EQ(answer.Status, c.Status) << what;
        // The default of an empty string makes an answer without an error field fail the
        // comparison with its name instead of throwing.
        EXPECT_EQ(answer.Body.value("error", ""), BackendErrorName(c.Code)) << what;
        EXPECT_TRUE(answer.Body.contains("message")) << what;
    }
    BackendAnswer inventory = BackendDispatcher::Handle(service, Request("GET", "/v1/inventory", session));
    // A new account starts with 1000 BC, so an unchanged balance shows that none of the subtract
    // or add requests above took effect.
    EXPECT_EQ(inventory.Body["balances"]["BC"], 1000);  // nothing above got through
    BackendAnswer signOut = BackendDispatcher::Handle(service, Request("POST", "/v1/sign-out", session));
    EXPECT_EQ(signOut.Status, 204);
    EXPECT_TRUE(signOut.Body.is_null());
}

TEST(BackendCodec, AnswersThatDoNotReadAreErrorsNotGuesses) {
    struct Case {
        BackendAnswer Answer;
        BackendErrorCode Code;
    };
    // A success needs an object as its body, and a failure needs an error name that is known and
    // is text. Whatever falls short becomes UnreadableAnswer; only the last two cases keep the
    // kind the server named. The message is optional, as the not-enough-currency case has none.
    const Case cases[] = {
        {{200, json::array()}, BackendErrorCode::UnreadableAnswer},
        {{200, nullptr}, BackendErrorCode::UnreadableAnswer},
        {{400, json::object()}, BackendErrorCode::UnreadableAnswer},
        {{409, {{"error", "no-such-kind"}}}, BackendErrorCode::UnreadableAnswer},
        {{409, {{"error", 409}}}, BackendErrorCode::UnreadableAnswer},
        {{409, {{"error", "not-enough-currency"}}}, BackendErrorCode::NotEnoughCurrency},
        {{401, {{"error", "not-signed-in"}, {"message", "Not signed in"}}}, BackendErrorCode::NotSignedIn},
    };
    for (const auto& c : cases) {
        auto opened = BackendCodec::Open(c.Answer);
        ASSERT_FALSE(opened.Ok()) << c.Answer.Body.dump();
        EXPECT_EQ(opened.Error().Code, c.Code) << c.Answer.Body.dump();
    }
    // Status 204 is the exception to the rule above: null is its proper body, while the same null
    // with 200 is an error.
    EXPECT_TRUE(BackendCodec::Open(BackendAnswer{204, nullptr}).Ok());
    // Decoding is strict about missing fields and wrong types, also deep inside a section: a
    // number as itemId or the text "lots" as a balance throws instead of turning into a default.
    EXPECT_THROW(BackendCodec::Decode<SignInResult>(json{{"playerId", "A"}}), BackendCodecError);
    EXPECT_THROW(BackendCodec::Decode<Profile>(json{{"inventory", {{{"itemId", 3}}}}}), BackendCodecError);
    EXPECT_THROW(BackendCodec::Decode<Profile>(json{{"balances", {{"BC", "lots"}}}}), BackendCodecError);
    EXPECT_THROW(BackendCodec::Decode<Profile>(json{{"playerData", {{"AllKills", {{"value", "4"}}}}}}), BackendCodecError);
    // Only two sections are filled in. The round trip must bring both back and leave the others
    // unset, so that a section nobody asked for can be told from an empty one.
    Profile profile;
    profile.Inventory = std::vector<InventoryItem>{{"Skin-05", "Skin", "7", "Main", 1000, "BC"}};
    profile.PlayerData = std::map<std::string, std::string>{{"AllKills", "4"}};
    Profile back = BackendCodec::Decode<Profile>(BackendCodec::Encode(profile));
    ASSERT_TRUE(back.Inventory && back.PlayerData);
    EXPECT_EQ(back.Inventory->at(0).ItemId, "Skin-05");
    EXPECT_EQ(back.Inventory->at(0).Price, 1000);
    EXPECT_EQ(back.PlayerData->at("AllKills"), "4");
    EXPECT_FALSE(back.Account || back.Balances);
}

TEST(BackendCodec, EveryErrorKindHasOneNameAndAStatus) {
    // Walks the numeric values from 0 up to UnreadableAnswer, so that code has to stay the last in
    // the enumeration; one declared after it would not be visited. Mapping each name back to its
    // code also proves that no two codes share a name.
    for (int i = 0; i <= static_cast<int>(BackendErrorCode::UnreadableAnswer); ++i) {
        auto code = static_cast<BackendErrorCode>(i);
        EXPECT_EQ(BackendCodec::ErrorCodeNamed(BackendErrorName(code)), code) << BackendErrorName(code);
        int status = BackendCodec::Status(code);
        EXPECT_TRUE(status >= 400 && status < 600) << BackendErrorName(code);
    }
    // Covers the characters with a meaning in a URL, text outside ASCII, characters that need no
    // escape, and the empty string.
    for (const char* text : {"Day LeaderBoard/1?&=%+", "Ёжик", "plain-name_1.~", ""})
        EXPECT_EQ(BackendCodec::Unescape(BackendCodec::Escape(text)), std::string(text)) << text;
    // A percent sign must be followed by two hex digits. In "%%41" the first one is followed by
    // "%4", so the whole text is refused although "%41" alone would be valid.
    for (const char* broken : {"a%2", "a%zz", "%", "%%41"}) EXPECT_EQ(BackendCodec::Unescape(broken), std::nullopt) << broken;
    // A space becomes %20 and not a plus sign, and an escaped slash keeps a name with a slash
    // inside one path segment.
    EXPECT_EQ(BackendCodec::Escape("a b/c"), "a%20b%2Fc");
}

}  // namespace
