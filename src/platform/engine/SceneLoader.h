#pragma once

#include <functional>
#include <string>

#include "platform/engine/Scene.h"

// Scenes by build index and name. Builders are registered at start-up; a load
// replaces the current scene at the end of the frame. Static state survives.
class SceneLoader {
public:
    using Builder = std::function<void(Scene&)>;

    static void Register(int buildIndex, const std::string& name, Builder builder);
    static bool Exists(const std::string& name);
    static bool Exists(int buildIndex);

    // Return false (and log) when no such scene is registered.
    static bool LoadScene(int buildIndex);
    static bool LoadScene(const std::string& name);
    // Loads at once instead of at the end of the frame (start-up, tests).
    static bool LoadSceneNow(int buildIndex);
    static bool LoadSceneNow(const std::string& name);
};
