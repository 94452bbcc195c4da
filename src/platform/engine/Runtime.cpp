/*
 * Advances one client's clocks and scene, frame by frame. RunFor, RunUntil and RunRealTime differ
 * in when they stop and how they pace themselves, but they all end in Frame, which limits the time
 * given, runs the physics steps that fit and then the once-per-frame passes. A load asked for
 * during a frame is parked in pendingScene_ and carried out after the last pass, when nothing is
 * walking the scene. The Time functions forward to the current client's Runtime, so their clock
 * values change meaning while a physics step runs.
 */
#include "platform/engine/Runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"

namespace {
PerClient<Runtime> currentRuntime;
}

Runtime::Runtime() : scene_(std::make_unique<Scene>("", -1)) {}

Runtime::~Runtime() {
    // The scene's components may still stop routines and cancel calls, and reach the scene, as they go.
    CloseClient();
}

void Runtime::CloseClient() {
    // A load asked for from here on never happens: the client is going.
    replacingScene_ = true;
    pendingScene_ = SceneRequest{};
    scene_->DestroyAll();
}

Runtime& Runtime::Current() { return *currentRuntime; }

void Runtime::Apply(const EngineSettings& settings) {
    SetTargetFrameRate(settings.FrameRate);
    maxDeltaTime_ = settings.MaxDeltaTime;
}

// Zero or less falls back to 60, so the divisions by targetFrameRate_ have a positive divisor.
void Runtime::SetTargetFrameRate(int framesPerSecond) {
    targetFrameRate_ = framesPerSecond > 0 ? framesPerSecond : 60;
}

double Runtime::FrameTime() const { return fixedFrameTime_ > 0 ? fixedFrameTime_ : 1.0 / targetFrameRate_; }

Subscription Runtime::AddSystem(FramePhase phase, std::function<void()> system) {
    return systems_[static_cast<int>(phase)].Subscribe(std::move(system));
}

void Runtime::RunSystems(FramePhase phase) { systems_[static_cast<int>(phase)].Raise(); }

void Runtime::Frame(double deltaSeconds) {
    // Written as a negation so that NaN, which fails every comparison, becomes 0 along with
    // negative times.
    if (!(deltaSeconds >= 0)) deltaSeconds = 0;
    if (deltaSeconds > maxDeltaTime_) deltaSeconds = maxDeltaTime_;
    unscaledDelta_ = static_cast<float>(deltaSeconds);
    unscaledTime_ += deltaSeconds;
    // The cap holds for scaled time too, so a hitch at a high scale runs no burst of physics steps.
    double scaled = std::min(deltaSeconds * timeScale_, maxDeltaTime_);
    frameDelta_ = static_cast<float>(scaled);
    double target = gameTime_ + scaled;

    inFrame_ = true;
    RunSystems(FramePhase::FrameStart);
    // Step times come from the whole count, so rounding does not build up, and 1e-9 lets a step
    // due exactly at the target run. From 0 with a target of 0.05, the steps at 0.02 and 0.04 run;
    // 0.06 waits for a later frame.
    while (static_cast<double>(fixedSteps_ + 1) * PHYSICS_STEP <= target + 1e-9) {
        ++fixedSteps_;
        // While this is set, GameTime and DeltaTime answer with the step's values; gameTime_
        // itself moves only after the loop.
        inPhysicsStep_ = true;
        scene_->RunBegins();
        scene_->PhysicsStepAll();
        routines_.ResumePhysicsStep(fixedSteps_);
        RunSystems(FramePhase::PhysicsStep);
        inPhysicsStep_ = false;
    }
    gameTime_ = target;

    RunSystems(FramePhase::ServiceDrain);
    scene_->RunBegins();
    scene_->FrameAll();
    routines_.ResumeFrame(gameTime_, frameCount_);
    calls_.RunDue(gameTime_);
    RunSystems(FramePhase::Animation);
    scene_->LateFrameAll();
    scene_->ProcessDestroyed();
    if (pendingScene_.Build) {
        // Taken out and cleared before the replacement, so a load requested while the new scene is
        // built or wakes survives until the next frame's end.
        SceneRequest request = std::move(pendingScene_);
        pendingScene_ = SceneRequest{};
        ReplaceScene(request);
    }
    // Raised last, so waits begun during the frame carry the same number that ResumeFrame was
    // given.
    ++frameCount_;
    inFrame_ = false;
}

