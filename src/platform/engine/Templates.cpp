/*
 * Keeps one map from template name to builder for the whole process, with each access under the
 * same mutex.
 */
#include "platform/engine/Templates.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace {
// Built on first use, so a registration during static initialisation finds it ready.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, ObjectBuilder>& Registry() {
    static std::map<std::string, ObjectBuilder> registry;
    return registry;
}
}  // namespace

void Templates::Register(const std::string& name, ObjectBuilder builder) {
    std::lock_guard lock(RegistryMutex());
    // A name registered twice keeps the later builder.
    Registry()[name] = std::move(builder);
}

bool Templates::Has(const std::string& name) {
    std::lock_guard lock(RegistryMutex());
    return Registry().count(name) != 0;
}

ObjectBuilder Templates::Find(const std::string& name) {
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(name);
    if (it == Registry().end()) throw std::invalid_argument("Templates::Find - no template named \"" + name + "\"");
    // Returns a copy, so the caller runs the builder after the lock is released.
    return it->second;
}
