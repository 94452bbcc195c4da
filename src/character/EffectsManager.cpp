/*
 * Makes the scene's effects component reachable through a per-client instance, set on creation.
 */
#include "character/EffectsManager.h"

PerClient<Ref<EffectsManager>> EffectsManager::Instance;

void EffectsManager::OnCreate() { *Instance = Ref<EffectsManager>(this); }
