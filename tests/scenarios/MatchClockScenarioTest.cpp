/*
 * Checks that clients agree on when the match started, which phase it is in and who has won. Clock
 * tests shorten or stretch the phase lengths, run the cluster, and then read each client's own
 * manager inside `With`. End-of-match tests subscribe counters to each client's events, apply
 * damage and compare the counts afterwards. Subscriptions are kept in variables that outlive the
 * lambda making them, so they are still held while the match runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "character/ZoneDamageViewId.h"
#include "match/BattleRoyalGameManager.h"
#include "match/TeamsManager.h"
#include "platform/engine/Log.h"
#include "support/MatchHarness.h"

// The match clock and the end of the match across clients.
namespace {
using M = BattleRoyalGameManager;

MatchHarness::Options Clients(int n, double latency) {
    MatchHarness::Options o;
    o.Clients = n;
    o.Latency = latency;
    o.Jitter = latency / 2;
    return o;
}

// Reads the start time that client i has worked out. Values from different clients can be compared
// directly, which the tests do with a tolerance of 0.05 s.
double StartOf(MatchHarness& match, int i) {
    double start = 0;
    match.Cluster().With(i, [&] { start = M::Instance->Get()->StartWorkTime(); });
    return start;
}

TEST(MatchClock, EveryClientRunsTheSamePhasesWithAndWithoutLatency) {
    for (double latency : {0.0, 0.08}) {
        SCOPED_TRACE(latency);
        MatchHarness::Options o = Clients(3, latency);
        // Phase lengths shrink to 2% of their defaults, so the whole match fits into the 14 s run
        // below.
        o.Phases = MatchSettings::Scaled(MatchSettings{}.Phases, 0.02f);
        MatchHarness match(o);
        ASSERT_TRUE(match.Ok());
        std::vector<std::vector<int>> starts(3);
        std::vector<Subscription> subs;
        for (int i = 0; i < 3; ++i)
            match.Cluster().With(i, [&, i] {
                // The handler runs long after this loop step, so it takes `i` by value. It records
                // the phase type and not the event, because the stay and transition events are
                // each raised for several phases.
                auto note = [&, i](double, double) { starts[static_cast<size_t>(i)].push_back(int(M::Instance->Get()->CurrentPhase()->Type)); };
                subs.push_back(M::EventStartPlayersWaitingPhase->Subscribe(note));
                subs.push_back(M::EventStartGameStartingPhase->Subscribe(note));
                subs.push_back(M::EventStartDeliveryPhase->Subscribe(note));
                subs.push_back(M::EventStartZoneStayPhase->Subscribe(note));
                subs.push_back(M::EventStartZoneTransitionPhase->Subscribe(note));
            });
        match.Cluster().Run(14);
        // Phase 0 may have started on the first clients before the journals were set up.
        std::vector<int> fromOne;
        // The expected journal holds every phase after 0 once and in order, so a skipped, repeated
        // or swapped phase fails the comparison.
        for (int p = 1; p < BR_PHASE_COUNT; ++p) fromOne.push_back(p);
        for (int i = 0; i < 3; ++i) {
            std::vector<int>& seen = starts[static_cast<size_t>(i)];
            // A leading 0 is optional: {0, 1, 2, ...} and {1, 2, ...} both become {1, 2, ...}.
            if (!seen.empty() && seen.front() == 0) seen.erase(seen.begin());
            EXPECT_EQ(seen, fromOne) << "client " << i;
            match.Cluster().With(i, [&] {
                for (const BRPhase& p : M::Instance->Get()->Phases()) EXPECT_TRUE(p.IsStarted && p.IsEnded) << "client " << i;
                // The clock stays on the last phase after that phase has ended.
                EXPECT_EQ(M::Instance->Get()->CurrentPhase()->Type, BRPhaseType::Zone5Transition);
            });
            // The tolerance is smaller than the 0.08 s latency of the second round, so an
            // uncorrected message delay would show.
            EXPECT_NEAR(StartOf(match, i), StartOf(match, 0), 0.05) << "client " << i;
        }
    }
}

TEST(MatchClock, ALateJoinerIsAlignedByTheBufferedSyncTimesAndTheNewcomerAnswers) {
    struct Case {
        const char* When;
        double JoinAt;
        BRPhaseType Phase;
    };
    // With phases of 5, 1 and 100 s, joining at 2 s falls into phase 0. Joining at 7 s is past 5 +
    // 1 = 6 and so falls into phase 2, which is long enough to last until the checks.
    for (Case c : {Case{"during phase 0", 2, BRPhaseType::WaitingPlayers}, Case{"during phase 2", 7, BRPhaseType::Delivery}}) {
        SCOPED_TRACE(c.When);
        MatchHarness::Options o = Clients(3, 0.06);
        o.Late = {2};
        o.Phases[PhaseIndex(BRPhaseType::WaitingPlayers)] = 5;
        o.Phases[PhaseIndex(BRPhaseType::StartingGame)] = 1;
        o.Phases[PhaseIndex(BRPhaseType::Delivery)] = 100;
        MatchHarness match(o);
        ASSERT_TRUE(match.Ok());
        match.Cluster().Run(c.JoinAt);
        if (c.Phase != BRPhaseType::WaitingPlayers) {
            // The room is closed from phase 1 on: reopen it so that the late player can show the buffered replay.
            match.Cluster().With(0, [] { EXPECT_FALSE(RoomClient::CurrentRoom()->Options.Open); });
            match.Cluster().With(0, [] { RoomClient::SetRoomOpen(true); });
            // Gives the reopening time to take effect before the late client asks to join.
            match.Cluster().Run(0.2);
        } else {
            match.Cluster().With(0, [] { EXPECT_TRUE(RoomClient::CurrentRoom()->Options.Open); });
        }
        ASSERT_TRUE(match.JoinLate(2));
        ASSERT_TRUE(match.WaitForCharacters());
        match.Cluster().Run(1);
        EXPECT_NEAR(StartOf(match, 2), StartOf(match, 0), 0.05);
        match.Cluster().With(2, [&] {
            const M* clock = M::Instance->Get();
            EXPECT_EQ(clock->CurrentPhase()->Type, c.Phase);
            // The newcomer did not live through these phases but must have them marked as ended.
            // For a join in phase 0 the loop has nothing to check, and for phase 2 it checks 0 and
            // 1.
            for (int p = 0; p < static_cast<int>(c.Phase); ++p) EXPECT_TRUE(clock->Phases()[static_cast<size_t>(p)].IsEnded) << p;
        });
    }
}

TEST(MatchClock, TheRoomIsOpenInPhaseZeroOnlyAndAPlayerArrivingLaterIsRefused) {
    MatchHarness::Options o = Clients(3, 0.02);
    o.Late = {2};
    MatchHarness match(o);
    ASSERT_TRUE(match.Ok());
    ASSERT_TRUE(match.RunToPhase(BRPhaseType::StartingGame));
    match.Cluster().Run(0.2);
    // Stays empty if no failure is reported, and an empty value does not equal `RoomClosed`, so
    // silence fails the test too.
    std::optional<RoomError> failed;
    Subscription s;
    match.Cluster().With(2, [&] {
        s = RoomClient::EventJoinRoomFailed->Subscribe([&](RoomError error, const std::string&) { failed = error; });
        // Calls `JoinRoom` directly, since the refusal is the expected result here and not a
        // successful entry.
        RoomClient::JoinRoom("match");
    });
    match.Cluster().Run(0.5);
    EXPECT_EQ(failed, RoomError::RoomClosed);
}

TEST(MatchClock, ASyncTimeFromAPlayerOtherThanTheMasterIsDroppedOutsideTheNewcomerWindow) {
    MatchHarness match(Clients(3, 0));
    ASSERT_TRUE(match.StartBattle());
    // While the window for newcomers is open, other players' clocks may be accepted. Running for
    // its full length makes sure it has closed.
    match.Cluster().Run(M::NEWCOMER_SYNC_WINDOW);
    double before = StartOf(match, 0);
    LogCapture log;
    // A start time of 1000 is far from the real one, so accepting it would be obvious.
    match.Cluster().With(1, [] { RoomClient::FindView(1)->Call(BattleRoyalGameManager::SYNC_TIME_CALL, ToOthers, 1000.0f); });
    match.Cluster().Run(0.2);
    // The call goes to both other clients, and each must log its own refusal, hence two lines.
    // Client 1 is actor 2.
    EXPECT_EQ(log.Find("BattleRoyalGameManager::SyncTime - dropped a clock from actor 2").size(), 2u);
    // Compared exactly, because a dropped clock must not shift the start time even slightly.
    EXPECT_EQ(StartOf(match, 0), before);
}

TEST(MatchClock, TheRoomTypeSetsTheSoloTeamAndBotFlags) {
    struct Case {
        std::optional<int> Type;
        bool Solo, Team, VsAI;
    };
    // Types 3 and 4 are types 0 and 1 with the bot flag added, and type 2 sets no flag. The last
    // case leaves the type out of the room's properties altogether.
    std::vector<Case> cases = {{0, true, false, false}, {1, false, true, false}, {2, false, false, false},
                               {3, true, false, true},  {4, false, true, true},  {std::nullopt, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type ? std::to_string(*c.Type) : "none");
        MatchHarness::Options o = Clients(1, 0);
        o.RoomProperties = WireTable{};
        if (c.Type) (*o.RoomProperties)["rmTp"] = WireValue(int32_t{*c.Type});
        // Created before the match, because the message about a missing type is logged while the
        // match is being set up.
        LogCapture log;
        MatchHarness match(o);
        ASSERT_TRUE(match.Ok() && match.WaitForCharacters());
        match.Cluster().With(0, [&] {
            const M* clock = M::Instance->Get();
            EXPECT_EQ(clock->IsSolo, c.Solo);
            EXPECT_EQ(clock->IsTeam, c.Team);
            EXPECT_EQ(clock->IsVsAI, c.VsAI);
        });
        // The message must appear when the type is missing and must not appear for a known one.
        EXPECT_EQ(log.Contains("BattleRoyalManager::Room Not Init"), !c.Type);
    }
}

// What each client's end-of-match lists raised.
struct Ending {
    // Counts instead of flags, so an event raised twice is noticed.
    int Victories = 0, Defeats = 0, EndBattles = 0;
    std::vector<Subscription> Subs;
};

TEST(MatchEnd, EachDefeatCauseAndTheVictoryOfTheLastTeam) {
    enum Killer { Zone, Self, Other, Nobody };
    struct Case {
        const char* Name;
        Killer By;
        bool ByZone, BySuicide, ByPlayer;
    };
    for (Case c : {Case{"zone", Zone, true, false, false}, Case{"suicide", Self, false, true, false},
                   Case{"player", Other, false, false, true}, Case{"a killer that names nothing", Nobody, false, false, false}}) {
        SCOPED_TRACE(c.Name);
        MatchHarness match(Clients(2, 0.03));
        ASSERT_TRUE(match.StartBattle());
        // Sized once and never grown, because the handlers keep references to its elements.
        std::vector<Ending> endings(2);
        for (int i = 0; i < 2; ++i)
            match.Cluster().With(i, [&, i] {
                Ending& e = endings[static_cast<size_t>(i)];
                e.Subs.push_back(M::EventLocalPlayerVictory->Subscribe([&e] { ++e.Victories; }));
                e.Subs.push_back(M::EventLocalPlayerDefeat->Subscribe([&e] { ++e.Defeats; }));
                e.Subs.push_back(M::EventEndBattle->Subscribe([&e] { ++e.EndBattles; }));
            });
        int victim = match.CharacterOf(0);
        // 77001 is a number that no object in the match has. It stands for a killer that can't be
        // found, which must still count as a defeat but with no cause set.
        int attacker = c.By == Zone ? ZoneDamageViewId : c.By == Self ? victim : c.By == Other ? match.CharacterOf(1) : 77001;
        match.ChangeHealth(0, victim, -500, attacker);
        match.Cluster().Run(0.5);
        match.Cluster().With(0, [&] {
            const M* clock = M::Instance->Get();
            EXPECT_EQ(clock->LocalPlayerDieByZone, c.ByZone);
            EXPECT_EQ(clock->LocalPlayerDieBySuicide, c.BySuicide);
            EXPECT_EQ(clock->LocalPlayerDieByPlayer, c.ByPlayer);
            // A killer is remembered only when another player did it. For the zone, a suicide or
            // an unknown number it stays null.
            EXPECT_EQ(clock->LocalPlayerKiller.Get() != nullptr, c.ByPlayer);
            if (c.ByPlayer) {
                EXPECT_EQ(clock->LocalPlayerKiller->ViewId(), match.CharacterOf(1));
            }
        });
        EXPECT_EQ(endings[0].Defeats, 1);
        EXPECT_EQ(endings[0].Victories, 0);
        // With client 0 dead, client 1 is the last one standing and wins, whatever the cause of
        // the defeat was.
        EXPECT_EQ(endings[1].Victories, 1);
        match.Cluster().With(1, [&] { EXPECT_TRUE(MatchHarness::Find<Character>(victim)->IsDead()) << "every client follows the owner"; });
    }
}

TEST(MatchEnd, ADeadPlayerSeesTheEndOfTheBattleAndAKnockedDownOneStillWins) {
    MatchHarness::Options o = Clients(4, 0.03);
    // Clients 1 and 2 share team 2, while clients 0 and 3 are alone in theirs. This decides who is
    // knocked down and who dies at once.
    o.Teams = {1, 2, 2, 3};
    MatchHarness match(o);
    ASSERT_TRUE(match.StartBattle());
    std::vector<Ending> endings(4);
    for (int i = 0; i < 4; ++i)
        match.Cluster().With(i, [&, i] {
            Ending& e = endings[static_cast<size_t>(i)];
            e.Subs.push_back(M::EventLocalPlayerVictory->Subscribe([&e] { ++e.Victories; }));
            e.Subs.push_back(M::EventEndBattle->Subscribe([&e] { ++e.EndBattles; }));
        });
    match.ChangeHealth(0, match.CharacterOf(0), -500, ZoneDamageViewId);  // client 0 is out first
    match.Cluster().Run(0.3);
    // The same -500 that killed client 0 only knocks this player down, because client 2 of the
    // same team is still up.
    match.ChangeHealth(3, match.CharacterOf(1), -500, match.CharacterOf(3));  // knocked down: a teammate stands
    match.Cluster().Run(0.3);
    // Client 3 has no teammate, so this hit removes team 3. Team 1 is already out, which leaves
    // team 2 as the winner.
    match.ChangeHealth(1, match.CharacterOf(3), -500, match.CharacterOf(1));  // the last enemy of team 2 falls
    match.Cluster().Run(0.3);
    EXPECT_EQ(endings[0].EndBattles, 1) << "dead and spectating";
    // Seeing the battle end must not count as a win for a player whose team was already out.
    EXPECT_EQ(endings[0].Victories, 0);
    EXPECT_EQ(endings[1].Victories, 1) << "knocked down is live";
    // The standing teammate wins together with the one knocked down, and each client raises its
    // victory once.
    EXPECT_EQ(endings[2].Victories, 1);
}
}  // namespace
