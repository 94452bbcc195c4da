#pragma once

#include "platform/engine/DataFile.h"

// data/engine.json: the runtime's own tuning. The physics step is fixed
// at 50 per second: game logic counts on it.
struct EngineSettings {
    int FrameRate = 60;
    double MaxDeltaTime = 0.333;

    static void Describe(DataSchema<EngineSettings>& s) {
        s.Field("frameRate", &EngineSettings::FrameRate, 1, 240, "frames per second of the real-time loop");
        s.Field("maxDeltaTime", &EngineSettings::MaxDeltaTime, 0.01, 1.0,
                "seconds of the longest frame; a longer stall is cut to this, so a hitch never runs a burst of physics steps");
    }
};
