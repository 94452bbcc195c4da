/*
 * Fires and swings weapons on bare scene objects and checks their counters: ammunition, spread,
 * sound plays, emitted particles and the time of the next use. A templated fixture gives the three
 * firearm classes the same setup, so a test differs just in the values it overrides. Shots take
 * effect within the call, while readiness and the fall of the spread need the client to run game
 * time forward.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "character/combat/CharacterWeaponBallistic.h"
#include "character/combat/CharacterWeaponMelee.h"
#include "character/combat/CharacterWeaponMultiShot.h"
#include "character/combat/CharacterWeaponSingleShot.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/particles/ParticleSystem.h"
#include "support/TestClient.h"

namespace {
// A firearm on its own object (no network view: the owner's copy) with four shot sounds and a muzzle flash.
template <class W>
class Firearm : public ::testing::Test {
protected:
    void SetUp() override {
        SceneObject* object = client.GetScene().CreateObject("Weapon");
        weapon = object->Add<W>();
        for (int i = 0; i < 4; ++i) {
            sounds.push_back(object->Add<AudioSource>());
            sounds.back()->Clip = AudioClip{"shot" + std::to_string(i)};
            weapon->shootingSounds.emplace_back(sounds.back());
        }
        flash = object->Add<ParticleSystem>();
        // Keeps the emitted total at zero until the first shot, so the total counts muzzle flashes
        // alone.
        flash->PlayOnCreate = false;
        weapon->shootingEffects = flash;
        // Shots per second: 10 makes an interval of 0.1 seconds.
        weapon->shootingSpeed = 10;
        weapon->ammoMaximum = 30;
        weapon->spreadMinimum = 1;
        weapon->spreadMaximum = 5;
        weapon->spreadCurrent = 1;
        weapon->SetAmmo(30);
        client.Step();
    }
    // A snapshot of the play counts in the order of the sounds. Comparing one from before a shot
    // with one from after it tells which sound played.
    std::vector<int64_t> Plays() const {
        std::vector<int64_t> plays;
        for (AudioSource* s : sounds) plays.push_back(s->PlayCount());
        return plays;
    }
    TestClient client;
    W* weapon = nullptr;
    std::vector<AudioSource*> sounds;
    ParticleSystem* flash = nullptr;
};

using SingleShot = Firearm<CharacterWeaponSingleShot>;
using MultiShot = Firearm<CharacterWeaponMultiShot>;
using Ballistic = Firearm<CharacterWeaponBallistic>;

TEST_F(SingleShot, PlaysItsShotSoundsInTurnAndFlashesEachShot) {
    std::vector<int> order;
    for (int shot = 0; shot < 6; ++shot) {
        std::vector<int64_t> before = Plays();
        // Shot is called six times with no game time between, and each call counts. Keeping to the
        // interval is left to the caller, who asks IsReady.
        weapon->Shot();
        std::vector<int64_t> after = Plays();
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i]) order.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 0, 1}));
    EXPECT_EQ(weapon->AmmoCurrent(), 24);
    EXPECT_EQ(flash->TotalEmitted(), 6 * CharacterWeaponFirearm::MUZZLE_FLASH_PARTICLES);
}

TEST_F(SingleShot, IsReadyAgainOneShotIntervalAfterAShot) {
    EXPECT_TRUE(weapon->IsReady());
    weapon->Shot();
    const double shotAt = Time::GameTime();
    EXPECT_FALSE(weapon->IsReady());
    EXPECT_DOUBLE_EQ(weapon->NextShotTime(), shotAt + 0.1);
    while (Time::GameTime() < shotAt + 0.09) client.Step();
    EXPECT_FALSE(weapon->IsReady());
    while (Time::GameTime() <= shotAt + 0.1) client.Step();
    // The loop above ends once game time is past the interval, not merely at it.
    EXPECT_TRUE(weapon->IsReady());
}

TEST_F(SingleShot, SpreadRisesUnderFireToItsMaximumThenFallsBackToItsMinimum) {
    weapon->spreadIncrease = 0.75f;
    weapon->spreadDecrease = 2;
    std::vector<float> spreads;
    // From 1 the spread goes 1.75, 2.5, 3.25, 4, 4.75, and the sixth shot would make 5.5 but stops
    // at 5.
    for (int shot = 0; shot < 8; ++shot) {
        weapon->Shot();
        spreads.push_back(weapon->SpreadCurrent());
    }
    EXPECT_FLOAT_EQ(spreads[0], 1.75f);
    EXPECT_FLOAT_EQ(spreads[3], 4);
    EXPECT_FLOAT_EQ(spreads.back(), 5) << "capped at the maximum";
    client.Run(1);
    EXPECT_NEAR(weapon->SpreadCurrent(), 3, 0.05) << "2 degrees per second";
    // Five more seconds at 2 degrees each would take 3 far below zero, so this reaches the floor.
    client.Run(5);
    EXPECT_FLOAT_EQ(weapon->SpreadCurrent(), 1) << "floored at the minimum";
    weapon->Shot();
    // Brings the spread from 1.75 back to 1 at once, with no game time passing.
    weapon->DiscardSpray();
    EXPECT_FLOAT_EQ(weapon->SpreadCurrent(), 1);
}

TEST_F(SingleShot, AShotAtZeroReportsTheErrorAndLeavesEveryCounter) {
    weapon->spreadIncrease = 1;
    weapon->SetAmmo(1);
    weapon->Shot();
    // Longer than the 0.1 second interval, so the empty magazine is the one thing that can stop
    // the next shot. The values are saved after this wait.
    client.Run(0.2);
    const double nextShot = weapon->NextShotTime();
    const float spread = weapon->SpreadCurrent();
    const std::vector<int64_t> plays = Plays();
    const int64_t emitted = flash->TotalEmitted();
    try {
        weapon->Shot();
        ADD_FAILURE() << "a shot without ammunition was taken";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Can't shoot without ammunition");
    }
    EXPECT_EQ(weapon->AmmoCurrent(), 0);
    EXPECT_EQ(weapon->NextShotTime(), nextShot);
    EXPECT_EQ(weapon->SpreadCurrent(), spread);
    EXPECT_EQ(Plays(), plays);
    EXPECT_EQ(flash->TotalEmitted(), emitted);
    // A refused shot starts no new interval.
    EXPECT_TRUE(weapon->IsReady());
}

TEST_F(SingleShot, AReloadPastTheMagazineReportsTooMuchAmmoAndKeepsTheSum) {
    weapon->SetAmmo(20);
    weapon->EndReload(10);
    EXPECT_EQ(weapon->AmmoCurrent(), 30);
    // The inner handler checks the message and rethrows, so that EXPECT_THROW can still check the
    // type.
    EXPECT_THROW(
        try { weapon->EndReload(5); } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Too much ammo");
            throw;
        },
        std::logic_error);
    // The rounds are added before the error is thrown: 30 + 5 stays 35, above ammoMaximum.
    EXPECT_EQ(weapon->AmmoCurrent(), 35);
    weapon->SetAmmo(-4);
    EXPECT_EQ(weapon->AmmoCurrent(), 0) << "a count below zero is none";
}

TEST_F(MultiShot, KeepsItsSpreadWhereTheLastDiscardPutIt) {
    // Sets the spread to the minimum of 1. Neither five shots nor a second of rest may move it.
    weapon->DiscardSpray();
    for (int shot = 0; shot < 5; ++shot) weapon->Shot();
    client.Run(1);
    EXPECT_FLOAT_EQ(weapon->SpreadCurrent(), 1);
    EXPECT_EQ(weapon->AmmoCurrent(), 25);
}

TEST_F(Ballistic, CountsItsRocketsAndSpreadIsUntouched) {
    // Zero lies below the fixture's minimum of 1, so a shot that clamped the spread would be
    // noticed.
    weapon->spreadCurrent = 0;
    weapon->SetAmmo(1);
    weapon->Shot();
    EXPECT_EQ(weapon->AmmoCurrent(), 0);
    EXPECT_FLOAT_EQ(weapon->SpreadCurrent(), 0);
    EXPECT_THROW(weapon->Shot(), std::logic_error);
}

TEST(CharacterWeaponMelee, SwingsAtItsRateAndPlaysOnlyTheSoundsItHas) {
    TestClient client;
    SceneObject* object = client.GetScene().CreateObject("Bat");
    auto* melee = object->Add<CharacterWeaponMelee>();
    auto* hitCharacter = object->Add<AudioSource>();
    hitCharacter->Clip = AudioClip{"hit"};
    melee->damageCharacterSound = hitCharacter;
    // Swings per second: 2 makes an interval of 0.5 seconds, which the run of 0.52 just passes.
    melee->attackSpeed = 2;
    client.Step();
    EXPECT_TRUE(melee->IsReady());
    melee->Attack();
    const double swungAt = Time::GameTime();
    EXPECT_FALSE(melee->IsReady());
    EXPECT_DOUBLE_EQ(melee->NextAttackTime(), swungAt + 0.5);
    client.Run(0.52);
    EXPECT_TRUE(melee->IsReady());
    // One of the four sounds is set. The other three calls must do nothing, and a count of 1 shows
    // that they don't fall back to this one.
    melee->PlayDamageCharacterSound();
    melee->PlayDamageVehicleSound();
    melee->PlayDamageMapSound();
    melee->PlayDamageEmptySound();
    EXPECT_EQ(hitCharacter->PlayCount(), 1);
}
}  // namespace
