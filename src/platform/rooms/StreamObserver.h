#pragma once

#include "platform/rooms/RoomTypes.h"
#include "platform/rooms/ViewStream.h"

// A component whose state its NetworkView streams: the owner writes at each
// serialisation tick, the other clients read with the sender's stamp.
class StreamObserver {
public:
    virtual ~StreamObserver() = default;
    virtual void StreamState(ViewStream& stream, const CallInfo& info) = 0;
};
