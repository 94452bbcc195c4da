#pragma once

#include "platform/engine/DataFile.h"

// The runtime's own tuning (data/engine.json). The physics step is fixed
// at 50 per second: game logic counts on it.
struct EngineSettings {
    // Frames per second of the real-time loop.
    int FrameRate = 60;
    // The longest frame the runtime accepts; a longer stall is cut to this,
    // so a hitch never runs a burst of physics steps.
    double MaxDeltaTime = 0.333;

    static void Describe(DataSchema<EngineSettings>& s) {
        s.Field("frameRate", &EngineSettings::FrameRate, 60, 1, 240);
        s.Field("maxDeltaTime", &EngineSettings::MaxDeltaTime, 0.333, 0.01, 1.0);
    }
};
