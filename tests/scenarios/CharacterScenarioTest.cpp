/*
 * Plays simulated matches of several clients and checks that a character's health, knock-down and
 * death come out the same on each client's copy. Make starts the battle and subscribes one Journal
 * per client; a test then changes health as a chosen client, runs the cluster so that the calls
 * travel, and compares fields with ExpectEverywhere and callbacks with the journals. match_ has to
 * be set, by Make or by hand, before M or Char is used. A check that follows a change without a
 * Run sees only that client's local decision.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <map>
#include <string>
#include <vector>

#include "character/ZoneDamageViewId.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/RigidBody.h"
#include "support/MatchHarness.h"

// Health, knock-down, bleed-out, revive and death of networked characters:
// every test compares what every client sees.
namespace {
using DamageType = Character::DamageType;

// What one client's callback lists reported, per character view id.
struct Journal {
    // Values stand in the order the callbacks arrived. Looking up a view id that never reported
    // creates an empty list, which is why tests can call empty() on KnockDowns, Deaths or Revives
    // directly.
    std::map<int, std::vector<float>> Applied;
    std::map<int, std::vector<int>> KnockDowns, Deaths, Revives;
    std::map<int, double> KnockTime, DeathTime;
    // Declared last, so the handles are destroyed before the maps their callbacks write into.
    std::vector<Subscription> Subscriptions;
};

class CharacterScenario : public ::testing::Test {
protected:
    void Make(MatchHarness::Options options) {
        match_ = std::make_unique<MatchHarness>(options);
        ASSERT_TRUE(match_->StartBattle());
        // Sized before any subscription: the callbacks hold references into this vector, and a
        // later resize could move the journals away from under them.
        journals_.resize(static_cast<size_t>(match_->Size()));
        for (int i = 0; i < match_->Size(); ++i)
            match_->Cluster().With(i, [&] {
                Journal& j = journals_[static_cast<size_t>(i)];
                j.Subscriptions.push_back(Character::EventChangeHealth->Subscribe(
                    [&j](Character* c, int, float applied, DamageType) { j.Applied[c->ViewId()].push_back(applied); }));
                j.Subscriptions.push_back(Character::EventKnockDown->Subscribe([&j](Character* c, int attacker, DamageType) {
                    j.KnockDowns[c->ViewId()].push_back(attacker);
                    // Taken as the callback runs, so it is the moment this client learned of the
                    // knock-down, not the moment of the hit.
                    j.KnockTime[c->ViewId()] = Time::GameTime();
                }));
                j.Subscriptions.push_back(Character::EventDie->Subscribe([&j](Character* c, int attacker, DamageType) {
                    j.Deaths[c->ViewId()].push_back(attacker);
                    j.DeathTime[c->ViewId()] = Time::GameTime();
                }));
                j.Subscriptions.push_back(Character::EventCatchUp->Subscribe(
                    [&j](Character* c, int reviver) { j.Revives[c->ViewId()].push_back(reviver); }));
            });
    }
    MatchHarness& M() { return *match_; }
    int Char(int client) { return match_->CharacterOf(client); }
    Journal& J(int client) { return journals_[static_cast<size_t>(client)]; }

    struct State {
        float Health;
        bool Live;
        bool KnockedDown;
    };
    void ExpectEverywhere(int viewId, State expected, const char* when) {
        M().ForEachCopy(viewId, [&](int i, Character& c) {
            EXPECT_FLOAT_EQ(c.HealthCurrent, expected.Health) << when << ", client " << i;
            EXPECT_EQ(c.IsLive, expected.Live) << when << ", client " << i;
            EXPECT_EQ(c.IsKnockedDown, expected.KnockedDown) << when << ", client " << i;
        });
    }

    // Declared before journals_, so on teardown the journals and their subscriptions go first,
    // while the match still exists.
    std::unique_ptr<MatchHarness> match_;
    std::vector<Journal> journals_;
};

// Clients 0 and 1 are teammates and client 2 is alone, so a fatal hit on 0 can end in a knock-down
// while one on 2 kills at once. Jitter is half the latency: 0.03 gives 0.015, and 0 switches both
// off.
MatchHarness::Options TwoTeams(double latency = 0.03) {
    MatchHarness::Options o;
    o.Clients = 3;
    o.Teams = {1, 1, 2};
    o.Latency = latency;
    o.Jitter = latency / 2;
    return o;
}

// The harness is built by hand because Make starts the battle at once. journals_ therefore stays
// empty and J must not be used here; `applied` takes its place for client 2.
TEST_F(CharacterScenario, NobodyIsHurtOrHealedBeforeTheDeliveryPhase) {
    MatchHarness::Options o = TwoTeams();
    o.Phases[PhaseIndex(BRPhaseType::WaitingPlayers)] = 3;
    o.Phases[PhaseIndex(BRPhaseType::StartingGame)] = 3;
    o.Phases[PhaseIndex(BRPhaseType::Delivery)] = 3600;
    match_ = std::make_unique<MatchHarness>(o);
    ASSERT_TRUE(M().Ok() && M().WaitForCharacters());
    struct Case {
        BRPhaseType Phase;
        float Value;
        float Expected;
    };
    std::vector<float> applied;
    Subscription seen;
    M().Cluster().With(2, [&] {
        seen = Character::EventChangeHealth->Subscribe([&](Character*, int, float a, DamageType) { applied.push_back(a); });
    });
    float health = 150;
    // In the first two phases -40 leaves 150 and the reported change is 150 - 150 = 0; in Delivery
    // health falls to 110 and the report is 110 - 150 = -40. A refused change is thus still
    // expected to raise the event, with 0.
    for (Case c : {Case{BRPhaseType::WaitingPlayers, -40, 150}, Case{BRPhaseType::StartingGame, -40, 150},
                   Case{BRPhaseType::Delivery, -40, 110}}) {
        ASSERT_TRUE(M().RunToPhase(c.Phase));
        M().ChangeHealth(1, Char(0), c.Value, Char(1));
        M().Cluster().Run(0.3);
        ExpectEverywhere(Char(0), {c.Expected, true, false}, std::string(BRPhaseTypeName(c.Phase)).c_str());
        EXPECT_FLOAT_EQ(applied.back(), c.Expected - health) << "the copy on client 2 in " << BRPhaseTypeName(c.Phase);
        health = c.Expected;
    }
}

TEST_F(CharacterScenario, HealthIsClampedAndTheAppliedChangeIsReported) {
    Make(TwoTeams());
    int target = Char(0);
    struct Step {
        float Value;
        float Applied;
        float Health;
    };
    // From 150: +20 is capped and applies 0, -30 gives 120, +50 is cut to 30 by the cap at 150,
    // and -100 leaves 50.
    std::vector<Step> steps = {{+20, 0, 150}, {-30, -30, 120}, {+50, 30, 150}, {-100, -100, 50}};
    // Client 2 does not own the target and sends all four changes with no Run between them, so
    // they must be applied in sending order on each client to give the expected lists.
    for (const Step& s : steps) M().ChangeHealth(2, target, s.Value, Char(2));
    M().Cluster().Run(0.5);
    ExpectEverywhere(target, {50, true, false}, "after the changes");
    for (int i = 0; i < 3; ++i) {
        std::vector<float> expected;
        for (const Step& s : steps) expected.push_back(s.Applied);
        EXPECT_EQ(J(i).Applied[target], expected) << "client " << i;
    }
    // More damage than is left: the change reported is minus the old health.
    M().ChangeHealth(2, target, -500, Char(2));
    M().Cluster().Run(0.5);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(J(i).Applied[target].back(), -50) << "client " << i;
}

// Client 1 still stands, so 150 - 200 ends in zero health and a knock-down instead of death. The
// attacker of the hit has to be remembered through the bleed-out, as the death is credited to it
// about 30 s later.
TEST_F(CharacterScenario, KnockedDownWhileATeammateStandsThenBleedsOutCreditedToTheAttacker) {
    Make(TwoTeams());
    int victim = Char(0), attacker = Char(2);
    M().ChangeHealth(2, victim, -200, attacker);
    M().Cluster().Run(0.5);
    ExpectEverywhere(victim, {0, true, true}, "after the hit");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(J(i).KnockDowns[victim], std::vector<int>{attacker}) << "client " << i;

    // The copies' 29.5 s run out first and only fill the progress; the owner's 30 s decide.
    M().Cluster().Run(29.3);
    // 0.5 + 29.3 = 29.8 s have been run since the hit: beyond the copies' 29.5 s and short of the
    // owner's 30 s. The copies thus show full progress while the character is still alive
    // everywhere.
    M().ForEachCopy(victim, [&](int i, Character& c) {
        EXPECT_TRUE(c.IsLive) << "client " << i;
        if (i == 0)
            EXPECT_GT(c.DieProgress, 0.0f);
        else
            EXPECT_FLOAT_EQ(c.DieProgress, 1.0f) << "client " << i;
    });
    M().Cluster().Run(0.8);
    ExpectEverywhere(victim, {0, false, true}, "after the bleed-out");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(J(i).Deaths[victim], std::vector<int>{attacker}) << "client " << i;
    // Both times come from the owner's journal, so latency does not enter the difference.
    EXPECT_NEAR(J(0).DeathTime[victim] - J(0).KnockTime[victim], 30.0, 0.05);
}

TEST_F(CharacterScenario, DiesAtOnceWithNoTeammateStanding) {
    Make(TwoTeams());
    int victim = Char(2);  // alone in its team
    M().ChangeHealth(0, victim, -200, Char(0));
    M().Cluster().Run(0.5);
    ExpectEverywhere(victim, {0, false, false}, "after the hit");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(J(i).KnockDowns[victim].empty()) << "client " << i;
        EXPECT_EQ(J(i).Deaths[victim], std::vector<int>{Char(0)}) << "client " << i;
    }
}

// The two deaths differ. `last` has no standing teammate when it is hit, so it dies directly with
// the knock-down flag false. `downed` was already bleeding, so it keeps the flag and the credit
// goes to the enemy who downed it, not to the zone.
TEST_F(CharacterScenario, AKnockedDownPlayerDiesAtTheNextStepWhenItsLastStandingTeammateFalls) {
    Make(TwoTeams());
    int downed = Char(0), last = Char(1), enemy = Char(2);
    M().ChangeHealth(2, downed, -200, enemy);
    M().Cluster().Run(0.5);
    // The last teammate falls to the zone, applied by its own client.
    M().ChangeHealth(1, last, -200, ZoneDamageViewId, DamageType::BattleZone);
    M().Cluster().Run(0.5);
    ExpectEverywhere(last, {0, false, false}, "the last teammate");
    ExpectEverywhere(downed, {0, false, true}, "the knocked-down player");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(J(i).Deaths[downed], std::vector<int>{enemy}) << "credited to its own knock-down, client " << i;
        EXPECT_EQ(J(i).Deaths[last], std::vector<int>{ZoneDamageViewId}) << "client " << i;
    }
    // Accepts -0.001 to 0.041 s: the second death may fall in the same moment or just after, but
    // must not wait for the end of the bleed-out.
    EXPECT_NEAR(J(0).DeathTime[downed] - J(0).DeathTime[last], 0.02, 0.021) << "on the owner";
}

TEST_F(CharacterScenario, ARevivedPlayerHas30HealthAndStopsBleedingOnEveryClient) {
    Make(TwoTeams());
    int downed = Char(0), reviver = Char(1);
    M().ChangeHealth(2, downed, -200, Char(2));
    M().Cluster().Run(10);
    M().Cluster().With(1, [&] { MatchHarness::Find<Character>(downed)->CatchUp(reviver); });
    M().Cluster().Run(0.5);
    ExpectEverywhere(downed, {30, true, false}, "after the revive");
    // 31 s exceeds the 30 s bleed-out even when counted from the revive, so a countdown that was
    // restarted instead of stopped would show up here as a death.
    M().Cluster().Run(31);
    ExpectEverywhere(downed, {30, true, false}, "past the bleed-out time");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(J(i).Revives[downed], std::vector<int>{reviver}) << "client " << i;
        EXPECT_TRUE(J(i).Deaths[downed].empty()) << "client " << i;
    }
    // A knock-down puts the character on another physics layer, so the revive has to bring the
    // live one back on the copies as well as on the owner.
    M().ForEachCopy(downed, [&](int i, Character& c) { EXPECT_EQ(c.Owner().Layer(), c.livePhysLayer) << "client " << i; });
}

// CatchUp is called on a copy that is already dead. No client, the caller included, may report a
// revive, and health must stay at 0 rather than become 30.
TEST_F(CharacterScenario, AReviveAfterDeathDoesNothing) {
    Make(TwoTeams());
    int victim = Char(2);
    M().ChangeHealth(0, victim, -200, Char(0));
    M().Cluster().Run(0.5);
    M().Cluster().With(0, [&] { MatchHarness::Find<Character>(victim)->CatchUp(Char(0)); });
    M().Cluster().Run(0.5);
    ExpectEverywhere(victim, {0, false, false}, "after the late revive");
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(J(i).Revives[victim].empty()) << "client " << i;
}

// A client that changes health marks its own copy at once, from its own view of the teammates,
// before the owner's result arrives. Here client 2 sees nobody standing and marks the victim dead,
// while the owner sees client 1 standing and knocks it down. The owner's result has to win, even
// though that brings a dead copy back to life.
TEST_F(CharacterScenario, ACopyThatMarkedItselfDeadFollowsTheOwnersKnockDownAndLaterRevive) {
    Make(TwoTeams());
    int victim = Char(0), teammate = Char(1);
    // Client 2's view of the teammate lags: it believes the teammate is down.
    M().Cluster().With(2, [&] { MatchHarness::Find<Character>(teammate)->IsKnockedDown = true; });
    M().ChangeHealth(2, victim, -200, Char(2));
    M().Cluster().With(2, [&] {
        EXPECT_FALSE(MatchHarness::Find<Character>(victim)->IsLive) << "marked at zero health";
        MatchHarness::Find<Character>(teammate)->IsKnockedDown = false;
    });
    M().Cluster().Run(0.5);
    ExpectEverywhere(victim, {0, true, true}, "after the owner's knock-down");
    M().Cluster().With(1, [&] { MatchHarness::Find<Character>(victim)->CatchUp(teammate); });
    M().Cluster().Run(0.5);
    ExpectEverywhere(victim, {30, true, false}, "after the revive");
}

// The reverse disagreement: client 2 sees a teammate standing and marks a knock-down, while the
// owner sees none and decides death. The early mark has to be cleared, so that the final state is
// that of a direct death.
TEST_F(CharacterScenario, ACopyThatMarkedItselfKnockedDownIsNotLeftKnockedDownWhenTheOwnerDecidesDeath) {
    Make(TwoTeams());
    int victim = Char(0), teammate = Char(1);
    // The owner's view of the teammate lags: it believes the teammate is down, so the victim has nobody standing.
    M().Cluster().With(0, [&] { MatchHarness::Find<Character>(teammate)->IsKnockedDown = true; });
    M().ChangeHealth(2, victim, -200, Char(2));
    M().Cluster().With(2, [&] { EXPECT_TRUE(MatchHarness::Find<Character>(victim)->IsKnockedDown) << "marked at zero health"; });
    M().Cluster().Run(0.5);
    // Restored only after the Run, since the owner decides when the call reaches it during that
    // time.
    M().Cluster().With(0, [&] { MatchHarness::Find<Character>(teammate)->IsKnockedDown = false; });
    ExpectEverywhere(victim, {0, false, false}, "after the owner's death");
    // The early mark on client 2 is silent: the knock-down event must not fire for it.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(J(i).KnockDowns[victim].empty()) << "client " << i;
}

// Client 1 owns the character and leaves. Client 0 then takes it over and has to give it an
// owner's physics: not kinematic, collider enabled, and layer 15 or 30 depending on its state.
TEST_F(CharacterScenario, TakingOverOwnershipAppliesTheCurrentStatesPhysicsOnce) {
    struct Case {
        const char* Name;
        bool KnockDownFirst;
        int Layer;
    };
    for (Case c : {Case{"standing", false, 15}, Case{"knocked down", true, 30}}) {
        SCOPED_TRACE(c.Name);
        journals_.clear();
        MatchHarness::Options o = TwoTeams();
        // Puts client 2 in the leaver's team, so the -200 hit knocks the leaver down instead of
        // killing it.
        o.Teams = {1, 2, 2};
        Make(o);
        int left = Char(1);
        if (c.KnockDownFirst) M().ChangeHealth(0, left, -200, Char(0));
        M().Cluster().Run(0.5);
        M().Cluster().With(1, [] { RoomClient::LeaveRoom(); });
        ASSERT_TRUE(M().Cluster().RunUntil([&] {
            bool mine = false;
            M().Cluster().With(0, [&] { mine = MatchHarness::Find<Character>(left)->IsMine; });
            return mine;
        }));
        M().Cluster().With(0, [&] {
            Character* taken = MatchHarness::Find<Character>(left);
            EXPECT_EQ(taken->Owner().Layer(), c.Layer);
            EXPECT_FALSE(taken->characterRigBody->IsKinematic());
            EXPECT_TRUE(taken->characterCollider->Enabled());
            // Once: a change made afterwards is not undone by later steps.
            taken->characterRigBody->SetIsKinematic(true);
        });
        M().Cluster().Run(0.2);
        M().Cluster().With(0, [&] { EXPECT_TRUE(MatchHarness::Find<Character>(left)->characterRigBody->IsKinematic()); });
        M().Cluster().With(2, [&] { EXPECT_FALSE(MatchHarness::Find<Character>(left)->IsMine) << "the other client stays a copy"; });
    }
}

// The cases share one match, so a call that got through would also disturb the 150 health that
// later cases expect.
TEST_F(CharacterScenario, BadRemoteCallsAreDroppedWithALogLine) {
    Make(TwoTeams(0));
    int victim = Char(0);
    struct Case {
        const char* Name;
        WireArray Args;
        const char* Log;
        const char* Why = "";
    };
    // The OnKnockDownNetwork and OnDieNetwork rows near the end carry a real character's id, so it
    // is not an unknown attacker that gets them dropped.
    std::vector<Case> cases = {
        // Outside the call's declared ranges: the room layer refuses them before the handler runs.
        {"OnChangeHealthNetwork", {int32_t{Char(2)}, std::nanf("")}, "dropped \"OnChangeHealthNetwork\" on view", "argument 1 is nan"},
        {"OnChangeHealthNetwork", {int32_t{Char(2)}, INFINITY}, "dropped \"OnChangeHealthNetwork\" on view", "argument 1 is inf"},
        {"OnChangeHealthNetwork", {int32_t{-7}, -200.0f}, "dropped \"OnChangeHealthNetwork\" on view", "argument 0 is -7"},
        {"OnDieNetwork", {int32_t{-6}}, "dropped \"OnDieNetwork\" on view", "argument 0 is -6"},
        {"OnOwnerHealthNetwork", {-5.0f, std::vector<int32_t>{}}, "dropped \"OnOwnerHealthNetwork\" on view", "argument 0"},
        {"OnOwnerHealthNetwork", {10.0f, std::vector<int32_t>{3, -1}}, "dropped \"OnOwnerHealthNetwork\" on view", "argument 1"},
        // Inside them but naming nobody: the handler refuses them.
        {"OnChangeHealthNetwork", {int32_t{55001}, -200.0f}, "attacker 55001 names no character"},
        {"OnChangeHealthNetwork", {int32_t{-4}, -200.0f}, "attacker -4 names no character"},
        {"OnKnockDownNetwork", {int32_t{Char(2)}}, "Character::OnKnockDownNetwork - dropped"},
        {"OnDieNetwork", {int32_t{Char(2)}}, "Character::OnDieNetwork - dropped"},
        {"OnCatchUpNetwork", {int32_t{99001}}, "Character::OnCatchUpNetwork - dropped"},
        // Only the owner tells its health.
        {"OnOwnerHealthNetwork", {10.0f, std::vector<int32_t>{3, 1}}, "Character::OnOwnerHealthNetwork - dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Log);
        // A new capture per case keeps the count of two to the lines of this one call.
        LogCapture log;
        // Client 2 does not own the victim; it sends the raw call to everybody else.
        M().Cluster().With(2, [&] { RoomClient::SendCall(*MatchHarness::Find<Character>(victim)->Get<NetworkView>(), c.Name,
                                                         ToOthers, Keep::No, c.Args); });
        M().Cluster().Run(0.3);
        auto lines = log.Find(c.Log);
        EXPECT_EQ(lines.size(), 2u) << "clients 0 and 1 each drop it";
        for (auto& line : lines) EXPECT_NE(line.Text.find(c.Why), std::string::npos) << line.Text;
        ExpectEverywhere(victim, {150, true, false}, c.Name);
    }
}
}  // namespace

namespace {
// Clients 1 and 2 join one after the other, so client 2 enters a room where two players already
// have characters. The checks cover each pairing of character and client, so names and skins must
// also reach those who joined later.
TEST(CharacterSpawn, ALateJoinerGathersAtThePointTheOthersUsedAndEveryClientKnowsEveryone) {
    MatchHarness::Options o;
    o.Clients = 3;
    o.Late = {1, 2};
    o.Latency = 0.04;
    MatchHarness match(o);
    ASSERT_TRUE(match.Ok() && match.WaitForCharacters());
    for (int late : {1, 2}) {
        ASSERT_TRUE(match.JoinLate(late));
        ASSERT_TRUE(match.WaitForCharacters());
    }
    Vector3 first(0);
    match.Cluster().With(0, [&] { first = MatchHarness::Find<Character>(match.CharacterOf(0))->GetTransform().Position(); });
    for (int i = 0; i < 3; ++i) {
        int id = match.CharacterOf(i);
        match.ForEachCopy(id, [&](int client, Character& c) {
            EXPECT_EQ(c.Name, "Player" + std::to_string(i)) << "client " << client;
            EXPECT_EQ(c.SkinId, i) << "client " << client;
            EXPECT_EQ(c.IsLocalPlayer, client == i);
            EXPECT_EQ(c.IsMine, client == i);
            Vector3 at = c.GetTransform().Position();
            // Compares ground distance only, leaving out y, against 2 * 11.32 = 22.64.
            EXPECT_LT(std::hypot(at.x - first.x, at.z - first.z), 2 * 11.32f) << "gathered, client " << client;
        });
    }
}

// Client 1 creates the character and client 0's copy is checked, so the fallback is seen on the
// receiving side.
TEST(CharacterSpawn, BadInstantiationValuesFallBackWithALogLine) {
    MatchHarness::Options o;
    o.Clients = 2;
    MatchHarness match(o);
    ASSERT_TRUE(match.Ok() && match.WaitForCharacters());
    LogCapture log;
    int id = 0;
    match.Cluster().With(1, [&] {
        // In order: nickname, skin, parachute and team. 100 characters is too long, 99 is above
        // 39, -1 is below 0 and 3.5f is a float where an int belongs. Each falls back on its own,
        // and the character is still created.
        WireArray data{std::string(100, 'x'), int32_t{99}, int32_t{-1}, 3.5f};
        id = RoomClient::Instantiate("PlayerCharacter", Vector3(40, 5, 40), Math::Identity(), 0, data)
                 ->Get<NetworkView>()->ViewId();
    });
    match.Cluster().Run(0.3);
    match.Cluster().With(0, [&] {
        Character* c = MatchHarness::Find<Character>(id);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Name, "Player");
        EXPECT_EQ(c->SkinId, 0);
        EXPECT_EQ(c->ParachuteId, 0);
        EXPECT_EQ(c->TeamId, 0);
    });
    for (const char* text : {"a nickname of 100 bytes is too long", "skin 99 is outside 0..39", "parachute -1 is outside 0..7",
                             "the team is not an int"})
        EXPECT_FALSE(log.Find(text).empty()) << text;
}
}  // namespace
