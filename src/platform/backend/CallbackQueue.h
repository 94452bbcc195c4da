#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/engine/Event.h"

// Answers of a service on their way into one client's frame. Any thread may
// post; the client runs them in its ServiceDrain phase, each no sooner than
// the frame after the one stamped on it, so an answer never arrives in the
// frame that asked. Items posted while draining wait for the next frame.
// A callback that throws is logged with the operation it answers and
// dropped; the calls after it still run.
class CallbackQueue : public std::enable_shared_from_this<CallbackQueue> {
public:
    // A queue drained by the current client's runtime.
    static std::shared_ptr<CallbackQueue> CreateForCurrentClient();

    // The stamp to give a request made now: this frame inside a frame, the last one between frames.
    static int64_t StampNow();
    // `operation` names what the call answers, for the log line should it fail.
    void Post(int64_t stamp, std::string operation, std::function<void()> call);
    // Runs the due calls; the runtime calls it once per frame.
    void Drain(int64_t frame);
    size_t Pending() const;

private:
    struct Item {
        int64_t Stamp;
        std::string Operation;
        std::function<void()> Call;
    };
    mutable std::mutex mutex_;
    std::deque<Item> items_;
    Subscription drain_;
};
