/*
 * Checks how configured title data is parsed, range-checked, fetched and used to demand an update.
 * The number tests call the parser directly, while the fixture tests feed texts to
 * TitleDataManager or let it fetch them from an embedded backend service, then read the static
 * values. Those values belong to the current client and outlive a single manager, so the order of
 * steps inside a test matters. The last test joins TitleDataManager to UpdateManager through the
 * success event.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "AccountTestSupport.h"
#include "account/TitleDataManager.h"
#include "account/TitleDataNumber.h"
#include "account/UpdateManager.h"
#include "account/UserManager.h"
#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendService.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/services/OperatingSystem.h"
#include "support/TestClient.h"

namespace {

using json = nlohmann::json;

TEST(TitleDataNumber, EveryNumberStyleReadsTheSameOnAnyLocale) {
    struct Case {
        const char* Text;
        std::optional<double> Value;
        std::optional<int> Whole;
    };
    // A comma groups digits and is no decimal sign: "0,35" reads as 35, while "1,,0" and ",5" are
    // refused. Parentheses or a trailing minus make a number negative. Whole is empty where the
    // text is a number but not an int: "0.35" has a fraction, and 3000000000 is above the int
    // maximum of 2147483647.
    const Case cases[] = {
        {"10", 10, 10},          {"  12 \t", 12, 12},      {"+7", 7, 7},          {"-7", -7, -7},        {"7-", -7, -7},
        {"(5)", -5, -5},         {"1,000", 1000, 1000},    {"1,000,000.5", 1000000.5, std::nullopt},
        {"0.35", 0.35, std::nullopt},  {".5", 0.5, std::nullopt}, {"12.0", 12, 12}, {"1e2", 100, 100}, {"1.5E-1", 0.15, std::nullopt},
        {"$5", 5, 5},            {"5 \xE2\x82\xAC", 5, 5}, {"-$3", -3, -3},
        {"", std::nullopt, std::nullopt},      {"abc", std::nullopt, std::nullopt},   {"1,,0", std::nullopt, std::nullopt},
        {",5", std::nullopt, std::nullopt},    {"1.2.3", std::nullopt, std::nullopt}, {"0,35", 35, 35},
        {"1e", std::nullopt, std::nullopt},    {"--1", std::nullopt, std::nullopt},   {"1e999", std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt},   {"3000000000", 3e9, std::nullopt},
    };
    for (int round = 0; round < 2; ++round) {
        // The second round runs under a locale whose decimal separator is ",", when the machine has one.
        if (round == 1 && !std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "ru_RU.UTF-8")) break;
        for (const auto& c : cases) {
            auto value = TitleDataNumber::Parse(c.Text);
            // Fatal, because the comparison below dereferences both optionals.
            ASSERT_EQ(value.has_value(), c.Value.has_value()) << c.Text;
            if (value) {
                EXPECT_NEAR(*value, *c.Value, 1e-9) << c.Text;
            }
            EXPECT_EQ(TitleDataNumber::ParseInt(c.Text), c.Whole) << c.Text;
        }
        EXPECT_FLOAT_EQ(*TitleDataNumber::ParseFloat("0.35"), 0.35f);
    }
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, "C");
}

class TitleDataTest : public ::testing::Test {
protected:
    // `client_` is a member and exists before this body runs, so the current BackendClient is that
    // client's own. The service handle lets a test change title data behind the manager's back.
    TitleDataTest() {
        BackendClient::Current().UseEmbeddedFile(client_.DataDir() / "backend.db");
        service_ = BackendClient::Current().EmbeddedService();
        users_ = CreateUserManager();
    }
    TitleDataManager* CreateTitleData() {
        return Runtime::Current().ActiveScene().CreateObject("TitleData")->Add<TitleDataManager>();
    }

    TestClient client_;
    std::shared_ptr<BackendService> service_;
    UserManager* users_ = nullptr;
};

TEST_F(TitleDataTest, AnswersReplaceTheDefaultsOnlyForKeysThatReadInRange) {
    CreateTitleData();
    EXPECT_EQ(*TitleDataManager::Data_PvpBRoyalSoloPlayers, 10);
    EXPECT_FLOAT_EQ(*TitleDataManager::Data_AppAdsPause, 120);
    EXPECT_EQ(*TitleDataManager::Data_DayLeadersReward, 10000);
    LogCapture log;
    // An empty answer leaves the defaults in place.
    TitleDataManager::ApplyTitleData({});
    EXPECT_EQ(*TitleDataManager::Data_PvpBRoyalSoloBots, 6);

    struct Case {
        const char* Key;
        const char* Text;
        // A function and not a value, because it must be read after the text is applied; the int
        // and float settings all come back as double.
        std::function<double()> Read;
        double Expected;
    };
    // The rows run in order on the same values. "300" follows an accepted "40" and gives 10, which
    // shows that a refused number falls back to the default and not to the last good value. AppVer
    // differs: after "soon" it still reads 1.1.
    const Case cases[] = {
        {"PvpBRoyalSoloPlayers", "40", [] { return *TitleDataManager::Data_PvpBRoyalSoloPlayers; }, 40},
        {"PvpBRoyalSoloPlayers", "300", [] { return *TitleDataManager::Data_PvpBRoyalSoloPlayers; }, 10},  // outside 1..255
        {"PvpBRoyalSoloPlayers", "0", [] { return *TitleDataManager::Data_PvpBRoyalSoloPlayers; }, 10},
        {"PvpBRoyalSoloPlayers", " 1,2 ", [] { return *TitleDataManager::Data_PvpBRoyalSoloPlayers; }, 12},
        {"PvpBRoyalTeamPlayers", "12.5", [] { return *TitleDataManager::Data_PvpBRoyalTeamPlayers; }, 10},  // not whole
        {"PvpBRoyalTeamBots", "-1", [] { return *TitleDataManager::Data_PvpBRoyalTeamBots; }, 6},
        {"PvpBRoyalSoloBots", "2e1", [] { return *TitleDataManager::Data_PvpBRoyalSoloBots; }, 20},
        {"PvpBattleRoyalSoloBotsDamage", "0.35", [] { return *TitleDataManager::Data_PvpBRoyalSoloBotsDamage; }, 0.35f},
        {"PvpBattleRoyalTeamBotsDamage", "0.2", [] { return *TitleDataManager::Data_PvpBRoyalTeamBotsDamage; }, 0.2f},
        {"PvpBattleRoyalTeamBotsDamage", "much", [] { return *TitleDataManager::Data_PvpBRoyalTeamBotsDamage; }, 0.8f},
        {"AppAdsPause", "$90", [] { return *TitleDataManager::Data_AppAdsPause; }, 90},
        {"AppVer", "1.1", [] { return *TitleDataManager::Data_AppVersion; }, 1.1f},
        {"AppVer", "soon", [] { return *TitleDataManager::Data_AppVersion; }, 1.1f},
    };
    for (const auto& c : cases) {
        TitleDataManager::ApplyTitleData({{c.Key, c.Text}});
        EXPECT_NEAR(c.Read(), c.Expected, 1e-6) << c.Key << " = " << c.Text;
    }
    // The capture began before the loop, so it holds the warnings of every row.
    EXPECT_TRUE(log.Contains("TitleDataManager::GetTitleData - PvpBRoyalSoloPlayers = 300 is outside 1..255; it keeps its default 10"));
    EXPECT_TRUE(log.Contains("TitleDataManager::GetTitleData - PvpBattleRoyalTeamBotsDamage = \"much\" is not a number"));

    TitleDataManager::ApplyTitleData({{"StoreSkins", R"({"Skins":[12,3,27]})"}});
    EXPECT_EQ(*TitleDataManager::Data_StoreSkins, (std::vector<int>{12, 3, 27}));
    // A bare array is not the expected object, so the whole text is refused and the earlier list
    // stays.
    TitleDataManager::ApplyTitleData({{"StoreSkins", "[1,2]"}});
    EXPECT_EQ(*TitleDataManager::Data_StoreSkins, (std::vector<int>{12, 3, 27}));
    // Inside a valid list only the bad entries are dropped: "x" is no number and -2 is negative,
    // which leaves 4 and 5.
    TitleDataManager::ApplyTitleData({{"StoreSkins", R"({"Skins":[4,"x",-2,5]})"}});
    EXPECT_EQ(*TitleDataManager::Data_StoreSkins, (std::vector<int>{4, 5}));

    // A new manager (the scene loaded again) resets the defaults but keeps the version and the daily skins.
    CreateTitleData();
    EXPECT_EQ(*TitleDataManager::Data_PvpBRoyalSoloPlayers, 10);
    EXPECT_FLOAT_EQ(*TitleDataManager::Data_AppVersion, 1.1f);
    EXPECT_EQ(*TitleDataManager::Data_StoreSkins, (std::vector<int>{4, 5}));
}

TEST_F(TitleDataTest, TheValuesAreFetchedAtSignInAndShortlyAfterASceneLoad) {
    service_->SetTitleData("PvpBRoyalSoloPlayers", "16");
    CreateTitleData();
    client_.Step();  // it first runs signed out: no fetch
    int fetched = 0;
    auto success = TitleDataManager::EventGetTitileDataSucces->Subscribe([&] { ++fetched; });
    users_->LoginDeviceId();
    client_.Step();  // signed in: the fetch is sent
    // The request is out but its answer has not been handled, so the default still shows; the next
    // step delivers 16.
    EXPECT_EQ(*TitleDataManager::Data_PvpBRoyalSoloPlayers, 10);
    client_.Step();
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(*TitleDataManager::Data_PvpBRoyalSoloPlayers, 16);
    EXPECT_EQ(TitleDataManager::Data_StoreSkins->size(), 3u);  // the store's skins of the day

    // Back from a match: a new manager starts from the defaults and fetches 0.2 s after it first runs.
    CreateTitleData();
    EXPECT_EQ(*TitleDataManager::Data_PvpBRoyalSoloPlayers, 10);
    // 0.15 s is still short of the delay; the further 0.1 s makes 0.25 s and passes it.
    client_.Run(0.15);
    EXPECT_EQ(fetched, 1);
    client_.Run(0.1);
    EXPECT_EQ(fetched, 2);
    EXPECT_EQ(*TitleDataManager::Data_PvpBRoyalSoloPlayers, 16);
}

TEST_F(TitleDataTest, AFailedFetchKeepsTheValuesAndSaysSo) {
    CreateTitleData();
    auto manager = Runtime::Current().ActiveScene().FindByType<TitleDataManager>();
    LogCapture log;
    int errors = 0;
    auto error = TitleDataManager::EventGetTitileDataError->Subscribe([&] { ++errors; });
    // Called directly, since a manager that is signed out does not fetch by itself.
    manager->GetTitleData();  // not signed in: the service refuses
    client_.Step();
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(log.Contains("TitleDataManager::GetTitleData - Start"));
    EXPECT_TRUE(log.Contains("TitleDataManager::GetTitleData - Error"));
    EXPECT_EQ(*TitleDataManager::Data_PvpBRoyalSoloPlayers, 10);
}

// Only the first two parts count, so "0.1.0" reads as 0.1. A text without a number gives no value,
// not zero.
TEST(UpdateManagerVersion, AppVersionTextsReadAsNumbers) {
    EXPECT_FLOAT_EQ(*UpdateManager::AppVersionNumber("1.05"), 1.05f);
    EXPECT_FLOAT_EQ(*UpdateManager::AppVersionNumber("0.1.0"), 0.1f);
    EXPECT_FLOAT_EQ(*UpdateManager::AppVersionNumber("2"), 2.0f);
    EXPECT_FALSE(UpdateManager::AppVersionNumber("beta").has_value());
}

TEST_F(TitleDataTest, TheUpdateScreenBlocksTheMenuWhenTheConfiguredVersionIsNewer) {
    struct Case {
        const char* ServerVersion;
        const char* AppVersion;
        bool Blocks;
    };
    // Only a strictly newer server version blocks: 1.1 against 1.05 does, equal versions do not.
    // An app version that cannot be read, such as "nightly", never blocks, even against 5.
    const Case cases[] = {
        {"0", "0.1.0", false}, {"1.05", "1.05", false}, {"1.1", "1.05", true}, {"1.0", "1.05", false}, {"0.2", "0.1.0", true},
        {"5", "nightly", false},
    };
    for (const auto& c : cases) {
        // Each row gets a client of its own, so the opened addresses and the quit request of one
        // blocking row do not count in the next.
        TestClient client;
        OperatingSystem::OverrideAppVersion(c.AppVersion);
        Scene& scene = Runtime::Current().ActiveScene();
        SceneObject* mainUI = scene.CreateObject("MainUI");
        SceneObject* updateMessage = scene.CreateObject("UpdateMessage");
        // Hidden at the start, so that finding it active later proves the update screen was really
        // shown.
        updateMessage->SetActive(false);
        auto* update = scene.CreateObject("Update")->Add<UpdateManager>();
        update->mainUI = mainUI;
        update->updateMessage = updateMessage;
        scene.CreateObject("TitleData")->Add<TitleDataManager>();
        LogCapture log;
        TitleDataManager::ApplyTitleData({{"AppVer", c.ServerVersion}});
        // Raised by hand in place of a fetch, after the version is applied, because UpdateManager
        // compares the versions when it hears this event.
        TitleDataManager::EventGetTitileDataSucces->Raise();
        EXPECT_EQ(*UpdateManager::IsNeedUpdate, c.Blocks) << c.ServerVersion << " vs " << c.AppVersion;
        EXPECT_EQ(mainUI->IsActive(), !c.Blocks);
        EXPECT_EQ(updateMessage->IsActive(), c.Blocks);
        // Two lines are expected for each comparison and a third when the app version cannot be
        // read.
        EXPECT_EQ(log.Find("UpdateManager::ServerVersion - ").size(), 2u + (std::string(c.AppVersion) == "nightly" ? 1u : 0u));
        if (c.Blocks) {
            update->OnButtonUpdateClick();
            EXPECT_EQ(OperatingSystem::OpenedUrls().size(), 1u);
            EXPECT_TRUE(OperatingSystem::QuitRequested());
        }
    }
}

}  // namespace
