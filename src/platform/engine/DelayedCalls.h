#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

// Identifies a delayed call; 0 is none.
using InvokeId = uint64_t;

// One-shot calls at a game time, run once per frame after the routines.
// A call with an owner is dropped once its owner is destroyed.
class DelayedCalls {
public:
    InvokeId Add(double dueTime, std::function<void()> call, std::shared_ptr<bool> ownerLife, const void* owner);
    void Cancel(InvokeId id);
    void CancelAllOf(const void* owner);
    bool IsPending(InvokeId id) const;
    size_t PendingCount() const { return calls_.size(); }
    // Runs the calls due by `now`; calls added meanwhile wait for a later frame.
    void RunDue(double now);

private:
    struct Entry {
        InvokeId Id;
        std::function<void()> Call;
        std::shared_ptr<bool> OwnerLife;
        const void* Owner;
    };
    InvokeId nextId_ = 1;
    std::map<std::pair<double, InvokeId>, Entry> calls_;
    std::map<InvokeId, double> dueById_;
};
