#include "character/EffectsManager.h"

PerClient<Ref<EffectsManager>> EffectsManager::Instance;

void EffectsManager::Awake() { *Instance = Ref<EffectsManager>(this); }
