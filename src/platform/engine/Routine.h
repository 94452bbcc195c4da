#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

class RoutineScheduler;
struct RoutineState;

// A timed routine: a coroutine that a component starts and that waits with
//   co_await Seconds{2};          game time
//   co_await NextPhysicsStep{};   the next physics step
//   co_await NextFrame{};         the next frame
// It runs at once up to its first wait. It stops when its component's object
// is deactivated or destroyed, or when the component stops it.
class Routine {
public:
    struct promise_type {
        RoutineState* State = nullptr;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle handle) : handle_(handle) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    Handle Release() { return std::exchange(handle_, nullptr); }

private:
    Handle handle_;
};

// Identifies a started routine; 0 is none.
using RoutineId = uint64_t;

namespace routine_detail {
enum class WaitKind { None, Seconds, PhysicsStep, Frame };
void Suspend(Routine::promise_type& promise, WaitKind kind, double seconds);
}  // namespace routine_detail

struct Seconds {
    double Value = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const {
        routine_detail::Suspend(handle.promise(), routine_detail::WaitKind::Seconds, Value);
    }
    void await_resume() const noexcept {}
};

struct NextPhysicsStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const {
        routine_detail::Suspend(handle.promise(), routine_detail::WaitKind::PhysicsStep, 0);
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle handle) const {
        routine_detail::Suspend(handle.promise(), routine_detail::WaitKind::Frame, 0);
    }
    void await_resume() const noexcept {}
};
