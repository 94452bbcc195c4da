#pragma once

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Log.h"

// Ends a subscription when destroyed (or when Reset is called).
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    void Reset() {
        if (cancel_) std::exchange(cancel_, nullptr)();
    }
    bool Active() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// Holds a component's subscriptions so that they all end with it.
class Subscriptions {
public:
    void Add(Subscription subscription) { list_.push_back(std::move(subscription)); }
    Subscriptions& operator+=(Subscription subscription) {
        Add(std::move(subscription));
        return *this;
    }
    void Clear() { list_.clear(); }
    size_t Size() const { return list_.size(); }

private:
    std::vector<Subscription> list_;
};

// A callback list. Raise calls the listeners in the order they subscribed;
// a listener may subscribe or unsubscribe while it runs, and one removed
// during a raise is not called afterwards. A listener that throws
// is logged and the others still run.
template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    Event() : state_(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] Subscription Subscribe(Listener listener) {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
        state_->Entries.push_back(entry);
        std::weak_ptr<State> weakState = state_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakState, weakEntry] {
            auto e = weakEntry.lock();
            if (!e) return;
            e->Active = false;
            if (auto s = weakState.lock()) {
                // While a raise walks the list, entries only go inactive; the raise removes them after.
                if (s->Raising > 0)
                    s->HasInactive = true;
                else
                    s->RemoveInactive();
            }
        });
    }

    // Walks the list in place (no copy per raise): listeners added during the
    // raise wait for the next one, removed ones are skipped at once.
    void Raise(Args... args) const {
        RaiseFor([] { return std::string("Event::Raise"); }, args...);
    }
    // As Raise; the log line of a listener that throws begins with what
    // `describe()` returns (which event, from whom), so the failure can be traced.
    template <class Describe>
    void RaiseFor(const Describe& describe, const Args&... args) const {
        if (state_->Entries.empty()) return;
        std::shared_ptr<State> state = state_;  // a listener may destroy the event itself
        ++state->Raising;
        const size_t count = state->Entries.size();
        for (size_t i = 0; i < count; ++i) {
            Entry* entry = state->Entries[i].get();
            if (!entry->Active) continue;
            try {
                entry->Callback(args...);
            } catch (const std::exception& error) {
                Log::Error("{} - a listener failed: {}", describe(), error.what());
            } catch (...) {
                Log::Error("{} - a listener failed", describe());
            }
        }
        if (--state->Raising == 0 && state->HasInactive) state->RemoveInactive();
    }

    size_t ListenerCount() const {
        size_t n = 0;
        for (const auto& e : state_->Entries) n += e->Active;
        return n;
    }
    bool Empty() const { return ListenerCount() == 0; }

private:
    struct Entry {
        Listener Callback;
        bool Active;
    };
    struct State {
        std::vector<std::shared_ptr<Entry>> Entries;
        int Raising = 0;
        bool HasInactive = false;
        void RemoveInactive() {
            HasInactive = false;
            Entries.erase(std::remove_if(Entries.begin(), Entries.end(), [](const auto& e) { return !e->Active; }),
                          Entries.end());
        }
    };
    std::shared_ptr<State> state_;
};
