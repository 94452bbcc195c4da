#pragma once

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/particles/ParticleSystem.h"

// The scene's shared particle effects. Users place one at a point and emit
// the number of particles their own rules say.
class EffectsManager : public Component {
public:
    static PerClient<Ref<EffectsManager>> Instance;

    // Set by the scene builder.
    Ref<ParticleSystem> ShotsCollisionsFx;  // a shot hitting the map
    Ref<ParticleSystem> ShotsBloodFx;       // a hit on a character
    Ref<ParticleSystem> ShotsMetalFx;       // a hit on a car
    Ref<ParticleSystem> MedicalFx;          // healing

private:
    void OnCreate() override;
};
