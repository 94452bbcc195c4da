#include <gtest/gtest.h>

#include "character/Character.h"
#include "character/CharacterView.h"
#include "match/TeamsManager.h"
#include "platform/physics/RigidBody.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/PlayerCharacterTemplate.h"
#include "support/TestClient.h"

namespace {
TEST(CharacterData, InstantiationDataHasThePlayerAndTheBotLayouts) {
    EXPECT_EQ(Character::GenerateInstantiationData("Falcon", 3, 2, 77),
              (WireArray{std::string("Falcon"), int32_t{3}, int32_t{2}, int32_t{77}}));
    WireArray bot = Character::GenerateInstantiationData("Bot", 1, 0, 5, {1, 2, 3});
    ASSERT_EQ(bot.size(), 5u);
    EXPECT_EQ(bot[4], WireValue(std::vector<int32_t>{1, 2, 3}));
}

// Offline (not in a room) a character takes the developer defaults and applies its own changes at once.
class OfflineCharacter : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerCharacterTemplate::Register();
        RoomClient::SetOfflineMode(true);
        client_.GetScene().CreateObject("Teams")->Add<TeamsManager>();
    }
    Character* Spawn() {
        SceneObject* o = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, Vector3(0, 100, 0), Math::Identity());
        client_.Step();
        return o->Get<Character>();
    }
    TestClient client_;
};

TEST_F(OfflineCharacter, TakesTheDeveloperDefaultsAndWearsSkinOne) {
    Character* c = Spawn();
    EXPECT_EQ(c->Name, "Developer");
    EXPECT_EQ(c->SkinId, 1);
    EXPECT_EQ(c->ParachuteId, 0);
    EXPECT_GE(c->TeamId, 0);
    EXPECT_LT(c->TeamId, 9999);
    EXPECT_EQ(c->GetCharacterView()->GetSkin(), 1);
    EXPECT_TRUE(c->IsMine);
    EXPECT_TRUE(c->characterInvite->IsActive());
    EXPECT_FALSE(c->characterRigBody->IsKinematic()) << "the owner's body is free";
}

TEST_F(OfflineCharacter, CatchUpOnAStandingCharacterStillSetsTheReviveHealth) {
    Character* c = Spawn();
    c->ChangeHealth(-100, 0, Character::DamageType::Weapon);
    c->CatchUp(0);
    EXPECT_FLOAT_EQ(c->HealthCurrent, 30);
    EXPECT_TRUE(c->IsLive);
}

TEST_F(OfflineCharacter, RefusesANonFiniteChangeAndDeveloperHealingAdds75) {
    Character* c = Spawn();
    c->ChangeHealth(-100, 0, Character::DamageType::Weapon);
    c->ChangeHealth(std::nanf(""), 0, Character::DamageType::Weapon);
    EXPECT_FLOAT_EQ(c->HealthCurrent, 50);
    c->ToolsAddHealth();
    EXPECT_FLOAT_EQ(c->HealthCurrent, 125);
}

TEST_F(OfflineCharacter, ASoloPlayerDiesAtZeroHealthOnTheDeadLayer) {
    Character* c = Spawn();
    int died = 0;
    Subscription s = Character::EventDie->Subscribe([&](Character*, int, Character::DamageType) { ++died; });
    c->ChangeHealth(-500, 0, Character::DamageType::Weapon);
    EXPECT_FALSE(c->IsLive);
    EXPECT_FALSE(c->IsKnockedDown);
    EXPECT_EQ(c->Owner().Layer(), c->deadPhysLayer);
    EXPECT_EQ(died, 1);
    c->ChangeHealth(+50, 0, Character::DamageType::Medical);
    EXPECT_FLOAT_EQ(c->HealthCurrent, 0) << "the dead take no health change";
}
}  // namespace
