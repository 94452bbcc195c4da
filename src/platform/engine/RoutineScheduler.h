#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Routine.h"

class Component;

struct RoutineState {
    Routine::Handle Handle;
    Component* Owner = nullptr;
    std::shared_ptr<bool> OwnerLife;
    RoutineId Id = 0;
    routine_detail::WaitKind Waiting = routine_detail::WaitKind::None;
    bool Running = false;
    bool Stopped = false;
    RoutineScheduler* Scheduler = nullptr;
};

// Resumes the routines of one client at the points of its frame.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // Runs the routine up to its first wait; returns its id (0 when it already finished).
    RoutineId Start(Component* owner, Routine routine, std::shared_ptr<bool> ownerLife = nullptr);
    void Stop(RoutineId id);
    void StopAllOf(const Component* owner);

    // Called by the runtime: physics-step waiters, and seconds and frame waiters.
    // A routine resumes at the first step or frame after the one in which it began to wait.
    void ResumePhysicsStep(int64_t step);
    void ResumeFrame(double now, int64_t frame);

    size_t RunningCount() const { return states_.size(); }
    bool IsRunning(RoutineId id) const { return states_.count(id) != 0; }

private:
    friend void routine_detail::Suspend(Routine::promise_type&, routine_detail::WaitKind, double);
    void Wait(RoutineState& state, routine_detail::WaitKind kind, double seconds);
    void Resume(const std::shared_ptr<RoutineState>& state);
    void Finish(RoutineId id);

    RoutineId nextId_ = 1;
    uint64_t nextSequence_ = 1;
    std::map<RoutineId, std::shared_ptr<RoutineState>> states_;
    struct Waiter {
        std::weak_ptr<RoutineState> State;
        int64_t Since;
    };
    static void TakeDue(std::vector<Waiter>& list, int64_t now, std::vector<std::weak_ptr<RoutineState>>& due);
    std::vector<Waiter> physicsWaiters_;
    std::vector<Waiter> frameWaiters_;
    std::map<std::pair<double, uint64_t>, Waiter> timeWaiters_;
};
