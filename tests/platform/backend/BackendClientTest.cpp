/*
 * Checks the backend client against a real service: signing in, buying, leaderboards, refusals,
 * and the frame in which answers arrive. The suite runs the same tests once per transport, with a
 * fresh service for each test, and its Ask helper turns the callback calls into plain results by
 * stepping frames. The tests after the suite work without that helper: they look at exact frame
 * numbers, at the default embedded service, and at two clients on one shared service.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendService.h"
#include "platform/engine/Runtime.h"
#include "BackendSuiteTransport.h"
#include "support/ClientCluster.h"
#include "support/TestClient.h"

namespace {

using json = nlohmann::json;

// Gives no code for a success, so comparing with an expected code simply fails instead of reading
// an error that is not there.
template <class T>
std::optional<BackendErrorCode> CodeOf(const BackendResult<T>& result) {
    if (result.Ok()) return std::nullopt;
    return result.Error().Code;
}

ProfileParts Everything() { return ProfileParts{true, true, true, true, false}; }

// The same calls and answers against the embedded service and over HTTP.
class BackendClientSuite : public ::testing::TestWithParam<BackendSuiteMode> {
protected:
    // The order matters: the transport needs the service, and the client gets its transport last,
    // before a test makes its first call.
    void SetUp() override {
        service_ = std::make_shared<BackendService>(
            BackendService::Options{folder_.Path() / "backend.db", nullptr, "secret", {}, 5000, {}, {}, 20});
        link_ = std::make_unique<BackendSuiteTransport>(GetParam(), service_);
        link_->Attach(BackendClient::Current());
    }

    void TearDown() override { BackendClient::Current().UseTransport(nullptr); }  // hang up before the server stops

    BackendClient& Client() { return BackendClient::Current(); }

    // Asks between frames and steps frames until the answer arrives; it must not arrive before the first frame.
    template <class T, class F>
    BackendResult<T> Ask(F&& call) {
        // Success and refusal both fill this one value, so the loop below has a single thing to
        // wait for.
        std::optional<BackendResult<T>> answer;
        call([&](const T& value) { answer = value; }, [&](const BackendError& error) { answer = error; });
        EXPECT_FALSE(answer.has_value()) << "answered before the next frame";
        // Over HTTP the answer needs real time, while a frame takes almost none, so the loop
        // sleeps a millisecond between frames. The limit of 5000 frames gives the server at least
        // five seconds.
        for (int i = 0; i < 5000 && !answer; ++i) {
            client_.Step();
            if (!answer && GetParam() == BackendSuiteMode::Http) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // No answer at all becomes an ordinary error, so the calling test fails its check instead
        // of hanging.
        if (!answer) return BackendError{BackendErrorCode::Unreachable, "no answer", ""};
        return *answer;
    }

    BackendResult<SignInResult> SignIn(const std::string& device) {
        // The result type has to be written out, because it cannot be deduced from the generic
        // lambda.
        return Ask<SignInResult>([&](auto ok, auto fail) {
            Client().SignInWithDevice(DeviceSignIn{Client().TitleId, device, "model", true, Everything()}, ok, fail);
        });
    }

    // Members are destroyed in reverse order: the link goes before the service, the service
    // pointer before the folder with its database, and the client last.
    TestClient client_;
    TempFolder folder_{"zonefall-backend-suite"};
    std::shared_ptr<BackendService> service_;
    std::unique_ptr<BackendSuiteTransport> link_;
};

TEST_P(BackendClientSuite, ADeviceSignsInAndLoadsItsProfile) {
    auto login = SignIn("device-1");
    ASSERT_TRUE(login.Ok()) << login.Error().Message;
    EXPECT_TRUE(Client().IsSignedIn());
    EXPECT_EQ(Client().PlayerId(), login.Value().PlayerId);
    const Profile& info = login.Value().Profile;
    // Parts of a profile can be absent, so they are required here before being dereferenced below.
    ASSERT_TRUE(info.Balances && info.Inventory && info.PlayerData && info.Account);
    EXPECT_EQ(info.Balances->at("BC"), 1000);
    // DailyQuests is a string that itself holds JSON and needs a second parse.
    EXPECT_EQ(json::parse(info.PlayerData->at("DailyQuests"))["Quests"].size(), 3u);

    auto renamed = Ask<std::string>([&](auto ok, auto fail) { Client().SetDisplayName("Skywalker", ok, fail); });
    ASSERT_TRUE(renamed.Ok());
    EXPECT_EQ(renamed.Value(), "Skywalker");
    // The item costs the whole starting balance of 1000, which is why the profile read afterwards
    // shows 0 and one item.
    auto bought = Ask<std::vector<InventoryItem>>(
        [&](auto ok, auto fail) { Client().BuyItem(PurchaseRequest{"Skin-20", "", 1000, "BC"}, ok, fail); });
    ASSERT_TRUE(bought.Ok());
    EXPECT_EQ(bought.Value().at(0).ItemId, "Skin-20");
    EXPECT_EQ(bought.Value().at(0).ItemClass, "Skin");

    auto profile = Ask<Profile>([&](auto ok, auto fail) { Client().GetProfile(Everything(), ok, fail); });
    ASSERT_TRUE(profile.Ok());
    EXPECT_EQ(profile.Value().Account->DisplayName, "Skywalker");
    EXPECT_EQ(profile.Value().Balances->at("BC"), 0);
    ASSERT_EQ(profile.Value().Inventory->size(), 1u);

    // The key list is empty, and the answer still holds the value read below.
    auto title = Ask<std::map<std::string, std::string>>([&](auto ok, auto fail) { Client().GetTitleData({}, ok, fail); });
    ASSERT_TRUE(title.Ok());
    EXPECT_EQ(title.Value().at("PvpBRoyalTeamBots"), "6");
}

TEST_P(BackendClientSuite, RefusalsArriveAsErrorsWithTheirCodeAndMessage) {
    ASSERT_TRUE(SignIn("device-1").Ok());
    // The request names a price of 1 for an item that costs 1000, and the service refuses instead
    // of charging either amount.
    auto price = Ask<std::vector<InventoryItem>>(
        [&](auto ok, auto fail) { Client().BuyItem(PurchaseRequest{"Skin-20", "", 1, "BC"}, ok, fail); });
    ASSERT_FALSE(price.Ok());
    EXPECT_EQ(price.Error().Code, BackendErrorCode::PriceMismatch);
    EXPECT_FALSE(price.Error().Message.empty());
    EXPECT_FALSE(price.Error().Details.empty());

    auto unknown = Ask<json>([&](auto ok, auto fail) { Client().CallFunction("NoSuchFunction", json::object(), ok, fail); });
    EXPECT_EQ(CodeOf(unknown), BackendErrorCode::NoSuchFunction);
    auto name = Ask<std::string>([&](auto ok, auto fail) { Client().SetDisplayName("a:b:c", ok, fail); });
    EXPECT_EQ(CodeOf(name), BackendErrorCode::NameNotAllowed);
    // Texts that need escaping in a path or a query reach the service as they were.
    auto board = Ask<std::vector<LeaderboardEntry>>(
        [&](auto ok, auto fail) { Client().GetLeaderboard("Day/Leader Board?x=1&y", 0, 10, ok, fail); });
    EXPECT_EQ(CodeOf(board), BackendErrorCode::NoSuchLeaderboard);
    // The details repeat the requested name, which shows that the slash, the question mark and the
    // ampersand came through unchanged.
    EXPECT_EQ(board.Error().Details, "Day/Leader Board?x=1&y");
    auto nobody = Ask<AccountInfo>([&](auto ok, auto fail) { Client().FindAccount("Ёжик & co=1", ok, fail); });
    EXPECT_EQ(CodeOf(nobody), BackendErrorCode::NoSuchAccount);

    // This refusal comes as a successful call whose body holds a code, so callers of such
    // functions have to look at the body as well as at Ok.
    auto code = Ask<json>([&](auto ok, auto fail) {
        Client().CallFunction("EnterReferalCode", {{"referalPlayerName", "Nobody"}}, ok, fail);
    });
    ASSERT_TRUE(code.Ok());
    EXPECT_EQ(code.Value().dump(), R"({"Code":"CODE2"})");

    Client().ForgetCredentials();
    EXPECT_FALSE(Client().IsSignedIn());
    // Even without credentials the refusal arrives in a later frame, since Ask checks that no
    // callback runs during the call itself.
    auto after = Ask<InventoryContents>([&](auto ok, auto fail) { Client().GetInventory(ok, fail); });
    EXPECT_EQ(CodeOf(after), BackendErrorCode::NotSignedIn);
}

TEST_P(BackendClientSuite, StatisticsFeedTheLeaderboards) {
    ASSERT_TRUE(SignIn("device-1").Ok());
    // The name is set first because the leaderboard entry is checked by its display name.
    ASSERT_TRUE(Ask<std::string>([&](auto ok, auto fail) { Client().SetDisplayName("Leader", ok, fail); }).Ok());
    auto update = Ask<BackendEmpty>([&](auto ok, auto fail) {
        Client().UpdateStatistics({{"DayLeaderBoard", 30}, {"WeekLeaderBoard", 30}}, ok, fail);
    });
    ASSERT_TRUE(update.Ok());
    auto board = Ask<std::vector<LeaderboardEntry>>(
        [&](auto ok, auto fail) { Client().GetLeaderboard("WeekLeaderBoard", 0, 10, ok, fail); });
    ASSERT_TRUE(board.Ok());
    ASSERT_EQ(board.Value().size(), 1u);
    EXPECT_EQ(board.Value()[0].DisplayName, "Leader");
    EXPECT_EQ(board.Value()[0].Score, 30);
    auto stats = Ask<std::vector<Statistic>>([&](auto ok, auto fail) { Client().GetStatistics(ok, fail); });
    ASSERT_TRUE(stats.Ok());
    // One update with two statistics creates two separate entries.
    EXPECT_EQ(stats.Value().size(), 2u);
    auto data = Ask<BackendEmpty>([&](auto ok, auto fail) { Client().UpdatePlayerData({{"AllKills", "3"}}, ok, fail); });
    ASSERT_TRUE(data.Ok());
    auto read = Ask<std::map<std::string, std::string>>([&](auto ok, auto fail) { Client().GetPlayerData({"AllKills"}, ok, fail); });
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.Value().at("AllKills"), "3");
}

// Names each run after its transport, so a failure shows which one broke. The names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Transports, BackendClientSuite, ::testing::ValuesIn(BackendSuiteModes()),
                         [](const auto& info) { return std::string(BackendSuiteModeName(info.param)); });

TEST(BackendClient, AnAnswerAskedForInsideAFrameArrivesInTheNextFrame) {
    TestClient client;
    TempFolder folder("zonefall-backend-frames");
    BackendClient::Current().UseEmbeddedFile(folder.Path() / "b.db");
    // Expected are 0, 1 and 104. The sign-in asked before the first frame is answered in frame 0,
    // the inventory asked from that answer in frame 1, and the title data asked in frame 3 in
    // frame 4, with 100 added to tell it apart.
    std::vector<int64_t> answered;
    int64_t askedIn = -1;
    // A second call made from the first answer's callback waits for the frame after.
    BackendClient::Current().SignInWithDevice(
        DeviceSignIn{BackendClient::Current().TitleId, "dev", "", true, {}},
        [&](const SignInResult&) {
            answered.push_back(Runtime::Current().FrameCount());
            BackendClient::Current().GetInventory([&](const InventoryContents&) { answered.push_back(Runtime::Current().FrameCount()); },
                                                      {});
        },
        {});
    // Asks from inside a running frame. The askedIn check keeps it to one call, and the handle is
    // held so that the system stays registered.
    auto sub = Runtime::Current().AddSystem(FramePhase::FrameStart, [&] {
        if (Runtime::Current().FrameCount() == 3 && askedIn < 0) {
            askedIn = 3;
            BackendClient::Current().GetTitleData({}, [&](const auto&) { answered.push_back(100 + Runtime::Current().FrameCount()); }, {});
        }
    });
    client.Step(6);
    EXPECT_EQ(answered, (std::vector<int64_t>{0, 1, 104}));
}

// No transport or service is chosen here, so the first call has to set up the embedded one, with
// its database file in the client's data folder.
TEST(BackendClient, TheDefaultServiceLivesInTheClientsDataFolder) {
    TestClient client;
    std::optional<std::string> id;
    BackendClient::Current().SignInWithDevice(DeviceSignIn{BackendClient::Current().TitleId, "dev", "", true, {}},
                                              [&](const SignInResult& r) { id = r.PlayerId; }, {});
    client.Step();
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::filesystem::exists(client.DataDir() / "backend.db"));
    EXPECT_NE(BackendClient::Current().EmbeddedService(), nullptr);
}

TEST(BackendClient, TwoClientsShareOneServiceAndBefriendEachOther) {
    ClientCluster cluster(2);
    TempFolder folder("zonefall-backend-shared");
    auto service = std::make_shared<BackendService>(BackendService::Options{folder.Path() / "shared.db", nullptr, "s", {}, 5000, {}, {}, 20});
    std::vector<std::string> ids(2);
    const char* names[] = {"First", "Second"};
    for (int i = 0; i < 2; ++i)
        cluster.With(i, [&, i] {
            BackendClient::Current().UseService(service);
            // The answer comes while the cluster runs, after this loop has ended, so the callback
            // copies i; ids and names outlive it and can be captured by reference.
            BackendClient::Current().SignInWithDevice(
                DeviceSignIn{BackendClient::Current().TitleId, "device-" + std::to_string(i), "", true, {}},
                [&, i](const SignInResult& r) {
                    ids[i] = r.PlayerId;
                    // The rename is made from the sign-in's answer, when the client is signed in
                    // and may change its account.
                    BackendClient::Current().SetDisplayName(names[i], {}, {});
                },
                {});
        });
    // Long enough for both sign-ins and the renames that follow them, which must be done before a
    // friend is looked up by name.
    cluster.Run(0.1);
    std::vector<Friend> friends;
    cluster.With(0, [&] {
        // The name is found although its case differs from "Second". The list is requested only in
        // the answer to AddFriend, so it is read after the friendship exists.
        BackendClient::Current().AddFriend("second", [&](const BackendEmpty&) {
            BackendClient::Current().GetFriends([&](const std::vector<Friend>& list) { friends = list; }, {});
        }, {});
    });
    cluster.Run(0.1);
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0].PlayerId, ids[1]);
    EXPECT_EQ(friends[0].DisplayName, "Second");
}

}  // namespace
