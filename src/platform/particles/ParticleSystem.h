#pragma once

#include <cstdint>
#include <deque>

#include "platform/engine/Component.h"

// A particle effect. Headless it keeps counts and flags (how many were
// emitted, how many live, whether it plays and emits); the desktop front-end
// draws from the same state.
class ParticleSystem : public Component {
public:
    float Duration = 5;        // seconds of one cycle
    bool Loop = true;
    float StartLifetime = 5;   // seconds each particle lives
    float RateOverTime = 10;   // particles per second while emitting
    int MaxParticles = 1000;
    bool PlayOnCreate = true;

    bool EmissionEnabled() const { return emissionEnabled_; }
    // The emission module: off stops new particles from the rate, not from Emit.
    void SetEmissionEnabled(bool enabled) { emissionEnabled_ = enabled; }

    void Play(bool withChildren = true);
    // Stops emitting; the live particles die out unless `clear`.
    void Stop(bool withChildren = true, bool clear = false);
    void Pause(bool withChildren = true);
    void Clear(bool withChildren = true);
    // Emits `count` particles at once (also when not playing), up to MaxParticles.
    void Emit(int count);

    bool IsPlaying() const { return playing_ && !paused_; }
    bool IsPaused() const { return paused_; }
    bool IsEmitting() const { return IsPlaying() && emissionEnabled_ && (Loop || time_ < Duration); }
    int ParticleCount() const { return alive_; }
    int64_t TotalEmitted() const { return totalEmitted_; }
    // How many Emit calls there were.
    int64_t EmitCalls() const { return emitCalls_; }
    float Time() const { return time_; }

protected:
    void OnBegin() override;
    void OnFrame() override;

private:
    template <class F> void ForTree(bool withChildren, F&& f);
    void Add(int count);
    void Expire();

    struct Batch {
        double DeathTime;
        int Count;
    };
    bool emissionEnabled_ = true;
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0;
    double carry_ = 0;
    int alive_ = 0;
    int64_t totalEmitted_ = 0;
    int64_t emitCalls_ = 0;
    std::deque<Batch> batches_;
};
