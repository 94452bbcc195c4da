/*
 * Holds answers posted from other threads and hands the due ones to the client's frame. Creation
 * registers the drain with the current runtime through a weak pointer, so that registration does
 * not keep the queue alive.
 */
#include "platform/backend/CallbackQueue.h"

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

std::shared_ptr<CallbackQueue> CallbackQueue::CreateForCurrentClient() {
    auto queue = std::make_shared<CallbackQueue>();
    std::weak_ptr<CallbackQueue> weak = queue;
    Runtime& runtime = Runtime::Current();
    queue->drain_ = runtime.AddSystem(FramePhase::ServiceDrain, [weak, &runtime] {
        if (auto q = weak.lock()) q->Drain(runtime.FrameCount());
    });
    return queue;
}

int64_t CallbackQueue::StampNow() { return Runtime::Current().WaitStampFrame(); }

void CallbackQueue::Post(int64_t stamp, std::string operation, std::function<void()> call) {
    std::lock_guard lock(mutex_);
    items_.push_back(Item{stamp, std::move(operation), std::move(call)});
}

void CallbackQueue::Drain(int64_t frame) {
    std::deque<Item> due;
    {
        std::lock_guard lock(mutex_);
        std::deque<Item> later;
        // An item stamped 7 stays behind while frame 7 drains and runs in frame 8. Both groups
        // keep their posting order.
        for (auto& item : items_) (item.Stamp < frame ? due : later).push_back(std::move(item));
        items_ = std::move(later);
    }
    // The mutex is free again here, so a call may post to this queue without deadlock.
    for (auto& item : due) {
        try {
            item.Call();
        } catch (const std::exception& error) {
            Log::Error("CallbackQueue::Drain - the answer to {} failed: {}", item.Operation, error.what());
        } catch (...) {
            Log::Error("CallbackQueue::Drain - the answer to {} failed", item.Operation);
        }
    }
}

size_t CallbackQueue::Pending() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}
