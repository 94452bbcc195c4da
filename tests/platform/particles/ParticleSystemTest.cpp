/*
 * Checks how particle systems emit, play, stop and end over simulated time. MakeEffect gives the
 * tests a common effect, and they then call Emit or Play, run the client and compare the counters.
 * Playing and emitting are separate states: a system can go on playing with its emission switched
 * off.
 */
#include <gtest/gtest.h>

#include "platform/engine/SceneObject.h"
#include "platform/particles/ParticleSystem.h"
#include "support/TestClient.h"

namespace {

// Particles live 1 s and come at 20 a second; the run times and counts in the tests follow from
// these two numbers. The scene owns the result.
ParticleSystem* MakeEffect(TestClient& client, const char* name, bool playOnCreate, Transform* parent = nullptr) {
    SceneObject* o = client.GetScene().CreateObject(name, parent);
    auto* p = o->Add<ParticleSystem>();
    p->PlayOnCreate = playOnCreate;
    p->StartLifetime = 1;
    p->RateOverTime = 20;
    return p;
}

TEST(ParticleSystem, EmitAddsParticlesThatLiveTheirLifetime) {
    TestClient client;
    ParticleSystem* blood = MakeEffect(client, "Blood", false);
    blood->MaxParticles = 20;
    blood->Emit(14);
    blood->Emit(14);
    // Of the 28 requested, 14 and then 6 fit under the limit of 20; the rest are dropped and not
    // counted as emitted.
    EXPECT_EQ(blood->ParticleCount(), 20);
    EXPECT_EQ(blood->EmitCalls(), 2);
    EXPECT_FALSE(blood->IsPlaying());
    client.Run(1.1);
    EXPECT_EQ(blood->ParticleCount(), 0);
    EXPECT_EQ(blood->TotalEmitted(), 20);
}

TEST(ParticleSystem, PlayingEmitsAtItsRateUntilEmissionIsSwitchedOff) {
    TestClient client;
    ParticleSystem* smoke = MakeEffect(client, "Smoke", true);
    client.Run(1);
    EXPECT_TRUE(smoke->IsPlaying());
    EXPECT_TRUE(smoke->IsEmitting());
    EXPECT_NEAR(static_cast<double>(smoke->TotalEmitted()), 20, 1);
    smoke->SetEmissionEnabled(false);
    int64_t emitted = smoke->TotalEmitted();
    client.Run(2);
    EXPECT_EQ(smoke->TotalEmitted(), emitted);
    // Two seconds outlast the 1 s lifetime, so the last particles are gone.
    EXPECT_EQ(smoke->ParticleCount(), 0);
    EXPECT_TRUE(smoke->IsPlaying());
    EXPECT_FALSE(smoke->IsEmitting());
    smoke->Emit(5);  // an explicit emit still works
    EXPECT_EQ(smoke->ParticleCount(), 5);
}

TEST(ParticleSystem, StopLetsParticlesDieOutOrClearsThemAndReachesChildren) {
    TestClient client;
    ParticleSystem* trail = MakeEffect(client, "Trail", false);
    ParticleSystem* sparks = MakeEffect(client, "Sparks", false, &trail->GetTransform());
    trail->Play();
    EXPECT_TRUE(sparks->IsPlaying());
    client.Run(0.5);
    EXPECT_GT(sparks->ParticleCount(), 0);
    trail->Stop();
    EXPECT_FALSE(sparks->IsPlaying());
    EXPECT_GT(trail->ParticleCount(), 0);
    client.Run(1.1);
    EXPECT_EQ(trail->ParticleCount(), 0);
    // Play(false) leaves the child alone, unlike the plain Play above.
    trail->Play(false);
    client.Run(0.5);
    EXPECT_FALSE(sparks->IsPlaying());
    // Here the particles vanish at once; after the plain Stop they had to age out.
    trail->Stop(true, true);
    EXPECT_EQ(trail->ParticleCount(), 0);
}

TEST(ParticleSystem, AOneShotEffectStopsEmittingAfterItsDuration) {
    TestClient client;
    ParticleSystem* blast = MakeEffect(client, "Blast", false);
    blast->Loop = false;
    blast->Duration = 0.5f;
    blast->Play();
    client.Run(0.4);
    EXPECT_TRUE(blast->IsEmitting());
    client.Run(0.3);
    EXPECT_FALSE(blast->IsEmitting());
    // Emission ended at 0.5 s, so by 2.2 s the last particle has died and playing ends too.
    client.Run(1.5);
    EXPECT_FALSE(blast->IsPlaying());
}

}  // namespace
