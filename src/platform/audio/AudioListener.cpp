/*
 * Keeps one volume and one pause flag per client, so the static accessors read and write the
 * current client's values; a NaN or infinite volume is stored as 0.
 */
#include "platform/audio/AudioListener.h"

#include <cmath>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Math.h"

namespace {
struct ListenerState {
    float Volume = 1;
    bool Paused = false;
};
PerClient<ListenerState> listener;
}  // namespace

float AudioListener::Volume() { return listener->Volume; }
void AudioListener::SetVolume(float volume) { listener->Volume = std::isfinite(volume) ? Math::Clamp01(volume) : 0.0f; }
bool AudioListener::Paused() { return listener->Paused; }
void AudioListener::SetPaused(bool paused) { listener->Paused = paused; }
