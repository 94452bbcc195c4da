/*
 * Keeps one table of scenes by build index and turns a request by index or name into a load on the
 * current client's Runtime. A mutex guards the table, and lookups hand out copies, so a scene's
 * builder runs without the lock held. A true result from the load functions means that the scene
 * was found and handed over; the load itself may still wait for the frame's end.
 */
#include "platform/engine/SceneLoader.h"

#include <map>
#include <mutex>
#include <optional>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"

namespace {
struct Entry {
    int BuildIndex;
    std::string Name;
    SceneLoader::Builder Build;
};

// Created on first use, like the table below, so Register also works from static initialisers in
// other source files.
std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<int, Entry>& Registry() {
    static std::map<int, Entry> registry;
    return registry;
}

std::optional<Entry> FindByIndex(int buildIndex) {
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(buildIndex);
    if (it == Registry().end()) return std::nullopt;
    return it->second;
}

std::optional<Entry> FindByName(const std::string& name) {
    std::lock_guard lock(RegistryMutex());
    // The map is ordered by build index, so of two scenes with the same name the lower index wins.
    for (auto& [index, entry] : Registry())
        if (entry.Name == name) return entry;
    return std::nullopt;
}

bool Load(const std::optional<Entry>& entry, const std::string& what, bool now) {
    if (!entry) {
        Log::Error("SceneLoader::LoadScene - no scene {}", what);
        return false;
    }
    Runtime::SceneRequest request{entry->Name, entry->BuildIndex, entry->Build};
    if (now)
        Runtime::Current().LoadSceneNow(request);
    else
        Runtime::Current().RequestSceneLoad(std::move(request));
    return true;
}
}  // namespace

void SceneLoader::Register(int buildIndex, const std::string& name, Builder builder) {
    std::lock_guard lock(RegistryMutex());
    // Registering an index again replaces its earlier entry.
    Registry()[buildIndex] = Entry{buildIndex, name, std::move(builder)};
}

bool SceneLoader::Exists(const std::string& name) { return FindByName(name).has_value(); }
bool SceneLoader::Exists(int buildIndex) { return FindByIndex(buildIndex).has_value(); }

bool SceneLoader::LoadScene(int buildIndex) {
    return Load(FindByIndex(buildIndex), "with build index " + std::to_string(buildIndex), false);
}
bool SceneLoader::LoadScene(const std::string& name) { return Load(FindByName(name), "named \"" + name + "\"", false); }
bool SceneLoader::LoadSceneNow(int buildIndex) {
    return Load(FindByIndex(buildIndex), "with build index " + std::to_string(buildIndex), true);
}
bool SceneLoader::LoadSceneNow(const std::string& name) { return Load(FindByName(name), "named \"" + name + "\"", true); }
