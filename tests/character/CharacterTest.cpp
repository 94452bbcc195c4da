/*
 * Checks how a client's own character takes its starting data, changes health, is knocked down and
 * dies. OfflineCharacter registers the template and turns offline mode on, after which Spawn
 * creates characters through RoomClient. CharacterInAMatch also puts a StandInMatch behind the
 * static Character::Match, and its answers decide whether health changes count and whether zero
 * health means a knock-down or death. The expected numbers start from a full health of 150.
 */
#include <gtest/gtest.h>

#include "character/Character.h"
#include "character/CharacterView.h"
#include "platform/physics/RigidBody.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/PlayerCharacterTemplate.h"
#include "support/TestClient.h"

namespace {
TEST(CharacterData, InstantiationDataHasThePlayerAndTheBotLayouts) {
    EXPECT_EQ(Character::GenerateInstantiationData("Falcon", 3, 2, 77),
              (WireArray{std::string("Falcon"), int32_t{3}, int32_t{2}, int32_t{77}}));
    // The bot's list travels as one fifth element and is not spread over several.
    WireArray bot = Character::GenerateInstantiationData("Bot", 1, 0, 5, {1, 2, 3});
    ASSERT_EQ(bot.size(), 5u);
    EXPECT_EQ(bot[4], WireValue(std::vector<int32_t>{1, 2, 3}));
}

// Offline (not in a room) a character takes the developer defaults and applies its own changes at once.
class OfflineCharacter : public ::testing::Test {
protected:
    // Both calls have to come before the first Spawn, which asks for the template by name and
    // relies on offline mode to create it without a room.
    void SetUp() override {
        PlayerCharacterTemplate::Register();
        RoomClient::SetOfflineMode(true);
    }
    Character* Spawn() {
        SceneObject* o = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, Vector3(0, 100, 0), Math::Identity());
        // The character has been through one step when a test first sees it. A test that must set
        // something up before that step has to call Instantiate itself.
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
    // The team is not a fixed number here, so only its range is checked.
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
    // 150 - 100 leaves 50, and the call then sets 30 instead of adding it, so a standing
    // character's health goes down.
    c->CatchUp(0);
    EXPECT_FLOAT_EQ(c->HealthCurrent, 30);
    EXPECT_TRUE(c->IsLive);
}

TEST_F(OfflineCharacter, RefusesANonFiniteChangeAndDeveloperHealingAdds75) {
    Character* c = Spawn();
    c->ChangeHealth(-100, 0, Character::DamageType::Weapon);
    // A NaN added to the health would make each later sum NaN as well. The change is ignored, so
    // the healing starts from 50 and gives 50 + 75 = 125.
    c->ChangeHealth(std::nanf(""), 0, Character::DamageType::Weapon);
    EXPECT_FLOAT_EQ(c->HealthCurrent, 50);
    c->ToolsAddHealth();
    EXPECT_FLOAT_EQ(c->HealthCurrent, 125);
}

TEST_F(OfflineCharacter, ASoloPlayerDiesAtZeroHealthOnTheDeadLayer) {
    Character* c = Spawn();
    int died = 0;
    Subscription s = Character::EventDie->Subscribe([&](Character*, int, Character::DamageType) { ++died; });
    // 150 - 500 would be -350; health stops at 0, as the last check shows.
    c->ChangeHealth(-500, 0, Character::DamageType::Weapon);
    EXPECT_FALSE(c->IsLive);
    EXPECT_FALSE(c->IsKnockedDown);
    EXPECT_EQ(c->Owner().Layer(), c->deadPhysLayer);
    EXPECT_EQ(died, 1);
    c->ChangeHealth(+50, 0, Character::DamageType::Medical);
    EXPECT_FLOAT_EQ(c->HealthCurrent, 0) << "the dead take no health change";
}

// A match stand-in: the phase rule, the standing teammates and the local player are whatever the test says.
class StandInMatch : public Component, public ICharacterMatch {
public:
    bool Counts = true;
    std::vector<Ref<Character>> Standing;
    Ref<Character> Local;

