/*
 * Takes a new player through sign-in, naming, a skin purchase and a profile refresh, once for each
 * transport mode. The backend client and the UserManager values are reached through static
 * members, so SetUp attaches the transport before it creates the manager, and TearDown detaches it
 * before the fixture's members go. Each call only starts a request; the test then steps the client
 * until a value or an event shows that the reply was handled.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../platform/backend/BackendSuiteTransport.h"
#include "AccountTestSupport.h"
#include "account/UserManager.h"
#include "platform/backend/BackendClient.h"
#include "support/TestClient.h"

namespace {

// The account's whole first run, against the embedded service and over HTTP: the same steps, the same state.
class UserManagerTransports : public ::testing::TestWithParam<BackendSuiteMode> {
protected:
    void SetUp() override {
        service_ = std::make_shared<BackendService>(BackendService::Options{folder_.Path() / "b.db", nullptr, "s", {}, 5000, {}, {}, 20});
        link_ = std::make_unique<BackendSuiteTransport>(GetParam(), service_);
        link_->Attach(BackendClient::Current());
        manager_ = CreateUserManager();
    }
    void TearDown() override { BackendClient::Current().UseTransport(nullptr); }

    // Gives up after 3000 steps. Over HTTP each step also waits 1 ms of real time, so a reply has
    // at least 3 s to arrive. The ASSERT ends only this function, not the test that called it.
    void StepUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            client_.Step();
            if (GetParam() == BackendSuiteMode::Http) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done());
    }

    TestClient client_;
    // Members are destroyed in reverse order, so the link goes first, then this hold on the
    // service, and the folder with its b.db last.
    TempFolder folder_{"zonefall-account-transports"};
    std::shared_ptr<BackendService> service_;
    std::unique_ptr<BackendSuiteTransport> link_;
    UserManager* manager_ = nullptr;
    AccountEvents events_;
};

TEST_P(UserManagerTransports, ANewPlayerSignsInNamesThemselfBuysAStarterSkinAndRefreshes) {
    manager_->LoginDeviceId();
    StepUntil([] { return *UserManager::IsAuthorized; });
    EXPECT_EQ(*UserManager::UserMoney, 1000);
    EXPECT_EQ(UserManager::UserDailyQuests->value().Quests.size(), 3u);
    manager_->SelectFirstName("Pathfinder");
    StepUntil([] { return *UserManager::UserIsHaveName; });
    manager_->SelectFirstSkin("Skin-04", 1000);
    StepUntil([] { return *UserManager::UserIsHaveSkin; });
    manager_->UpdateProfile();
    bool refreshed = false;
    // Subscribing after UpdateProfile is early enough only because the success is raised in a
    // later step, not inside the call.
    auto done = UserManager::EventUpdateProfileSuccess->Subscribe([&] { refreshed = true; });
    StepUntil([&] { return refreshed; });
    EXPECT_EQ(*UserManager::UserMoney, 0);
    EXPECT_EQ(*UserManager::UserCharacterSkinID, 4);
    EXPECT_EQ(*UserManager::UserNickname, "Pathfinder");
    // Naming and buying each bring an UpdateProfileSuccess with no UpdateProfileStart before it;
    // only the explicit refresh raises both.
    EXPECT_EQ(events_.Take(),
              (std::vector<std::string>{"BackendStart", "BackendSuccess", "UserLogIn", "FirstNameStart", "FirstNameSuccess",
                                        "UpdateProfileSuccess", "FirstSkinStart", "ChangeCurrency", "FirstSkinSuccess",
                                        "UpdateProfileSuccess", "UpdateProfileStart", "ChangeCurrency", "UpdateProfileSuccess"}));

    // Signing in again from the same device finds the same account with its skin.
    std::string id = *UserManager::UserID;
    manager_->LogOut();
    manager_->LoginDeviceId();
    StepUntil([] { return *UserManager::IsAuthorized; });
    EXPECT_EQ(*UserManager::UserID, id);
    EXPECT_EQ(*UserManager::UserAllowedSkins, (std::vector<int>{4}));
    EXPECT_EQ(*UserManager::UserCharacterSkinID, 4);
}

INSTANTIATE_TEST_SUITE_P(Transports, UserManagerTransports, ::testing::ValuesIn(BackendSuiteModes()),
                         [](const auto& info) { return std::string(BackendSuiteModeName(info.param)); });

}  // namespace
