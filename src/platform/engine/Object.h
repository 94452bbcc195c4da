#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

// Base of scene objects and components: carries the life flag that handles read.
class Object {
public:
    Object() : life_(std::make_shared<bool>(true)) {}
    virtual ~Object() { *life_ = false; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::shared_ptr<bool>& LifeFlag() const { return life_; }
    bool Alive() const { return *life_; }

protected:
    // Called when the object is destroyed; handles read null from here on.
    void MarkDestroyed() { *life_ = false; }

private:
    std::shared_ptr<bool> life_;
};

// A handle to a scene object or component that reads as null once the object
// is destroyed. Every field that points at another object holds one of these.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) {  // NOLINT: handles are made from pointers everywhere
        if (object) {
            ptr_ = object;
            life_ = static_cast<const Object*>(object)->LifeFlag();
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    T* Get() const { return (life_ && *life_) ? ptr_ : nullptr; }
    T* operator->() const {
        T* p = Get();
        if (!p) throw std::logic_error("Ref - the object was destroyed or never set");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return Get() != nullptr; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }
    friend bool operator==(const Ref& a, const T* b) { return a.Get() == b; }

    void Reset() {
        ptr_ = nullptr;
        life_.reset();
    }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<bool> life_;
};
