#pragma once

#include <cstddef>
#include <cstdint>

// FNV-1a over bytes: a stable 64-bit hash (the same in every run and build),
// for keying and checking cached navigation meshes.
class NavHash {
public:
    static constexpr uint64_t SEED = 1469598103934665603ull;

    explicit NavHash(uint64_t seed = SEED) : value_(seed) {}
    void Add(const void* data, size_t size);
    template <class T>
    void AddValue(const T& value) { Add(&value, sizeof(value)); }
    uint64_t Value() const { return value_; }

private:
    uint64_t value_;
};
