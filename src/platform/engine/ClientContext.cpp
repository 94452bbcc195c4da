#include "platform/engine/ClientContext.h"

namespace {
thread_local ClientContext* currentContext = nullptr;
std::atomic<size_t> nextSlotId{0};
}  // namespace

ClientContext::ClientContext(Options options) : options_(std::move(options)) {}

ClientContext::~ClientContext() {
    // Later slots may refer to earlier ones, so they go first. The context
    // stays current while they go, so their destructors can still reach it.
    Scope scope(*this);
    for (auto it = creationOrder_.rbegin(); it != creationOrder_.rend(); ++it) {
        auto& slot = slots_[*it];
        slot.Destroy(slot.Value);
        slot.Value = nullptr;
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
