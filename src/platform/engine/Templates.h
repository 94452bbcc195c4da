#pragma once

#include <string>

#include "platform/engine/Scene.h"

// Object templates by name, so that networked instantiation can create the
// same object on every client. Registered at start-up, read-only afterwards.
class Templates {
public:
    static void Register(const std::string& name, ObjectBuilder builder);
    static bool Has(const std::string& name);
    // Throws std::invalid_argument naming the template when it is not registered.
    static ObjectBuilder Find(const std::string& name);
};
