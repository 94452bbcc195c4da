#include <gtest/gtest.h>

#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendDispatcher.h"
#include "platform/backend/BackendService.h"
#include "support/TestClient.h"

namespace {

using json = nlohmann::json;

TEST(BackendDispatcher, MalformedRequestsAreRefusedBeforeTheServiceSeesThem) {
    TempFolder folder("zonefall-dispatch");
    BackendService service(BackendService::Options{folder.Path() / "b.db", nullptr, "s", {}, 5000});
    json login = BackendDispatcher::Handle(service, "LoginWithDeviceId", "",
                                           {{"TitleId", "zonefall"}, {"AndroidDeviceId", "dev"}, {"CreateAccount", true}});
    ASSERT_EQ(login["code"], 200) << login.dump();
    std::string ticket = login["data"]["SessionTicket"];

    struct Case {
        const char* Operation;
        json Body;
        const char* Error;
    };
    const Case cases[] = {
        {"LoginWithDeviceId", {{"TitleId", "zonefall"}}, BackendErrors::INVALID_ARGUMENTS},
        {"LoginWithDeviceId", {{"TitleId", 5}, {"AndroidDeviceId", "d"}}, BackendErrors::INVALID_ARGUMENTS},
        {"AddUserVirtualCurrency", {{"VirtualCurrency", "BC"}, {"Amount", "100"}}, BackendErrors::INVALID_ARGUMENTS},
        {"AddUserVirtualCurrency", {{"VirtualCurrency", "BC"}, {"Amount", 1e12}}, BackendErrors::INVALID_ARGUMENTS},
        {"AddUserVirtualCurrency", {{"VirtualCurrency", "BC"}, {"Amount", 5000000000LL}}, BackendErrors::INVALID_ARGUMENTS},
        {"AddUserVirtualCurrency", {{"VirtualCurrency", "BC"}, {"Amount", 2.5}}, BackendErrors::INVALID_ARGUMENTS},
        {"PurchaseItem", {{"ItemId", "Skin-00"}, {"Price", 1000}}, BackendErrors::INVALID_ARGUMENTS},
        {"UpdateUserData", {{"Data", {{"AllKills", 3}}}}, BackendErrors::INVALID_ARGUMENTS},
        {"UpdateUserData", {{"Data", "AllKills"}}, BackendErrors::INVALID_ARGUMENTS},
        {"GetTitleData", {{"Keys", {1, 2}}}, BackendErrors::INVALID_ARGUMENTS},
        {"GetLeaderboard", {{"StatisticName", "DayLeaderBoard"}}, BackendErrors::INVALID_ARGUMENTS},
        {"UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "DayLeaderBoard"}}}}}, BackendErrors::INVALID_ARGUMENTS},
        {"ExecuteFunction", {{"FunctionParameter", json::object()}}, BackendErrors::INVALID_ARGUMENTS},
        {"UpdateUserTitleDisplayName", {{"DisplayName", std::string(5000, 'a')}}, BackendErrors::INVALID_ARGUMENTS},
        {"DropAllTables", json::object(), BackendErrors::UNKNOWN_OPERATION},
    };
    for (const auto& c : cases) {
        json answer = BackendDispatcher::Handle(service, c.Operation, ticket, c.Body);
        EXPECT_EQ(answer["code"], 400) << c.Operation << " " << c.Body.dump();
        EXPECT_EQ(answer["error"], c.Error) << c.Operation << " " << c.Body.dump();
    }
    EXPECT_EQ(BackendDispatcher::Handle(service, "GetUserInventory", ticket, json::array())["error"], BackendErrors::INVALID_ARGUMENTS);
    json balance = BackendDispatcher::Handle(service, "GetUserInventory", ticket, json::object());
    EXPECT_EQ(balance["data"]["VirtualCurrency"]["BC"], 1000);  // nothing above got through
}

TEST(BackendCodec, AnswersThatDoNotReadAreErrorsNotGuesses) {
    struct Case {
        json Envelope;
        const char* Error;
    };
    const Case cases[] = {
        {json::array(), BackendErrors::INVALID_RESPONSE},
        {{{"code", 200}}, BackendErrors::INVALID_RESPONSE},
        {{{"code", "200"}, {"data", json::object()}}, BackendErrors::INVALID_RESPONSE},
        {{{"code", 400}}, BackendErrors::INVALID_RESPONSE},
        {{{"code", 400}, {"error", "InsufficientFunds"}}, "InsufficientFunds"},
    };
    for (const auto& c : cases) {
        auto opened = BackendCodec::Open(c.Envelope);
        ASSERT_FALSE(opened.Ok()) << c.Envelope.dump();
        EXPECT_EQ(opened.Error().Error, c.Error);
    }
    EXPECT_THROW(BackendCodec::Decode<LoginResult>(json{{"PlayerId", "A"}}), BackendCodecError);
    EXPECT_THROW(BackendCodec::Decode<CombinedInfo>(json{{"UserInventory", {{{"ItemId", 3}}}}}), BackendCodecError);
    EXPECT_THROW(BackendCodec::Decode<CombinedInfo>(json{{"UserVirtualCurrency", {{"BC", "lots"}}}}), BackendCodecError);
    CombinedInfo info;
    info.Inventory = std::vector<ItemInstance>{{"Skin-05", "Skin", "7", "Main", 1000, "BC"}};
    info.UserData = std::map<std::string, std::string>{{"AllKills", "4"}};
    CombinedInfo back = BackendCodec::Decode<CombinedInfo>(BackendCodec::Encode(info));
    ASSERT_TRUE(back.Inventory && back.UserData);
    EXPECT_EQ(back.Inventory->at(0).ItemId, "Skin-05");
    EXPECT_EQ(back.UserData->at("AllKills"), "4");
    EXPECT_FALSE(back.Profile || back.VirtualCurrency);
}

}  // namespace
