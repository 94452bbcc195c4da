/*
 * Keeps one-shot calls in a map ordered by due time, and a second map from id to due time that
 * decides whether a call is still wanted. RunDue moves the due entries out first, then runs those
 * whose id remains. Erasing the id therefore cancels a call even mid-pass.
 */
#include "platform/engine/DelayedCalls.h"

#include <vector>

#include "platform/engine/Log.h"

LaterId DelayedCalls::Add(double dueTime, std::function<void()> call, std::shared_ptr<bool> ownerLife,
                          const void* owner) {
    LaterId id = nextId_++;
    // The id in the key makes calls with equal due times run in the order they were added.
    calls_.emplace(std::make_pair(dueTime, id), Entry{id, std::move(call), std::move(ownerLife), owner});
    dueById_[id] = dueTime;
    return id;
}

void DelayedCalls::Cancel(LaterId id) {
    auto it = dueById_.find(id);
    if (it == dueById_.end()) return;
    // Erases nothing if RunDue already took the entry out; removing the id then stops the call.
    calls_.erase(std::make_pair(it->second, id));
    dueById_.erase(it);
}

void DelayedCalls::CancelAllOf(const void* owner) {
    for (auto it = calls_.begin(); it != calls_.end();) {
        if (it->second.Owner == owner) {
            dueById_.erase(it->second.Id);
            it = calls_.erase(it);
        } else {
            ++it;
        }
    }
    if (running_)
        for (const Entry& entry : *running_)
            if (entry.Owner == owner) dueById_.erase(entry.Id);
}

bool DelayedCalls::IsPending(LaterId id) const { return dueById_.count(id) != 0; }

void DelayedCalls::RunDue(double now) {
    std::vector<Entry> due;
    std::vector<Entry>* outer = std::exchange(running_, &due);
    // The tolerance lets a call due at 2.0 run when now is 1.9999999999.
    while (!calls_.empty() && calls_.begin()->first.first <= now + 1e-9) {
        due.push_back(std::move(calls_.begin()->second));
        calls_.erase(calls_.begin());
    }
    for (auto& entry : due) {
        // Cancelled by an earlier call of this same pass?
        if (dueById_.erase(entry.Id) == 0) continue;
        // A null OwnerLife skips this check.
        if (entry.OwnerLife && !*entry.OwnerLife) continue;
        try {
            entry.Call();
        } catch (const std::exception& error) {
            Log::Error("DelayedCalls::RunDue - a delayed call failed: {}", error.what());
        } catch (...) {
            Log::Error("DelayedCalls::RunDue - a delayed call failed");
        }
    }
    running_ = outer;
}
