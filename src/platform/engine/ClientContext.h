#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// One game client's share of the process. Everything the game would keep in a
// process-wide static (managers' Instance, static callback lists, the account)
// is declared as PerClient<T> and resolves through the current context, so
// several clients can live in one process (tests, the simulator).
class ClientContext {
public:
    struct Options {
        int Id = 0;
        std::string Name = "client";
        uint64_t Seed = 1;
        // Where this client keeps its own files (preferences, local data).
        std::filesystem::path DataDir;
    };

    explicit ClientContext(Options options);
    ~ClientContext();
    ClientContext(const ClientContext&) = delete;
    ClientContext& operator=(const ClientContext&) = delete;

    int Id() const { return options_.Id; }
    const std::string& Name() const { return options_.Name; }
    uint64_t Seed() const { return options_.Seed; }
    const std::filesystem::path& DataDir() const { return options_.DataDir; }

    // The context of the client this thread is running now; throws when none is set.
    static ClientContext& Current();
    static ClientContext* CurrentOrNull();

    // Makes a context current for a scope and restores the previous one after it.
    class Scope {
    public:
        explicit Scope(ClientContext& context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    private:
        ClientContext* previous_;
    };

    // Storage behind PerClient<T>; created on first use. A value with a
    // `CloseClient()` member has it called when the client goes, before any
    // value is destroyed, so that what it runs there (a scene's destruction
    // callbacks) still finds every static of the client.
    template <class T>
    T& Slot(size_t id) {
        if (id >= slots_.size()) slots_.resize(id + 1);
        auto& slot = slots_[id];
        if (!slot.Value) {
            slot.Value = new T();
            slot.Destroy = [](void* p) { delete static_cast<T*>(p); };
            if constexpr (requires(T& t) { t.CloseClient(); })
                slot.Close = [](void* p) { static_cast<T*>(p)->CloseClient(); };
            creationOrder_.push_back(id);
        }
        return *static_cast<T*>(slot.Value);
    }

    static size_t NewSlotId();

private:
    struct SlotEntry {
        void* Value = nullptr;
        void (*Destroy)(void*) = nullptr;
        void (*Close)(void*) = nullptr;
    };
    Options options_;
    std::vector<SlotEntry> slots_;
    std::vector<size_t> creationOrder_;
};

// A static that belongs to one client. Declared `static PerClient<T> Name;`
// and used like a pointer: `Character::EventDie->Subscribe(...)`.
template <class T>
class PerClient {
public:
    PerClient() : id_(ClientContext::NewSlotId()) {}
    PerClient(const PerClient&) = delete;
    PerClient& operator=(const PerClient&) = delete;

    T& Get() const { return ClientContext::Current().Slot<T>(id_); }
    T* operator->() const { return &Get(); }
    T& operator*() const { return Get(); }
    PerClient& operator=(const T& value) {
        Get() = value;
        return *this;
    }

private:
    size_t id_;
};