double Runtime::StepCounted() {
    double before = gameTime_;
    Step();
    double ran = gameTime_ - before;
    return ran > 0 ? ran : unscaledDelta_;
}

void Runtime::RunFor(double seconds) {
    // The tolerance saves an extra frame when the summed frame times end a rounding error short of
    // `seconds`.
    for (double ran = 0; ran + 1e-9 < seconds;) ran += StepCounted();
}

bool Runtime::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    // The condition is tested before the first frame and before the time limit, so success on the
    // last permitted frame still returns true.
    for (double ran = 0; !done(); ran += StepCounted())
        if (ran + 1e-9 >= maxSeconds) return false;
    return true;
}

void Runtime::RunRealTime(const std::function<bool()>& keepRunning) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    while (keepRunning()) {
        auto frameStart = Clock::now();
        double delta = std::chrono::duration<double>(frameStart - last).count();
        last = frameStart;
        Frame(fixedFrameTime_ > 0 ? fixedFrameTime_ : delta);
        // The deadline counts from the frame's start, so the work done is part of the interval; a
        // frame that overran it goes on without sleeping.
        auto next = frameStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / targetFrameRate_));
        std::this_thread::sleep_until(next);
    }
}

void Runtime::RequestSceneLoad(SceneRequest request) { pendingScene_ = std::move(request); }

void Runtime::LoadSceneNow(const SceneRequest& request) {
    if (inFrame_ || replacingScene_)
        RequestSceneLoad(request);
    else
        ReplaceScene(request);
}

void Runtime::ReplaceScene(const SceneRequest& request) {
    replacingScene_ = true;
    // Clears the flag on leaving the function, also when the builder throws.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{replacingScene_};
    // The old scene goes first, so that its components see the old state while they go.
    scene_->DestroyAll();
    scene_ = std::make_unique<Scene>(request.Name, request.BuildIndex);
    scene_->BeginBuild();
    try {
        if (request.Build) request.Build(*scene_);
    } catch (...) {
        // The build is closed on failure too, which wakes what was built so far; EventSceneLoaded
        // is then not raised.
        scene_->EndBuild();
        throw;
    }
    scene_->EndBuild();
    EventSceneLoaded.Raise(*scene_);
}

void Runtime::SetTimeScale(float scale) {
    if (!std::isfinite(scale) || scale < 0) {
        Log::Warning("Time::SetTimeScale - refused {}; the time scale stays {}", scale, timeScale_);
        return;
    }
    timeScale_ = scale;
}

double Runtime::DueTime(double seconds, const char* caller) const {
    if (std::isnan(seconds)) {
        Log::Warning("{} - a wait of NaN seconds is taken as none", caller);
        seconds = 0;
    }
    return GameTime() + std::max(0.0, seconds);
}

double Time::GameTime() { return Runtime::Current().GameTime(); }
float Time::DeltaTime() { return Runtime::Current().DeltaTime(); }
float Time::PhysicsStepLength() { return static_cast<float>(Runtime::PHYSICS_STEP); }
double Time::PhysicsStepTime() { return Runtime::Current().PhysicsStepTime(); }
double Time::UnscaledTime() { return Runtime::Current().UnscaledTime(); }
float Time::UnscaledDeltaTime() { return Runtime::Current().UnscaledDeltaTime(); }
int64_t Time::FrameCount() { return Runtime::Current().FrameCount(); }
float Time::TimeScale() { return Runtime::Current().TimeScale(); }
void Time::SetTimeScale(float scale) { Runtime::Current().SetTimeScale(scale); }
bool Time::InPhysicsStep() { return Runtime::Current().InPhysicsStep(); }
