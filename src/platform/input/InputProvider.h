#pragma once

#include "platform/input/InputFrame.h"

// Where a client's input comes from: a script (tests, the simulator) or the
// desktop window. Polled once at the start of every frame.
class InputProvider {
public:
    virtual ~InputProvider() = default;
    // Fills `frame` (empty on entry) with what is held and where, this frame.
    virtual void Poll(InputFrame& frame) = 0;
};
