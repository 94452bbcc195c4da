/*
 * Checks coroutine routines and delayed calls that belong to a component, as a test client steps
 * its frames. Runner supplies small routines that record their progress in Passes and WakeTimes; a
 * test starts them, advances the client and compares the records. StartRoutine runs a routine up
 * to its first wait, and later frames resume it. The cases also fix what ends a routine or call:
 * stopping, cancelling, deactivating, destroying or an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "support/TestClient.h"

namespace {

// Starts test routines and counts how far they got.
class Runner : public Component {
public:
    // Shared by the counting routines of one Runner, so a test that needs separate counts needs
    // separate Runners.
    int Passes = 0;
    std::vector<double> WakeTimes;

    Routine EverySecond(int times) {
        for (int i = 0; i < times; ++i) {
            co_await Seconds{1.0};
            WakeTimes.push_back(Time::GameTime());
        }
    }
    // Counts before it waits, so Passes is already 1 when StartRoutine returns. EveryFrame waits
    // first and is still at 0 then.
    Routine EveryPhysicsStep() {
        while (true) {
            ++Passes;
            co_await NextPhysicsStep{};
        }
    }
    Routine EveryFrame() {
        while (true) {
            co_await NextFrame{};
            ++Passes;
        }
    }
    Routine StopsItself() {
        ++Passes;
        co_await NextFrame{};
        StopAllRoutines();
        ++Passes;  // still runs to the next wait: the stop takes effect there
        co_await NextFrame{};
        // Must not be reached. A StopsItself routine run to its end leaves Passes at 2: one from
        // the start and one after the first wait.
        ++Passes;
    }
    Routine WaitsOnce(double seconds) {
        co_await Seconds{seconds};
        WakeTimes.push_back(Time::GameTime());
    }
    // Waits first so that the exception comes while a frame resumes the routine, not inside the
    // StartRoutine call.
    Routine Throws() {
        co_await NextFrame{};
        throw std::runtime_error("routine failed");
    }
};

class Routines : public ::testing::Test {
protected:
    TestClient client;
    Runner* runner = nullptr;
    void SetUp() override { runner = client.GetScene().CreateObject("runner")->Add<Runner>(); }
};

TEST_F(Routines, SecondsWakeAtTheFirstFrameAtOrAfterTheirGameTime) {
    runner->StartRoutine(runner->EverySecond(3));
    // The extra 0.2 s covers the lateness of three wakes, each of which may come up to one frame
    // after its second is over.
    client.Run(3.2);
    ASSERT_EQ(runner->WakeTimes.size(), 3u);
    double previous = 0;
    for (double wake : runner->WakeTimes) {
        // Each gap is measured from the previous wake, not from the start, and the 1e-9 absorbs
        // rounding in the summed frame times.
        EXPECT_GE(wake - previous, 1.0 - 1e-9);
        EXPECT_LT(wake - previous, 1.0 + TestClient::FRAME_TIME - 1e-9);
        previous = wake;
    }
    EXPECT_EQ(client.GetRuntime().Routines().RunningCount(), 0u) << "a finished routine is released";
}

TEST_F(Routines, PhysicsStepRoutinesRunFiftyTimesASecondWhateverTheFrameRate) {
    for (double frame : {1.0 / 30, 1.0 / 60, 1.0 / 144}) {
        // A new client for each frame rate starts game time and Passes from zero.
        TestClient other;
        auto* r = other.GetScene().CreateObject("r")->Add<Runner>();
        other.GetRuntime().SetFixedFrameTime(frame);
        r->StartRoutine(r->EveryPhysicsStep());
        EXPECT_EQ(r->Passes, 1) << "a routine runs at once up to its first wait";
        other.Run(2.0);
        // Two seconds hold 100 steps of 0.02 s; the 1 taken off is the pass made at the start. A
        // frame of 1/30 s holds one or two steps and a frame of 1/144 s often none, yet the total
        // must agree.
        EXPECT_NEAR(r->Passes - 1, 100, 1) << "frame time " << frame;
    }
}

TEST_F(Routines, FrameRoutinesResumeOncePerFrameFromTheNextFrame) {
    runner->StartRoutine(runner->EveryFrame());
    EXPECT_EQ(runner->Passes, 0);
    client.Step(5);
    EXPECT_EQ(runner->Passes, 5);
}

TEST_F(Routines, StoppingCancellingDisablingDeactivatingAndDestroying) {
    struct Case {
        const char* Name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and get
        // the component and routine id as arguments.
        void (*Act)(Runner&, RoutineId);
        bool KeepsRunning;
    };
    Case cases[] = {
        {"stop by id", [](Runner& r, RoutineId id) { r.StopRoutine(id); }, false},
        {"stop all", [](Runner& r, RoutineId) { r.StopAllRoutines(); }, false},
        {"disable the component", [](Runner& r, RoutineId) { r.SetEnabled(false); }, true},
        {"deactivate the object", [](Runner& r, RoutineId) { r.Owner().SetActive(false); }, false},
        {"deactivate the parent", [](Runner& r, RoutineId) {
             r.Owner().GetTransform().Parent()->Owner().SetActive(false);
         }, false},
        {"destroy the object", [](Runner& r, RoutineId) { r.GetScene().Destroy(&r.Owner()); }, false},
    };
    // Each case builds its own parent and child, since most actions leave the objects unusable for
    // the next case. Disabling the component is the one action that lets the routine go on.
    for (const auto& c : cases) {
        SceneObject* parent = client.GetScene().CreateObject("parent");
        auto* r = client.GetScene().CreateObject("r", &parent->GetTransform())->Add<Runner>();
        RoutineId id = r->StartRoutine(r->EveryFrame());
        client.Step(2);
        c.Act(*r, id);
        client.Step(3);
        // Asks by id and not through r, because in the last case the object that held r has been
        // destroyed by now.
        EXPECT_EQ(client.GetRuntime().Routines().IsRunning(id), c.KeepsRunning) << c.Name;
        client.GetScene().Destroy(parent);
        client.Step();
    }
}

TEST_F(Routines, ARoutineThatStopsItselfEndsAtItsNextWaitAndAFailingOneIsLogged) {
    // Created before the routines start, so it is listening when the exception is logged.
    LogCapture log;
    runner->StartRoutine(runner->StopsItself());
    auto* other = client.GetScene().CreateObject("other")->Add<Runner>();
    RoutineId failing = other->StartRoutine(other->Throws());
    client.Step(3);
    EXPECT_EQ(runner->Passes, 2);
    EXPECT_FALSE(client.GetRuntime().Routines().IsRunning(failing));
    EXPECT_TRUE(log.Contains("routine failed"));
}

TEST_F(Routines, BadWaitsResumeAtOnceOrNeverAndNeverHoldUpAnotherRoutine) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* Name;
        double Wait;
        bool Wakes;  // at the next frame; otherwise never
        bool Logs;
    };
    // Game code gets NaN from a division by zero; the bad wait starts first, so it is first in line.
    const double zero = std::sin(0.0);
    Case cases[] = {
        {"NaN", zero / zero, true, true},
        {"negative", -3, true, false},
        {"minus infinity", -inf, true, false},
        {"infinity", inf, false, false},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the NaN message of the first from counting for the
        // others.
        LogCapture log;
        auto* bad = client.GetScene().CreateObject("bad")->Add<Runner>();
        auto* good = client.GetScene().CreateObject("good")->Add<Runner>();
        RoutineId badId = bad->StartRoutine(bad->WaitsOnce(c.Wait));
        good->StartRoutine(good->WaitsOnce(0.5));
        // Game time runs on from case to case, so the good routine's wake is measured from here.
        double start = Time::GameTime();
        client.Step();
        EXPECT_EQ(bad->WakeTimes.size(), c.Wakes ? 1u : 0u) << c.Name;
        client.Run(1.0);
        // Has to be an ASSERT, because the next check reads element 0.
        ASSERT_EQ(good->WakeTimes.size(), 1u) << c.Name << ": the other routine's timer still fires";
        EXPECT_NEAR(good->WakeTimes[0] - start, 0.5, TestClient::FRAME_TIME) << c.Name;
        // Repeated after a further second: a bad wait that woke must not wake again, and an
        // infinite one must still be waiting.
        EXPECT_EQ(bad->WakeTimes.size(), c.Wakes ? 1u : 0u) << c.Name;
        EXPECT_EQ(client.GetRuntime().Routines().IsRunning(badId), !c.Wakes) << c.Name;
        EXPECT_EQ(log.Contains("NaN"), c.Logs) << c.Name;
        client.GetScene().Destroy(&bad->Owner());
        client.GetScene().Destroy(&good->Owner());
        client.Step();
        EXPECT_FALSE(client.GetRuntime().Routines().IsRunning(badId)) << c.Name << ": a wait for ever ends with its object";
    }
}

TEST_F(Routines, AnInactiveObjectStartsNoRoutine) {
    runner->Owner().SetActive(false);
    // An id of 0 means that no routine was started.
    EXPECT_EQ(runner->StartRoutine(runner->EveryFrame()), 0u);
}

TEST(DelayedCalls, RunOnceAtTheirTimeUnlessCancelledOrTheirComponentIsDestroyed) {
    TestClient client;
    Scene& scene = client.GetScene();
    auto* a = scene.CreateObject("a")->Add<Runner>();
    auto* b = scene.CreateObject("b")->Add<Runner>();
    auto* c = scene.CreateObject("c")->Add<Runner>();
    std::vector<std::string> fired;
    // Starts below any game time, so the check on it fails if the call never runs.
    double firedAt = -1;
    a->CallLater(0.5, [&] { fired.push_back("a"); firedAt = Time::GameTime(); });
    LaterId cancelled = b->CallLater(0.5, [&] { fired.push_back("b"); });
    c->CallLater(0.5, [&] { fired.push_back("c"); });
    // Disabling the component or deactivating the object does not cancel a delayed call, though
    // deactivating does end routines. These two calls are expected to run.
    b->CallLater(0.6, [&] { fired.push_back("b-disabled"); });
    a->CallLater(0.6, [&] { fired.push_back("a-inactive"); });
    EXPECT_TRUE(b->IsCallPending(cancelled));
    b->CancelLater(cancelled);
    EXPECT_FALSE(b->IsCallPending(cancelled));
    scene.Destroy(&c->Owner());
    b->SetEnabled(false);
    a->Owner().SetActive(false);
    // Stops short of 0.5 s; the next run reaches 0.7 s, past both due times. Calls run by due
    // time, and those due together run in the order they were made.
    client.Run(0.45);
    EXPECT_TRUE(fired.empty());
    client.Run(0.25);
    EXPECT_EQ(fired, (std::vector<std::string>{"a", "b-disabled", "a-inactive"}));
    EXPECT_GE(firedAt, 0.5 - 1e-9);
    client.Run(1.0);
    EXPECT_EQ(fired.size(), 3u) << "one-shot";
}

TEST(DelayedCalls, ACallCancelledByAnEarlierCallOfTheSameFrameDoesNotRun) {
    TestClient client;
    auto* r = client.GetScene().CreateObject("r")->Add<Runner>();
    bool secondRan = false;
    // Declared before the first lambda, which captures it by reference and reads the id when it
    // runs, after the assignment below.
    LaterId second = 0;
    r->CallLater(0.1, [&] { r->CancelLater(second); });
    second = r->CallLater(0.1, [&] { secondRan = true; });
    client.Run(0.2);
    EXPECT_FALSE(secondRan);
}

TEST(DelayedCalls, CancellingAllFromInsideOneAlsoCancelsTheComponentsCallsDueLaterInTheSameFrame) {
    TestClient client;
    auto* r = client.GetScene().CreateObject("r")->Add<Runner>();
    auto* other = client.GetScene().CreateObject("other")->Add<Runner>();
    std::vector<std::string> fired;
    r->CallLater(0.1, [&] {
        fired.push_back("first");
        // Without an id this cancels all calls the component has waiting at this moment. The call
        // made on the next line comes after that and survives.
        r->CancelLater();
        r->CallLater(0, [&] { fired.push_back("made after cancelling"); });
    });
    r->CallLater(0.1, [&] { fired.push_back("same time"); });
    other->CallLater(0.1, [&] { fired.push_back("other component"); });
    r->CallLater(0.15, [&] { fired.push_back("later in the same frame"); });
    r->CallLater(0.5, [&] { fired.push_back("a later frame"); });
    // One long frame holds every call due by 0.2 s.
    client.GetRuntime().Frame(0.2);
    // The call with a delay of 0 is not in the list yet: a call made during a frame's calls waits
    // for a later frame, even when it is already due.
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "other component"}));
    client.Run(1.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "other component", "made after cancelling"}));
}

}  // namespace
