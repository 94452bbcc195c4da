#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The client's end of a transport to the room server. The room client
// sends through it and polls it once per frame for what has arrived.
class RoomConnection {
public:
    enum class State { Connecting, Open, Closed };

    virtual ~RoomConnection() = default;
    virtual State GetState() const = 0;
    // Messages sent before the connection is open wait for it.
    virtual void Send(const std::vector<uint8_t>& bytes, bool reliable) = 0;
    // Appends every message due now, in arrival order.
    virtual void Poll(std::vector<std::vector<uint8_t>>& received) = 0;
    virtual void Close() = 0;
    // The clock the client measures round trips and estimates server time with, seconds.
    virtual double Clock() const = 0;
    // Why the connection closed, when it did not close on request.
    virtual std::string CloseReason() const { return {}; }
    uint64_t BytesSent() const { return bytesSent_; }
    uint64_t BytesReceived() const { return bytesReceived_; }

protected:
    uint64_t bytesSent_ = 0;
    uint64_t bytesReceived_ = 0;
};

// Opens a connection to the room service (the transport the client was configured with).
using RoomConnector = std::function<std::unique_ptr<RoomConnection>()>;
