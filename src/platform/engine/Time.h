#pragma once

#include <cstdint>

// Game time of the current client. Inside a physics step the time and the
// delta are the physics step's, elsewhere the frame's.
class Time {
public:
    static double GameTime();
    static float DeltaTime();
    static float PhysicsStepLength();
    // Time of the last physics step.
    static double PhysicsStepTime();
    static double UnscaledTime();
    static float UnscaledDeltaTime();
    static int64_t FrameCount();
    static float TimeScale();
    static void SetTimeScale(float scale);
    static bool InPhysicsStep();
};
