/*
 * Drives CharacterActionsSystem through timed starts and interrupts and checks the current action,
 * its progress and the callbacks raised. An action that runs out raises the end list and gives way
 * to a lock, which must also run out or be interrupted before the next start is taken. The table
 * test replays whole timelines against the game clock, and the smaller tests cover progress,
 * refused arguments and a listener that interrupts from inside a callback.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "character/CharacterActionsSystem.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "support/TestClient.h"

namespace {
using A = CharacterAction;

// What the owner's copy does at a time after the first frame, and what it runs right after.
struct Step {
    double At;
    enum { Look, Start, Interrupt } What;
    // Action, Duration and Throws are read only for a Start; a Look or an Interrupt leaves them at
    // their defaults.
    A Action = A::NoAction;
    float Duration = 0;
    bool Throws = false;
    // The action expected right after the step, before another frame runs. This is why a
    // zero-length start still expects its own action here.
    A Expect = A::NoAction;
};
struct Timeline {
    const char* Name;
    std::vector<Step> Steps;
    // The callback lists in the order raised: "start 2", "end 2", "interrupt 0".
    std::vector<std::string> Raised;
};

// Writes the action as its enum number, so reordering CharacterAction changes the expected texts:
// the lock is 1, reloading 2, no action 0.
std::string Note(const char* list, A action) { return std::string(list) + " " + std::to_string(static_cast<int>(action)); }

TEST(CharacterActionsSystem, RunsOneActionAtATimeThenTheLock) {
    // Look times sit on both sides of each change. With a 0.5 s action the lock runs from about
    // 0.5 to 1.3, so 1.25 still shows it and 1.4 shows an idle character. After a zero-length
    // action the lock begins a little after 0, so it still holds at 0.8 and is gone by 0.9. The
    // lock never appears in the start list, but its end and its interruption are raised as "end 1"
    // and "interrupt 1". An interrupted action raises no end. A timeline that stops during the
    // lock, such as the grenade one ending at 1.05, has no "end 1".
    const std::vector<Timeline> timelines = {
        {"a zero-length action ends at the next physics step and the lock follows",
         {{0, Step::Start, A::ReloadingWeapon, 0, false, A::ReloadingWeapon},
          {0.025, Step::Look, A::NoAction, 0, false, A::LockAction},
          {0.8, Step::Look, A::NoAction, 0, false, A::LockAction},
          {0.9, Step::Look, A::NoAction, 0, false, A::NoAction}},
         {"start 2", "end 2", "end 1"}},
        {"the end list sees the action, then the lock 0.8 s later",
         {{0, Step::Start, A::HealthRecovery, 0.5f, false, A::HealthRecovery},
          {0.45, Step::Look, A::NoAction, 0, false, A::HealthRecovery},
          {0.55, Step::Look, A::NoAction, 0, false, A::LockAction},
          {1.25, Step::Look, A::NoAction, 0, false, A::LockAction},
          {1.4, Step::Look, A::NoAction, 0, false, A::NoAction}},
         {"start 4", "end 4", "end 1"}},
        {"a start while an action runs throws and changes nothing",
         {{0, Step::Start, A::GrenadeThrow, 1, false, A::GrenadeThrow},
          {0.3, Step::Start, A::HealthRecovery, 2, true, A::GrenadeThrow},
          {1.05, Step::Look, A::NoAction, 0, false, A::LockAction}},
         {"start 3", "end 3"}},
        {"a start during the lock throws and changes nothing",
         {{0, Step::Start, A::ReloadingWeapon, 0.2f, false, A::ReloadingWeapon},
          {0.5, Step::Start, A::GrenadeThrow, 1, true, A::LockAction},
          {1.1, Step::Look, A::NoAction, 0, false, A::NoAction}},
         {"start 2", "end 2", "end 1"}},
        {"a start after an interrupt succeeds at once, with no lock",
         {{0, Step::Start, A::ReloadingWeapon, 1, false, A::ReloadingWeapon},
          {0.3, Step::Interrupt, A::NoAction, 0, false, A::NoAction},
          {0.3, Step::Start, A::FillVehicleCar, 0.4f, false, A::FillVehicleCar},
          {0.75, Step::Look, A::NoAction, 0, false, A::LockAction}},
         {"start 2", "interrupt 2", "start 6", "end 6"}},
        {"interrupting the lock ends it at once",
         {{0, Step::Start, A::RepairVehicleCar, 0, false, A::RepairVehicleCar},
          {0.1, Step::Interrupt, A::NoAction, 0, false, A::NoAction},
          {0.1, Step::Start, A::CatchUpCharacter, 3, false, A::CatchUpCharacter}},
         {"start 7", "end 7", "interrupt 1", "start 5"}},
        {"interrupting an idle character raises the list with no action",
         {{0, Step::Interrupt, A::NoAction, 0, false, A::NoAction}},
         {"interrupt 0"}},
    };
    for (const Timeline& timeline : timelines) {
        SCOPED_TRACE(timeline.Name);
        TestClient client;
        SceneObject* object = client.GetScene().CreateObject("Character");
        auto* actions = object->Add<CharacterActionsSystem>();
        std::vector<std::string> raised;
        Subscription s1 = actions->EventStartAction().Subscribe([&](A a) { raised.push_back(Note("start", a)); });
        Subscription s2 = actions->EventEndAction().Subscribe([&](A a) { raised.push_back(Note("end", a)); });
        Subscription s3 = actions->EventInterruptAction().Subscribe([&](A a) { raised.push_back(Note("interrupt", a)); });
        client.Step();
        // Step times count from here, after the first frame, and not from the creation of the
        // client.
        const double start = Time::GameTime();
        for (const Step& step : timeline.Steps) {
            // Steps with the same time run in the same frame, since the loop then has nothing to
            // wait for. The start at 0.3 thus follows the interrupt at 0.3 with no frame between
            // them.
            while (Time::GameTime() < start + step.At) {
                client.Step();
                EXPECT_GE(actions->CurrentActionProgress(), 0);
                EXPECT_LE(actions->CurrentActionProgress(), 1);
            }
            if (step.What == Step::Start) {
                // No frame runs between this snapshot and the checks after the throw, so even the
                // floating-point values must match exactly.
                A before = actions->CurrentAction();
                double endBefore = actions->EndActionTime();
                float progressBefore = actions->CurrentActionProgress();
                if (step.Throws) {
                    try {
                        actions->StartAction(step.Action, step.Duration);
                        ADD_FAILURE() << "the start at " << step.At << " was taken";
                    } catch (const std::logic_error& e) {
                        EXPECT_STREQ(e.what(), "You cannot perform several actions at once");
                    }
                    EXPECT_EQ(actions->CurrentAction(), before);
                    EXPECT_EQ(actions->EndActionTime(), endBefore);
                    EXPECT_EQ(actions->CurrentActionProgress(), progressBefore);
                } else {
                    actions->StartAction(step.Action, step.Duration);
                    // This holds for a duration of 0 too, where dividing elapsed time by duration
                    // would give NaN and fail the comparison.
                    EXPECT_EQ(actions->CurrentActionProgress(), 0) << "at the start";
                    EXPECT_FLOAT_EQ(actions->CurrentActionDuration(), step.Duration);
                }
            } else if (step.What == Step::Interrupt) {
                actions->InterruptAction();
            }
            EXPECT_EQ(actions->CurrentAction(), step.Expect) << "at " << step.At;
            // Idle must read as plain zeros, with nothing left over from the last action or lock.
            if (actions->CurrentAction() == A::NoAction) {
                EXPECT_EQ(actions->CurrentActionDuration(), 0);
                EXPECT_EQ(actions->CurrentActionProgress(), 0);
                EXPECT_EQ(actions->EndActionTime(), 0);
            }
        }
        // Comparing the whole list also catches an extra callback, a missing one or a wrong order.
        EXPECT_EQ(raised, timeline.Raised);
    }
}

TEST(CharacterActionsSystem, ProgressFollowsTheClockAndTheLockLastsItsTime) {
    TestClient client;
    auto* actions = client.GetScene().CreateObject("Character")->Add<CharacterActionsSystem>();
    client.Step();
    actions->StartAction(A::HealthRecovery, 2);
    // One second of a two-second action is a progress of 0.5; the tolerance of 0.03 allows 0.06 s
    // of frame rounding. The next run brings the total to 2.05 s, just past the end and well
    // inside the lock.
    client.Run(1);
    EXPECT_NEAR(actions->CurrentActionProgress(), 0.5, 0.03);
    client.Run(1.05);
    ASSERT_EQ(actions->CurrentAction(), A::LockAction);
    EXPECT_FLOAT_EQ(actions->CurrentActionDuration(), CharacterActionsSystem::LOCK_DURATION);
}

TEST(CharacterActionsSystem, RefusesAStartWithNoActionOrABadDuration) {
    TestClient client;
    auto* actions = client.GetScene().CreateObject("Character")->Add<CharacterActionsSystem>();
    client.Step();
    int started = 0;
    Subscription s = actions->EventStartAction().Subscribe([&](A) { ++started; });
    // Unlike a start while busy, these return without throwing, so one loop can try them all. The
    // NoAction start below has a valid duration, so it is the action alone that gets it refused.
    for (float duration : {std::nanf(""), INFINITY, -1.0f}) actions->StartAction(A::ReloadingWeapon, duration);
    actions->StartAction(A::NoAction, 1);
    EXPECT_EQ(actions->CurrentAction(), A::NoAction);
    EXPECT_EQ(started, 0);
}

TEST(CharacterActionsSystem, AnEndListenerThatInterruptsLeavesTheCharacterIdle) {
    TestClient client;
    auto* actions = client.GetScene().CreateObject("Character")->Add<CharacterActionsSystem>();
    client.Step();
    // The interrupt arrives while the end list is still being raised, before the lock is due. The
    // system must notice it and not set the lock afterwards.
    Subscription s = actions->EventEndAction().Subscribe([&](A a) {
        if (a == A::ReloadingWeapon) actions->InterruptAction();
    });
    actions->StartAction(A::ReloadingWeapon, 0.1f);
    // The action ends at 0.1 s, so a lock set by mistake would still be running at 0.2 s and would
    // make the next start throw.
    client.Run(0.2);
    EXPECT_EQ(actions->CurrentAction(), A::NoAction) << "no lock after an interruption";
    actions->StartAction(A::GrenadeThrow, 1);
    EXPECT_EQ(actions->CurrentAction(), A::GrenadeThrow);
}
}  // namespace
