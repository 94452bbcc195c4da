/*
 * Runs the match clock on a single offline client and checks when its phases start and end, in
 * which order its events arrive and how a time sync shifts it. Make builds the clock and notes its
 * phase events with their game time in a journal; a test then steps the client and compares the
 * journal with the names and times it expects. Make has to come first in a test, as clock_ is null
 * until then.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "match/BattleRoyalGameManager.h"
#include "match/OfflineMatch.h"
#include "platform/engine/Time.h"

// The clock on one offline client: the order of its lists and how "SyncTime" moves it.
namespace {
using M = BattleRoyalGameManager;

class Clock : public ::testing::Test {
protected:
    // Starts a clock with these durations after `startAt` seconds of game time.
    void Make(std::array<float, BR_PHASE_COUNT> durations, double startAt, BRModeType mode = BRModeType::BattleRoyal) {
        // The client runs first, so the clock is built at about this game time and its start lies
        // there rather than at 0.
        match_.client.Run(startAt);
        // The scene builder sets tuning values before the objects wake; so does this build.
        match_.client.GetScene().BeginBuild();
        SceneObject* o = match_.client.GetScene().CreateObject("Clock");
        // Sync sends through this view, and its id 1 turns up in the log line of a dropped call.
        o->Add<NetworkView>()->SetViewId(1);
        clock_ = o->Add<M>();
        clock_->phaseDurations = durations;
        clock_->startMode = mode;
        match_.client.GetScene().EndBuild();
        auto note = [this](std::string what) { journal_.push_back({std::move(what), Time::GameTime()}); };
        // The listeners are attached after the build but before the next step, which is early
        // enough to catch the start of phase 0.
        subs_ += M::EventStartPlayersWaitingPhase->Subscribe([=](double, double) { note("start0"); });
        subs_ += M::EventEndPlayersWaitingPhase->Subscribe([=](double) { note("end0"); });
        subs_ += M::EventStartGameStartingPhase->Subscribe([=](double, double) { note("start1"); });
        subs_ += M::EventEndGameStartingPhase->Subscribe([=](double) { note("end1"); });
        subs_ += M::EventStartDeliveryPhase->Subscribe([=](double, double) { note("start2"); });
        subs_ += M::EventEndDeliveryPhase->Subscribe([=](double) { note("end2"); });
        subs_ += M::EventStartBattle->Subscribe([=] { note("battle"); });
        subs_ += M::EventStartZoneStayPhase->Subscribe([=](double s, double) { note("stay@" + std::to_string(int(s))); });
        subs_ += M::EventEndZoneStayPhase->Subscribe([=](double) { note("endstay"); });
        subs_ += M::EventStartZoneTransitionPhase->Subscribe([=](double s, double) { note("transit@" + std::to_string(int(s))); });
        subs_ += M::EventEndZoneTransitionPhase->Subscribe([=](double) { note("endtransit"); });
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto& [name, time] : journal_) names.push_back(name);
        return names;
    }
    // Gives the first entry of that name, as names such as "endstay" occur several times, or -1
    // when there is none.
    double TimeOf(const std::string& name) const {
        for (auto& [n, t] : journal_)
            if (n == name) return t;
        return -1;
    }
    void Sync(float pastTime) {
        clock_->Get<NetworkView>()->RunCall(M::SYNC_TIME_CALL.Name(), WireArray{pastTime}, CallInfo{2, true, false, 0, 1});
    }

    OfflineMatch match_;
    M* clock_ = nullptr;
    Subscriptions subs_;
    std::vector<std::pair<std::string, double>> journal_;
};

// Added up, the phases end 10, 15, 35, 75, 105, 145, 175, 215, 245, 285, 315, 335 and 355 seconds
// after the start.
constexpr std::array<float, BR_PHASE_COUNT> SHORT = {10, 5, 20, 40, 30, 40, 30, 40, 30, 40, 30, 20, 20};

TEST_F(Clock, PhasesStartInTheFirstStepAfterTheirBoundAndEndsComeFirst) {
    Make(SHORT, 100);
    match_.client.Run(16);
    EXPECT_EQ(Names(), (std::vector<std::string>{"start0", "end0", "start1", "end1", "start2"}));
    double start = clock_->StartWorkTime();
    EXPECT_NEAR(start, 100, 0.04);
    // A phase starts strictly after its bound but no more than one 0.02 s step later; the 1e-9
    // allows for rounding.
    EXPECT_GT(TimeOf("start1"), start + 10);
    EXPECT_LE(TimeOf("start1"), start + 10 + 0.02 + 1e-9);
    EXPECT_GT(TimeOf("start2"), start + 15);
    EXPECT_LE(TimeOf("start2"), start + 15 + 0.02 + 1e-9);
    EXPECT_EQ(clock_->CurrentPhase()->Type, BRPhaseType::Delivery);
    EXPECT_TRUE(clock_->IsSolo) << "offline play is solo";
    EXPECT_FALSE(clock_->IsTeam || clock_->IsVsAI);
}

TEST_F(Clock, ASyncTimeFarAheadPassesEveryEarlierPhaseInOneStepInOrder) {
    Make(SHORT, 50);
    match_.client.Step();
    journal_.clear();
    std::vector<double> bounds;
    subs_ += M::EventEndPlayersWaitingPhase->Subscribe([&](double end) { bounds.push_back(end); });
    // 300 seconds passed at game time 50 put the start at about -250. The first bound is then
    // -240, which is reported as 0, and phase 10 starts at -250 + 285 = 35.
    Sync(300);
    match_.client.Step();
    std::vector<std::string> expected = {"start0", "end0", "start1", "end1", "start2", "end2", "battle"};
    // Phases 3 to 9 lie before game time 0 on this clock; phase 10 (285..315 s) holds 300 s.
    for (int stage = 0; stage < 3; ++stage)
        for (std::string s : {"stay@0", "endstay", "transit@0", "endtransit"}) expected.push_back(s);
    for (std::string s : {"stay@0", "endstay", "transit@35"}) expected.push_back(s);
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(bounds, std::vector<double>{0}) << "bounds before game time 0 reach listeners as 0";
    EXPECT_EQ(clock_->CurrentPhase()->Type, BRPhaseType::Zone4Transition);
    double sameStep = journal_.front().second;
    for (auto& [name, time] : journal_) EXPECT_EQ(time, sameStep) << name;
}

TEST_F(Clock, AfterTheLastPhaseNothingMoreHappensAndPhaseTwelveStaysCurrent) {
    std::array<float, BR_PHASE_COUNT> durations = SHORT;
    durations[5] = 0;  // a zero phase starts and ends in the same step
    Make(durations, 0);
    // With phase 5 at zero the list lasts 355 - 40 = 315 s, so 400 s go well past its end.
    match_.client.Run(400);
    size_t count = journal_.size();
    match_.client.Run(100);
    EXPECT_EQ(journal_.size(), count);
    EXPECT_EQ(clock_->CurrentPhase()->Type, BRPhaseType::Zone5Transition);
    for (const BRPhase& p : clock_->Phases()) EXPECT_TRUE(p.IsStarted && p.IsEnded) << BRPhaseTypeName(p.Type);
    // Phase 5 starts 10 + 5 + 20 + 40 + 30 = 105 s after the start. The time is cut to whole
    // seconds, as in the journal, or the names would not match.
    std::string zeroStay = "stay@" + std::to_string(int(clock_->StartWorkTime() + 105));
    auto at = std::find_if(journal_.begin(), journal_.end(), [&](auto& e) { return e.first == zeroStay; });
    ASSERT_NE(at, journal_.end());
    ASSERT_NE(at + 1, journal_.end());
    EXPECT_EQ((at + 1)->first, "endstay");
    EXPECT_EQ((at + 1)->second, at->second) << "the zero-length phase ends in the step it starts";
}

TEST_F(Clock, SyncTimeValuesThatAreNoMatchTimeAreDropped) {
    Make(SHORT, 0);
    match_.client.Run(1);
    double start = clock_->StartWorkTime();
    LogCapture log;
    // Not a number, below zero, far too large and infinite: the four values must leave four log
    // lines and the start exactly as it was.
    for (float bad : {std::nanf(""), -3.0f, 1e9f, INFINITY}) Sync(bad);
    // The call's declared range refuses them before the handler runs.
    EXPECT_EQ(log.Find("NetworkView::RunCall - dropped \"SyncTime\" on view 1 from actor 2: argument 0 is").size(), 4u);
    EXPECT_EQ(clock_->StartWorkTime(), start);
}

TEST_F(Clock, FreeModeRunsNoPhasesAndRaisesNoVictoryOrDefeat) {
    Make(SHORT, 0, BRModeType::Free);
    int results = 0;
    subs_ += M::EventLocalPlayerDefeat->Subscribe([&] { ++results; });
    subs_ += M::EventLocalPlayerVictory->Subscribe([&] { ++results; });
    // A second character stays alive when the local one is killed, so there is both a loser and a
    // survivor, and still neither result may be raised. The 200 s before that would have passed
    // several bounds of SHORT.
    Character* me = match_.Spawn(1);
    match_.registry->SceneLocalPlayerCharacter = me;
    match_.Spawn(2);
    match_.client.Run(200);
    OfflineMatch::Kill(me);
    EXPECT_TRUE(journal_.empty());
    EXPECT_FALSE(clock_->IsWork);
    EXPECT_EQ(clock_->CurrentPhase(), nullptr);
    EXPECT_EQ(results, 0);
}
}  // namespace
