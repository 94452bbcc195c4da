#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// Identifies a delayed call; 0 is none.
using LaterId = uint64_t;

// One-shot calls at a game time, run once per frame after the routines.
// A call with an owner is dropped once its owner is destroyed.
class DelayedCalls {
public:
    LaterId Add(double dueTime, std::function<void()> call, std::shared_ptr<bool> ownerLife, const void* owner);
    void Cancel(LaterId id);
    void CancelAllOf(const void* owner);
    bool IsPending(LaterId id) const;
    size_t PendingCount() const { return calls_.size(); }
    // Runs the calls due by `now`; calls added meanwhile wait for a later frame.
    void RunDue(double now);

private:
    struct Entry {
        LaterId Id;
        std::function<void()> Call;
        std::shared_ptr<bool> OwnerLife;
        const void* Owner;
    };
    LaterId nextId_ = 1;
    std::map<std::pair<double, LaterId>, Entry> calls_;
    std::map<LaterId, double> dueById_;
    // The calls taken out to run in the pass under way, so cancelling reaches them too.
    std::vector<Entry>* running_ = nullptr;
};
