#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The few cryptographic pieces the backend needs, on OpenSSL's libcrypto.
class BackendCrypto {
public:
    // `bytes` bytes from the operating system's secure generator, as lower-case hex.
    static std::string RandomHex(size_t bytes);
    static std::string Sha256Hex(std::string_view data);
    static std::string HmacSha256Hex(std::string_view key, std::string_view data);
    // Compares without leaking where the texts differ.
    static bool SameText(std::string_view a, std::string_view b);
};
