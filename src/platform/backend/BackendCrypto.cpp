/*
 * Produces random bytes, digests and keyed digests as lower-case hex, and compares texts in
 * constant time. The OpenSSL calls fill a local buffer with raw bytes, Hex turns them into text,
 * and a failed call throws instead of returning a partial result.
 */
#include "platform/backend/BackendCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace {
// Two characters a byte, high half first: 0x0A becomes "0a".
std::string Hex(const unsigned char* data, size_t size) {
    static const char* DIGITS = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(DIGITS[data[i] >> 4]);
        out.push_back(DIGITS[data[i] & 15]);
    }
    return out;
}
}  // namespace

std::string BackendCrypto::RandomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    // Zero bytes give an empty text without asking the generator.
    if (bytes > 0 && RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("BackendCrypto::RandomHex - the secure generator failed");
    return Hex(buffer.data(), buffer.size());
}

std::string BackendCrypto::Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("BackendCrypto::Sha256Hex - digest failed");
    // SHA-256 yields 32 bytes, so the text has 64 characters.
    return Hex(digest, size);
}

std::string BackendCrypto::HmacSha256Hex(std::string_view key, std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), digest, &size))
        throw std::runtime_error("BackendCrypto::HmacSha256Hex - HMAC failed");
    return Hex(digest, size);
}

bool BackendCrypto::SameText(std::string_view a, std::string_view b) {
    // Different lengths are unequal at once; CRYPTO_memcmp needs two buffers of one size.
    if (a.size() != b.size()) return false;
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}
