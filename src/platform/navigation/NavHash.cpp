/*
 * Mixes bytes in one by one, so splitting the input between calls changes nothing.
 */
#include "platform/navigation/NavHash.h"

void NavHash::Add(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        value_ ^= bytes[i];
        value_ *= 1099511628211ull;
    }
}
