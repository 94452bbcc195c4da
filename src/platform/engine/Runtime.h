#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/DelayedCalls.h"
#include "platform/engine/EngineSettings.h"
#include "platform/engine/Event.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/Scene.h"

// Points of a frame where the platform layers (input, physics, services,
// animation) do their part.
enum class FramePhase { FrameStart, PhysicsStep, ServiceDrain, Animation };

// The loop of one client. A frame runs, in order: the physics steps due
// (each: OnPhysicsStep, routines waiting for the step, the physics world and
// its contacts), the service queues, OnFrame, routines waiting for seconds or
// the next frame, delayed calls, animation, OnLateFrame, deferred destruction
// and a requested scene load.
class Runtime {
public:
    static constexpr double PHYSICS_STEP = 0.02;

    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The runtime of the current client.
    static Runtime& Current();
    // Destroys the scene's objects while the client's statics still stand (see ClientContext).
    void CloseClient();

    // Frame rate and the longest frame accepted, from data/engine.json.
    void Apply(const EngineSettings& settings);
    void SetTargetFrameRate(int framesPerSecond);
    int TargetFrameRate() const { return targetFrameRate_; }
    // A fixed frame time makes every run the same (tests, simulator); 0 uses the target frame rate.
    void SetFixedFrameTime(double seconds) { fixedFrameTime_ = seconds; }
    double FrameTime() const;

    void Frame(double deltaSeconds);
    void Step() { Frame(FrameTime()); }
    // Frames of FrameTime() until `seconds` of game time have passed; a frame
    // of a paused game (time scale 0) counts its unscaled time instead, so both end.
    void RunFor(double seconds);
    // Frames until `done` returns true or `maxSeconds` of game time pass (counted as RunFor does); returns done().
    bool RunUntil(const std::function<bool()>& done, double maxSeconds);
    // Real-time loop at the target frame rate while `keepRunning` returns true.
    void RunRealTime(const std::function<bool()>& keepRunning);

    Scene& ActiveScene() { return *scene_; }
    RoutineScheduler& Routines() { return routines_; }
    DelayedCalls& Calls() { return calls_; }

    [[nodiscard]] Subscription AddSystem(FramePhase phase, std::function<void()> system);

    struct SceneRequest {
        std::string Name;
        int BuildIndex = -1;
        std::function<void(Scene&)> Build;
    };
    // Replaces the scene at the end of this frame (see SceneLoader); a later request wins.
    void RequestSceneLoad(SceneRequest request);
    // Replaces the scene now (start-up, tests): the old one is destroyed, the
    // new one built, and its objects wake together once it is built. Asked for
    // inside a frame or while a scene is being replaced, the load waits for the
    // frame's end instead, so that nothing still walking the old scene loses it.
    void LoadSceneNow(const SceneRequest& request);
    bool SceneLoadPending() const { return static_cast<bool>(pendingScene_.Build); }
    // Raised after a scene has been built and its objects woken.
    Event<Scene&> EventSceneLoaded;

    // Time values (see Time).
    double GameTime() const { return inPhysicsStep_ ? PhysicsStepTime() : gameTime_; }
    double PhysicsStepTime() const { return static_cast<double>(fixedSteps_) * PHYSICS_STEP; }
    float DeltaTime() const { return inPhysicsStep_ ? static_cast<float>(PHYSICS_STEP) : frameDelta_; }
    double UnscaledTime() const { return unscaledTime_; }
    float UnscaledDeltaTime() const { return unscaledDelta_; }
    int64_t FrameCount() const { return frameCount_; }
    int64_t PhysicsStepCount() const { return fixedSteps_; }
    // The frame a wait for the next frame counts from: this one inside a frame,
    // the last one between frames.
    int64_t WaitStampFrame() const { return inFrame_ ? frameCount_ : frameCount_ - 1; }
    float TimeScale() const { return timeScale_; }
    // Refuses (and logs) a scale that is not finite or is below zero.
    void SetTimeScale(float scale);
    // The game time at which a wait of `seconds` ends: now for a negative or
    // NaN wait (NaN is logged under `caller`), never (infinity) for an infinite one.
    double DueTime(double seconds, const char* caller) const;
    bool InPhysicsStep() const { return inPhysicsStep_; }

private:
    void RunSystems(FramePhase phase);
    // One frame; returns the game time it ran, or its unscaled time when game time stood still.
    double StepCounted();
    void ReplaceScene(const SceneRequest& request);

    std::unique_ptr<Scene> scene_;
    RoutineScheduler routines_;
    DelayedCalls calls_;
    Event<> systems_[4];
    SceneRequest pendingScene_;

    int targetFrameRate_ = 60;
    double fixedFrameTime_ = 0;
    double maxDeltaTime_ = EngineSettings{}.MaxDeltaTime;
    double gameTime_ = 0;
    int64_t fixedSteps_ = 0;
    float frameDelta_ = 0;
    double unscaledTime_ = 0;
    float unscaledDelta_ = 0;
    int64_t frameCount_ = 0;
    float timeScale_ = 1;
    bool inPhysicsStep_ = false;
    bool inFrame_ = false;
    bool replacingScene_ = false;
};
