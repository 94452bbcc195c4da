/*
 * Runs coroutines across frames and physics steps. Start registers a routine and runs it to its
 * first wait; each co_await passes through Suspend to Wait, which queues it, and ResumePhysicsStep
 * and ResumeFrame later collect the due entries and resume them. states_ keeps the routines alive
 * while the queues hold weak references, so entries of finished routines simply lapse.
 */
#include "platform/engine/RoutineScheduler.h"

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

// Rethrows to learn the exception's type. Returning normally takes the coroutine to its final
// suspend, where Resume sees it as done and finishes it.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& error) {
        Log::Error("Routine - stopped by an error: {}", error.what());
    } catch (...) {
        Log::Error("Routine - stopped by an error");
    }
}

namespace routine_detail {
void Suspend(Routine::promise_type& promise, WaitKind kind, double seconds) {
    if (!promise.State || !promise.State->Scheduler) return;
    promise.State->Scheduler->Wait(*promise.State, kind, seconds);
}
}  // namespace routine_detail

RoutineScheduler::~RoutineScheduler() {
    for (auto& [id, state] : states_)
        if (state->Handle) state->Handle.destroy();
}

RoutineId RoutineScheduler::Start(Component* owner, Routine routine, std::shared_ptr<bool> ownerLife) {
    Routine::Handle handle = routine.Release();
    if (!handle) return 0;
    auto state = std::make_shared<RoutineState>();
    state->Handle = handle;
    state->Owner = owner;
    state->OwnerLife = std::move(ownerLife);
    state->Id = nextId_++;
    state->Scheduler = this;
    // Must be set before Resume below, because the first co_await finds the scheduler through it.
    handle.promise().State = state.get();
    states_[state->Id] = state;
    RoutineId id = state->Id;
    Resume(state);
    // A routine that ended during its first run is already gone from states_, so the caller gets
    // 0.
    return states_.count(id) ? id : 0;
}

void RoutineScheduler::Wait(RoutineState& state, routine_detail::WaitKind kind, double seconds) {
    state.Waiting = kind;
    auto it = states_.find(state.Id);
    if (it == states_.end()) return;
    std::weak_ptr<RoutineState> weak = it->second;
    switch (kind) {
        case routine_detail::WaitKind::PhysicsStep:
            physicsWaiters_.push_back({weak, Runtime::Current().PhysicsStepCount()});
            break;
        case routine_detail::WaitKind::Frame: frameWaiters_.push_back({weak, Runtime::Current().WaitStampFrame()}); break;
        // The sequence number breaks ties between routines due at the same time, keeping the order
        // in which they began to wait.
        case routine_detail::WaitKind::Seconds:
            // A NaN key would break the order of every timed wait, so bad waits are settled first.
            timeWaiters_.emplace(std::make_pair(Runtime::Current().DueTime(seconds, "Routine::Seconds"), nextSequence_++),
                                 Waiter{weak, Runtime::Current().WaitStampFrame()});
            break;
        case routine_detail::WaitKind::None: break;
    }
}

void RoutineScheduler::Resume(const std::shared_ptr<RoutineState>& state) {
    if (state->Stopped || !state->Handle) return;
    state->Waiting = routine_detail::WaitKind::None;
    state->Running = true;
    state->Handle.resume();
    state->Running = false;
    // The final suspend leaves a completed coroutine's frame in place, so it has to be destroyed
    // through Finish.
    if (state->Handle.done() || state->Stopped) Finish(state->Id);
}

void RoutineScheduler::Finish(RoutineId id) {
    auto it = states_.find(id);
    if (it == states_.end()) return;
    auto state = it->second;
    states_.erase(it);
    state->Stopped = true;
    if (state->Handle) {
        // The entry and handle are cleared before destroy, since destructors of the coroutine's
        // locals may call Stop, which then finds nothing to do.
        Routine::Handle handle = std::exchange(state->Handle, nullptr);
        handle.destroy();
    }
}

void RoutineScheduler::Stop(RoutineId id) {
    auto it = states_.find(id);
    if (it == states_.end()) return;
    auto state = it->second;
    state->Stopped = true;
    // A routine that stops itself is destroyed once it has suspended.
    if (!state->Running) Finish(id);
}

void RoutineScheduler::StopAllOf(const Component* owner) {
    // Ids are collected first because Stop can erase from states_, which would upset the loop over
    // it.
    std::vector<RoutineId> ids;
    for (auto& [id, state] : states_)
        if (state->Owner == owner) ids.push_back(id);
    for (RoutineId id : ids) Stop(id);
}

// Compacts the list in place, keeping its order and dropping expired entries. With now at 8, a
// waiter stamped 7 is taken and one stamped 8 stays.
void RoutineScheduler::TakeDue(std::vector<Waiter>& list, int64_t now,
                               std::vector<std::weak_ptr<RoutineState>>& due) {
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].State.expired()) continue;
        if (list[i].Since < now)
            due.push_back(list[i].State);
        else
            list[kept++] = list[i];
    }
    list.resize(kept);
}

void RoutineScheduler::ResumePhysicsStep(int64_t step) {
    std::vector<std::weak_ptr<RoutineState>> due;
    TakeDue(physicsWaiters_, step, due);
    // Locking one at a time skips a routine that an earlier one in this batch has stopped.
    for (auto& weak : due)
        if (auto state = weak.lock()) Resume(state);
}

void RoutineScheduler::ResumeFrame(double now, int64_t frame) {
    // Routines that wait again while being resumed wait for a later frame.
    std::vector<std::weak_ptr<RoutineState>> due;
    // Entries are sorted by due time, so the scan ends at the first later one; the small margin
    // absorbs rounding in the sums.
    for (auto it = timeWaiters_.begin(); it != timeWaiters_.end() && it->first.first <= now + 1e-9;) {
        // A wait begun in this frame stays queued even if already due, so a zero-second wait can't
        // resume twice in one frame.
        if (it->second.Since < frame) {
            due.push_back(it->second.State);
            it = timeWaiters_.erase(it);
        } else {
            ++it;
        }
    }
    TakeDue(frameWaiters_, frame, due);
    for (auto& weak : due)
        if (auto state = weak.lock()) Resume(state);
}
