/*
 * Checks the shrinking battle zone: whom it hurts and when, how it moves to its next targets,
 * where its random positions lie and how the damage overlay fades. The fixture builds a zone with
 * two targets, and the tests raise the clock's events by hand, then run the client so that the
 * zone reacts in its steps. Events have to come in match order, since a stay phase picks the
 * target that the following transition moves to. The last test reads zone angles from wire values
 * and needs no zone object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "character/ZoneDamageViewId.h"
#include "match/BattleRoyalGameManager.h"
#include "match/BattleRoyalZoneManager.h"
#include "match/OfflineMatch.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/ui/UIImage.h"

// The zone on one offline client, driven by raising the clock's lists directly.
namespace {
using M = BattleRoyalGameManager;
using Z = BattleRoyalZoneManager;

constexpr const char* STILL_PLAYER = "ZoneTestPlayer";
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

class Zone : public ::testing::Test {
protected:
    Zone() {
        // A character without a body: it stays exactly where the test puts it.
        static std::once_flag once;
        // The fixture is constructed anew for each test, while the template has to be registered
        // just once for the whole run.
        std::call_once(once, [] {
            Templates::Register(STILL_PLAYER, [](SceneObject& root) {
                root.Add<NetworkView>();
                root.Add<Character>()->isPlayer = true;
            });
        });
        Scene& scene = match_.client.GetScene();
        scene.BeginBuild();
        zoneObject_ = scene.CreateObject("BattleZone");
        // The radius is 40 m per unit of scale: 200 m here, then 80 m and 40 m at the two targets.
        zoneObject_->GetTransform().SetLocalScale(Vector3(5));
        zoneObject_->SetActive(false);
        for (int i = 0; i < 2; ++i) {
            SceneObject* target = scene.CreateObject("Target");
            // The targets stand at x = 100 with scale 2 and at x = 200 with scale 1, and are
            // queued in that order.
            target->GetTransform().SetPosition(Vector3(100.0f * float(i + 1), 0, 0));
            target->GetTransform().SetLocalScale(Vector3(2.0f - float(i)));
            targets_.push_back(target);
        }
        SceneObject* o = scene.CreateObject("Zone");
        zone_ = o->Add<Z>();
        zone_->battleZone = zoneObject_;
        for (SceneObject* t : targets_) zone_->battleZones.emplace_back(t);
        overlay_ = scene.CreateObject("OutZoneEffect")->Add<UIImage>();
        // Overlay and title start out invisible, so a test that finds them shown knows the zone
        // did it.
        overlay_->SetAlpha(0);
        title_ = scene.CreateObject("OutZoneTitle");
        title_->SetActive(false);
        zone_->outZoneEffect = overlay_;
        zone_->outZoneTitle = title_;
        scene.EndBuild();
        match_.client.Step();
    }

    // The character becomes the registry's local player before the step, so one frame has already
    // run with it in place when the test goes on.
    Character* LocalPlayerAt(Vector3 position) {
        SceneObject* o = RoomClient::Instantiate(STILL_PLAYER, position, Math::Identity());
        Character* c = o->Get<Character>();
        match_.registry->SceneLocalPlayerCharacter = c;
        match_.client.Step();
        return c;
    }
    void StartBattle() { M::EventStartBattle->Raise(); }
    void EndTransition() { M::EventEndZoneTransitionPhase->Raise(Time::GameTime()); }

    OfflineMatch match_;
    SceneObject* zoneObject_ = nullptr;
    std::vector<SceneObject*> targets_;
    Z* zone_ = nullptr;
    UIImage* overlay_ = nullptr;
    SceneObject* title_ = nullptr;
};

TEST_F(Zone, EachTickDealsTheStagesDamageOncePerSecondFromTheBattleStart) {
    // At 300 m the player stands outside the 200 m radius for the whole test.
    Character* local = LocalPlayerAt(Vector3(300, 0, 0));
    std::vector<std::pair<double, float>> hits;
    Subscriptions subs;
    subs += Character::EventChangeHealth->Subscribe([&](Character*, int attacker, float value, Character::DamageType type) {
        EXPECT_EQ(attacker, ZoneDamageViewId);
        EXPECT_EQ(type, Character::DamageType::BattleZone);
        hits.emplace_back(Time::GameTime(), value);
    });
    match_.client.Run(0.5);
    EXPECT_TRUE(hits.empty()) << "nothing before the battle starts";
    double battleAt = Time::GameTime();
    StartBattle();
    match_.client.Step();
    ASSERT_EQ(hits.size(), 1u) << "the first tick comes at once";
    EXPECT_NEAR(hits[0].first, battleAt, 0.021);
    // 1.05 s is long enough for one more tick and too short for two.
    match_.client.Run(1.05);
    ASSERT_EQ(hits.size(), 2u) << "the next one a second later, not at every step";
    EXPECT_NEAR(hits[1].first - hits[0].first, 1.0, 0.021);

    // 2 during stage 1, then 3 more after each transition: 5, 8, 11, 14.
    std::vector<float> perStage;
    for (int stage = 0; stage < 5; ++stage) {
        // Raising the end of a transition is enough to reach the next stage. The damage is 2 + 3 *
        // stage, so the last round deals 2 + 3 * 4 = 14.
        if (stage > 0) EndTransition();
        size_t before = hits.size();
        match_.client.Run(1.05);
        ASSERT_GT(hits.size(), before) << "stage " << stage;
        // Damage arrives as a negative health change, hence the sign. Health is refilled
        // afterwards so that the losses do not add up over the stages.
        perStage.push_back(-hits.back().second);
        local->HealthCurrent = local->HealthMaximum;
    }
    EXPECT_EQ(perStage, (std::vector<float>{2, 5, 8, 11, 14}));
}

TEST_F(Zone, TheEdgeIsStrictAtExactlyTheRadius) {
    // Scale 5: a radius of 200 m.
    struct Case {
        float Distance;
        bool Inside;
    };
    Character* local = LocalPlayerAt(Vector3(0));
    StartBattle();
    // The distance counts without its sign, so -200 has to behave like 200.
    for (Case c : {Case{0, true}, Case{199.9f, true}, Case{200, false}, Case{200.1f, false}, Case{-200, false}}) {
        SCOPED_TRACE(c.Distance);
        local->GetTransform().SetPosition(Vector3(c.Distance, 0, 0));
        local->HealthCurrent = 150;
        // Running just over a second makes sure a tick falls into this case, or an unchanged
        // health would prove nothing.
        match_.client.Run(1.05);
        EXPECT_EQ(zone_->IsInCurrentZone(local->GetTransform().Position()), c.Inside);
        // Exactly at the radius is not inside, yet not beyond it either: no damage.
        if (std::fabs(c.Distance) > 200)
            EXPECT_LT(local->HealthCurrent, 150);
        else
            EXPECT_EQ(local->HealthCurrent, 150);
    }
}

TEST_F(Zone, TransitionsMoveAndShrinkTheZoneAndAZeroLengthOneEndsAtOnce) {
    struct Case {
        double Now, Start, Length;
        float Expected;
    };
    // Progress is the elapsed share, (20 - 10) / 20 = 0.5, held between 0 and 1. A length that is
    // zero, negative or not finite, or a time that is NaN, counts as finished. NaN needs its own
    // care, because comparisons with it are false and a plain clamp can let it through.
    for (Case c : {Case{10, 10, 20, 0}, Case{20, 10, 20, 0.5f}, Case{30, 10, 20, 1}, Case{45, 10, 20, 1}, Case{5, 10, 20, 0},
                   Case{10, 10, 0, 1}, Case{10, 10, -3, 1}, Case{10, 10, NaN, 1}, Case{10, 10, Inf, 1}, Case{NaN, 10, 20, 1}}) {
        float t = Z::TransitProgress(c.Now, c.Start, c.Length);
        EXPECT_EQ(t, c.Expected) << c.Now << " " << c.Start << " " << c.Length;
    }

    M::EventStartDeliveryPhase->Raise(Time::GameTime(), Time::GameTime() + 1);
    EXPECT_TRUE(zoneObject_->IsActive()) << "the zone shows from the delivery on";
    int selected = 0;
    Subscriptions subs;
    subs += Z::EventSelectNextZone->Subscribe([&] { ++selected; });
    // Until the first stay phase picks a target, the next zone is the current one.
    EXPECT_EQ(zone_->NextZone(), zoneObject_);
    M::EventStartZoneStayPhase->Raise(Time::GameTime(), Time::GameTime() + 1);
    EXPECT_EQ(zone_->NextZone(), targets_[0]);
    EXPECT_EQ(selected, 1);

    // Stage 1: from (0, 0, 0) scale 5 to (100, 0, 0) scale 2 over 10 s.
    double start = Time::GameTime();
    M::EventStartZoneTransitionPhase->Raise(start, start + 10);
    match_.client.Step();
    EXPECT_NEAR(zoneObject_->GetTransform().Position().x, 0, 0.5);
    EXPECT_NEAR(zoneObject_->GetTransform().LocalScale().x, 5, 0.02);
    // Runs up to 5 s after the start, less the step already taken. Halfway, x is 50 and the scale
    // (5 + 2) / 2 = 3.5.
    match_.client.Run(5 - (Time::GameTime() - start));
    EXPECT_NEAR(zoneObject_->GetTransform().Position().x, 50, 0.5);
    EXPECT_NEAR(zoneObject_->GetTransform().LocalScale().x, 3.5, 0.02);
    // This goes to about 11 s, past the end at 10, so the zone must hold its target values and not
    // overshoot.
    match_.client.Run(6);
    EXPECT_FLOAT_EQ(zoneObject_->GetTransform().Position().x, 100);
    EXPECT_FLOAT_EQ(zoneObject_->GetTransform().LocalScale().x, 2);
    EndTransition();
    EXPECT_FALSE(zone_->IsTransit());

    // Stage 2 has no length at all: the zone is at its end state in the next step, with no NaN.
    M::EventStartZoneStayPhase->Raise(Time::GameTime(), Time::GameTime());
    // Start and end are the same time. Dividing by that length would give NaN or infinity, so the
    // progress has to be 1 at once.
    M::EventStartZoneTransitionPhase->Raise(Time::GameTime(), Time::GameTime());
    match_.client.Step();
    Vector3 p = zoneObject_->GetTransform().Position();
    Vector3 s = zoneObject_->GetTransform().LocalScale();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(s.x));
    EXPECT_FLOAT_EQ(p.x, 200);
    EXPECT_FLOAT_EQ(s.x, 1);
    EndTransition();

    // The queue is empty: later stages keep the last target and the zone stays where it is.
    M::EventStartZoneStayPhase->Raise(Time::GameTime(), Time::GameTime() + 1);
    // The third stay phase finds no target left and does not raise the selection event again, so
    // the count stays at 2.
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(zone_->NextZone(), targets_[1]);
    // The zone already has the place and size of its target, so this transition must not change
    // either.
    M::EventStartZoneTransitionPhase->Raise(Time::GameTime(), Time::GameTime() + 2);
    match_.client.Run(3);
    EndTransition();
    EXPECT_FLOAT_EQ(zoneObject_->GetTransform().Position().x, 200);
    EXPECT_FLOAT_EQ(zoneObject_->GetTransform().LocalScale().x, 1);
}

TEST_F(Zone, RandomPositionsLieInTheirZoneOnTheGround) {
    // The height of 12 shows that positions are put at y = 0 and do not take over the zone's own
    // height.
    zoneObject_->GetTransform().SetPosition(Vector3(30, 12, -40));
    // Without this event the next zone would still be the current one, and the second check would
    // measure from the wrong centre.
    M::EventStartZoneStayPhase->Raise(Time::GameTime(), Time::GameTime() + 1);
    for (int i = 0; i < 200; ++i) {
        Vector3 current = zone_->GetRandomPositionInCurrentZone();
        EXPECT_EQ(current.y, 0);
        // Adding 40 subtracts the centre's z of -40. The limit for the next zone below is 2 * 40 =
        // 80 m around (100, 0).
        EXPECT_LE(std::hypot(current.x - 30, current.z + 40), 200.0f);
        Vector3 next = zone_->GetRandomPositionInNextZone();
        EXPECT_LE(std::hypot(next.x - 100, next.z), 80.0f);
    }
}

TEST_F(Zone, TheOverlayRisesOverASecondOfDamageAndFadesOverOneAfter) {
    Character* local = LocalPlayerAt(Vector3(300, 0, 0));
    // The large health keeps the player alive through the ticks, so the overlay reacts to damage
    // and not to a death.
    local->HealthMaximum = local->HealthCurrent = 10000;
    StartBattle();
    match_.client.Step();
    EXPECT_TRUE(zone_->IsDamageLocalPlayer());
    EXPECT_TRUE(title_->IsActive());
    // After half a second the overlay is half visible. A further 0.6 s would take it to about 1.1,
    // so it has to stop at 1.
    match_.client.Run(0.5);
    EXPECT_NEAR(overlay_->Alpha(), 0.5f, 0.05f);
    match_.client.Run(0.6);
    EXPECT_FLOAT_EQ(overlay_->Alpha(), 1);
    // At x = 10 the player is well inside. A full second then passes before the checks, time for
    // another tick to find no one to hurt, and the fade gets its own second after that.
    local->GetTransform().SetPosition(Vector3(10, 0, 0));
    match_.client.Run(1.0);
    EXPECT_FALSE(zone_->IsDamageLocalPlayer());
    EXPECT_FALSE(title_->IsActive());
    match_.client.Run(1.05);
    EXPECT_FLOAT_EQ(overlay_->Alpha(), 0);
}

TEST(ZoneAngles, OnlyFiveFiniteFloatsAreRead) {
    struct Case {
        const char* What;
        std::optional<WireValue> Value;
        bool Read;
    };
    std::vector<float> five = {10, 20, 30, 40, 50};
    for (const Case& c : {Case{"five floats", WireValue(five), true}, Case{"missing", std::nullopt, false},
                          Case{"four floats", WireValue(std::vector<float>{1, 2, 3, 4}), false},
                          Case{"six floats", WireValue(std::vector<float>{1, 2, 3, 4, 5, 6}), false},
                          Case{"no floats", WireValue(std::vector<float>{}), false},
                          Case{"ints", WireValue(std::vector<int32_t>{1, 2, 3, 4, 5}), false},
                          Case{"a string", WireValue(std::string("1,2,3,4,5")), false}, Case{"a float", WireValue(12.0f), false},
                          Case{"NaN", WireValue(std::vector<float>{1, 2, NaN, 4, 5}), false},
                          Case{"infinity", WireValue(std::vector<float>{1, 2, 3, -Inf, 5}), false}}) {
        SCOPED_TRACE(c.What);
        // The 7 marks the old content. In the NaN case two good numbers come before the bad one,
        // so a reader that stored values as it went would show here.
        std::vector<float> angles = {7};
        EXPECT_EQ(Z::ReadZoneAngles(c.Value ? &*c.Value : nullptr, angles), c.Read);
        EXPECT_EQ(angles, c.Read ? five : std::vector<float>{7}) << "a bad value leaves the angles as they were";
    }
    TestClient client;
    std::vector<float> generated = Z::GenerateBattleZonesAngles();
    ASSERT_EQ(generated.size(), 5u);
    // The comparisons are false for NaN, so this also rules out an angle that is not a number.
    for (float a : generated) EXPECT_TRUE(a >= 0 && a <= 180) << a;
}
}  // namespace
