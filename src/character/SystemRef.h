#pragma once

#include <stdexcept>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

// A handle to a component reached through one of its interfaces: reads as
// null once the component is destroyed, like Ref<T>.
template <class I>
class SystemRef {
public:
    // Takes the first live component of `object` that implements I, or none.
    void Find(const SceneObject& object) {
        holder_.Reset();
        system_ = nullptr;
        for (const auto& component : object.Components()) {
            if (!component->Alive()) continue;
            if (dynamic_cast<I*>(component.get())) {
                Set(component.get());
                return;
            }
        }
    }

    // Takes `component` when it implements I, else none.
    void Set(Component* component) {
        holder_.Reset();
        system_ = nullptr;
        if (auto* system = dynamic_cast<I*>(component)) {
            holder_ = Ref<Component>(component);
            system_ = system;
        }
    }

    I* Get() const { return holder_ ? system_ : nullptr; }
    I* operator->() const {
        I* system = Get();
        if (!system) throw std::logic_error("SystemRef - the character has no such system");
        return system;
    }
    explicit operator bool() const { return Get() != nullptr; }

private:
    Ref<Component> holder_;
    I* system_ = nullptr;
};
