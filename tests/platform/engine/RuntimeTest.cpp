#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Time.h"
#include "support/TestClient.h"

namespace {

TEST(TimeScale, ValuesThatAreNotFiniteOrBelowZeroAreRefusedWithALogLine) {
    TestClient client;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float Scale;
        float Kept;
        bool Refused;
    };
    Case cases[] = {
        {2, 2, false}, {nan, 2, true}, {inf, 2, true}, {-inf, 2, true}, {-1, 2, true},
        {0, 0, false}, {nan, 0, true}, {0.5f, 0.5f, false}, {1, 1, false},
    };
    for (const auto& c : cases) {
        LogCapture log;
        Time::SetTimeScale(c.Scale);
        EXPECT_EQ(Time::TimeScale(), c.Kept) << "asked for " << c.Scale;
        EXPECT_EQ(log.Contains("SetTimeScale"), c.Refused) << "asked for " << c.Scale;
    }
    // Game time and the physics steps go on as before.
    int64_t steps = client.GetRuntime().PhysicsStepCount();
    double before = Time::GameTime();
    client.Run(1.0);
    EXPECT_NEAR(Time::GameTime() - before, 1.0, TestClient::FRAME_TIME);
    EXPECT_NEAR(static_cast<double>(client.GetRuntime().PhysicsStepCount() - steps), 50, 1);
}

TEST(Runtime, RunForAndRunUntilEndWhileTheGameIsPausedByCountingUnscaledTime) {
    TestClient client;
    Runtime& runtime = client.GetRuntime();
    int frames = 0;
    int pauseAtFrame = -1;
    // Should the loops never end, the game is unpaused after many frames, so the test fails instead of hanging.
    auto counter = runtime.AddSystem(FramePhase::FrameStart, [&] {
        ++frames;
        if (frames == pauseAtFrame) runtime.SetTimeScale(0);
        if (frames == 10000) runtime.SetTimeScale(1);
    });

    runtime.SetTimeScale(0);
    client.Run(1.0);
    EXPECT_NEAR(frames, 60, 1);
    EXPECT_EQ(Time::GameTime(), 0.0);

    frames = 0;
    EXPECT_FALSE(runtime.RunUntil([] { return false; }, 0.5));
    EXPECT_NEAR(frames, 30, 1);

    // Paused half way: half a second of game time, then half a second of paused frames.
    runtime.SetTimeScale(1);
    frames = 0;
    pauseAtFrame = 31;
    client.Run(1.0);
    EXPECT_NEAR(frames, 60, 1);
    EXPECT_NEAR(Time::GameTime(), 0.5, TestClient::FRAME_TIME);
}

TEST(Runtime, ALongFrameRunsNoBurstOfPhysicsStepsWhateverTheTimeScale) {
    // The longest frame accepted is 0.333 s, so 16 physics steps at most.
    const int64_t MOST_STEPS = 17;
    struct Case {
        float Scale;
        double Frame;
    };
    Case cases[] = {{1, 5.0}, {2, 5.0}, {4, 0.3}, {100, TestClient::FRAME_TIME}, {1e30f, TestClient::FRAME_TIME}};
    for (const auto& c : cases) {
        TestClient client;
        Runtime& runtime = client.GetRuntime();
        runtime.SetTimeScale(c.Scale);
        runtime.Frame(c.Frame);
        EXPECT_LE(runtime.PhysicsStepCount(), MOST_STEPS) << "scale " << c.Scale << ", frame " << c.Frame;
        EXPECT_LE(Time::GameTime(), 0.34) << "scale " << c.Scale << ", frame " << c.Frame;
        EXPECT_LE(Time::DeltaTime(), 0.34f) << "scale " << c.Scale << ", frame " << c.Frame;
    }
    // Ordinary frames still run at the scale's speed.
    TestClient client;
    client.GetRuntime().SetTimeScale(2);
    client.Run(2.0);
    EXPECT_NEAR(Time::UnscaledTime(), 1.0, TestClient::FRAME_TIME);
    EXPECT_NEAR(static_cast<double>(client.GetRuntime().PhysicsStepCount()), 100, 1);
}

}  // namespace