    bool HealthChangesCount() const override { return Counts; }
    std::vector<Character*> StandingTeammates(const Character& character) const override {
        std::vector<Character*> standing;
        // Skips empty references and the character that asks, so a test may list a whole team,
        // victim included.
        for (const Ref<Character>& c : Standing)
            if (c && c.Get() != &character) standing.push_back(c.Get());
        return standing;
    }
    Character* LocalPlayer() const override { return Local.Get(); }
};

class CharacterInAMatch : public OfflineCharacter {
protected:
    // The match has to be in place before a test spawns anything. match_ is a plain pointer to a
    // component on a scene object, so it ends with that object.
    void SetUp() override {
        OfflineCharacter::SetUp();
        match_ = client_.GetScene().CreateObject("Match")->Add<StandInMatch>();
        Character::Match->Set(match_);
    }
    StandInMatch* match_ = nullptr;
};

TEST_F(CharacterInAMatch, HealthStaysWhileTheMatchSaysChangesDoNotCount) {
    Character* c = Spawn();
    // Starts at a value the event is not expected to send, so the 0 seen below proves that the
    // event was raised, with a change of 0.
    float seen = -1;
    Subscription s = Character::EventChangeHealth->Subscribe([&](Character*, int, float change, Character::DamageType) { seen = change; });
    match_->Counts = false;
    c->ChangeHealth(-500, 0, Character::DamageType::Weapon);
    EXPECT_FLOAT_EQ(c->HealthCurrent, 150);
    EXPECT_FLOAT_EQ(seen, 0);
    EXPECT_TRUE(c->IsLive);
    match_->Counts = true;
    c->ChangeHealth(-100, 0, Character::DamageType::Weapon);
    EXPECT_FLOAT_EQ(c->HealthCurrent, 50);
}

TEST_F(CharacterInAMatch, AStandingTeammateTurnsDeathIntoAKnockDownAndItsFallEndsIt) {
    Character* victim = Spawn();
    Character* mate = Spawn();
    victim->TeamId = mate->TeamId = 4;
    // The victim is on the list too but is not its own teammate, so the mate is what saves it from
    // dying.
    match_->Standing = {Ref<Character>(victim), Ref<Character>(mate)};
    match_->Local = mate;
    int knocked = 0;
    Subscription s = Character::EventKnockDown->Subscribe([&](Character*, int, Character::DamageType) { ++knocked; });
    victim->ChangeHealth(-500, 0, Character::DamageType::Weapon);
    EXPECT_TRUE(victim->IsLive);
    EXPECT_TRUE(victim->IsKnockedDown);
    EXPECT_EQ(knocked, 1);
    EXPECT_TRUE(victim->characterChatUp->IsActive()) << "the local player's teammate shows the revive marker";

    // With the list empty the mate has nobody to be knocked down beside, and its death also ends
    // the knocked-down victim of the same team.
    match_->Standing.clear();
    mate->ChangeHealth(-500, 0, Character::DamageType::Weapon);
    EXPECT_FALSE(mate->IsLive) << "with nobody standing the last one dies at once";
    EXPECT_FALSE(victim->IsLive) << "a knocked-down teammate falls with the last one standing";
}

TEST_F(CharacterInAMatch, TheMatchNamesTheLocalPlayerAndAGoneMatchLeavesACharacterAlone) {
    // Spawn would step the client before Local is set, so the object is created by hand and the
    // first step comes after the match can name it.
    SceneObject* o = RoomClient::Instantiate(PlayerCharacterTemplate::NAME, Vector3(0, 100, 0), Math::Identity());
    match_->Local = o->Get<Character>();
    client_.Step();
    EXPECT_TRUE(o->Get<Character>()->IsLocalPlayer);

    Character* other = Spawn();
    EXPECT_FALSE(other->IsLocalPlayer);
    // If the match were still asked, this list would offer a standing teammate and the fall would
    // be a knock-down. Death therefore shows that the list is no longer used.
    match_->Standing = {Ref<Character>(other), match_->Local};
    client_.GetScene().Destroy(&match_->Owner());
    client_.Step();
    other->ChangeHealth(-500, 0, Character::DamageType::Weapon);
    EXPECT_FALSE(other->IsLive) << "without a match nobody stands beside it";
}
}  // namespace
