/*
 * Simulates an effect by counting: particles born together form a batch with one time of death,
 * and no single particle is tracked. Each frame OnFrame drops dead batches, turns the rate into
 * whole particles and moves the cycle on. Play, Stop, Pause and Clear change the flags and counts
 * of one system or, through ForTree, of those below it too. alive_ must stay the sum of the batch
 * counts, so the two change together.
 */
#include "platform/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

template <class F>
void ParticleSystem::ForTree(bool withChildren, F&& f) {
    if (!withChildren) {
        f(*this);
        return;
    }
    for (ParticleSystem* p : Owner().GetAllInChildren<ParticleSystem>(true)) f(*p);
}

void ParticleSystem::OnBegin() {
    // Only this system: others start by their own PlayOnCreate. One that was played and then
    // paused beforehand stays paused.
    if (PlayOnCreate && !playing_) Play(false);
}

void ParticleSystem::Play(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& p) {
        // Resuming keeps the cycle time and the fraction in carry_; only a fresh start resets
        // them.
        if (p.paused_) {
            p.paused_ = false;
            return;
        }
        if (p.playing_) return;
        p.playing_ = true;
        p.time_ = 0;
        p.carry_ = 0;
    });
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
    ForTree(withChildren, [clear](ParticleSystem& p) {
        p.playing_ = p.paused_ = false;
        p.time_ = 0;
        if (clear) {
            p.batches_.clear();
            p.alive_ = 0;
        }
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& p) {
        if (p.playing_) p.paused_ = true;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForTree(withChildren, [](ParticleSystem& p) {
        p.batches_.clear();
        p.alive_ = 0;
    });
}

void ParticleSystem::Add(int count) {
    int room = std::max(MaxParticles, 0) - alive_;
    // With 1000 allowed, 990 alive and 25 asked for, 10 are added. Lowering MaxParticles below
    // alive_ makes room negative, which counts as none.
    int n = std::clamp(count, 0, std::max(room, 0));
    if (n == 0) return;
    batches_.push_back(Batch{Time::GameTime() + std::max(StartLifetime, 0.0f), n});
    alive_ += n;
    totalEmitted_ += n;
}

void ParticleSystem::Emit(int count) {
    ++emitCalls_;
    // Frees the places of the dead first, so that they do not count against MaxParticles.
    Expire();
    Add(count);
}

void ParticleSystem::Expire() {
    double now = Time::GameTime();
    while (!batches_.empty() && batches_.front().DeathTime <= now) {
        alive_ -= batches_.front().Count;
        batches_.pop_front();
    }
}

void ParticleSystem::OnFrame() {
    if (paused_) return;
    Expire();
    if (!playing_) return;
    float dt = Time::DeltaTime();
    if (IsEmitting() && std::isfinite(RateOverTime) && RateOverTime > 0) {
        // The fraction is carried over: at 10 per second and 0.016 s a frame, carry_ reaches 1.12
        // on the seventh frame, which emits one and keeps 0.12.
        carry_ += static_cast<double>(RateOverTime) * dt;
        double whole = std::floor(carry_);
        carry_ -= whole;
        // Capped before the cast, as a double too large for an int has no defined result.
        Add(static_cast<int>(std::min(whole, 1e6)));
    }
    time_ += dt;
    // A single cycle counts as playing until its last particle is gone, though emission ends at
    // Duration.
    if (!Loop && time_ >= Duration && alive_ == 0) playing_ = false;
    if (Loop && Duration > 0 && time_ >= Duration) time_ = std::fmod(time_, Duration);
}
