#include "platform/engine/ClientContext.h"

namespace {
thread_local ClientContext* currentContext = nullptr;
std::atomic<size_t> nextSlotId{0};
}  // namespace

ClientContext::ClientContext(Options options) : options_(std::move(options)) {}

ClientContext::~ClientContext() {
    // Later slots may refer to earlier ones, so they go first. The context
    // stays current while they go, so their destructors can still reach it.
    // A value reached again while another goes is made anew and goes in its turn.
    Scope scope(*this);
    for (size_t i = creationOrder_.size(); i-- > 0;) {
        size_t id = creationOrder_[i];
        if (slots_[id].Value && slots_[id].Close) slots_[id].Close(slots_[id].Value);
    }
    while (!creationOrder_.empty()) {
        size_t id = creationOrder_.back();
        creationOrder_.pop_back();
        void* value = slots_[id].Value;
        auto destroy = slots_[id].Destroy;
        // The value stays reachable while it goes, so its own members can still find it.
        destroy(value);
        slots_[id].Value = nullptr;
    }
}

ClientContext& ClientContext::Current() {
    if (!currentContext) throw std::logic_error("ClientContext::Current - no client is current on this thread");
    return *currentContext;
}

ClientContext* ClientContext::CurrentOrNull() { return currentContext; }

ClientContext::Scope::Scope(ClientContext& context) : previous_(currentContext) { currentContext = &context; }

ClientContext::Scope::~Scope() { currentContext = previous_; }

size_t ClientContext::NewSlotId() { return nextSlotId.fetch_add(1); }
