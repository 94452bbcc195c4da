#pragma once

#include "platform/engine/Component.h"

// The ears of the scene (on the camera). Its volume and pause switch are the
// client's, whichever object carries the listener.
class AudioListener : public Component {
public:
    static float Volume();
    // 0..1.
    static void SetVolume(float volume);
    static bool Paused();
    static void SetPaused(bool paused);
};
