/*
 * Issues and checks signed sign-in codes. Issue signs the version, account, expiry and a random
 * nonce; Verify checks the shape, then the signature, then the expiry, and returns the claims.
 * Nothing is remembered between calls, and the current time comes from the caller.
 */
#include "platform/backend/ServerAuthCode.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "platform/backend/BackendCrypto.h"

namespace {
constexpr const char* VERSION = "gs1";
constexpr size_t MAX_CODE_LENGTH = 512;

// Empty parts are kept, so "a..b" gives three parts and a doubled or trailing dot changes the
// count that Verify tests.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// Upper-case digits and empty text are refused, which leaves one spelling for each nonce.
bool IsLowerHex(const std::string& text) {
    for (char ch : text)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return !text.empty();
}
}  // namespace

// Leaving out the dot is what lets ids stand in dot-separated text. MatchTicket checks its match
// and player ids with this too, so widening the set affects both formats.
bool ServerAuthCode::ValidAccountId(const std::string& accountId) {
    if (accountId.empty() || accountId.size() > 64) return false;
    for (char ch : accountId)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-'))
            return false;
    return true;
}

std::string ServerAuthCode::Issue(const std::string& secret, const std::string& accountId, int64_t now, int64_t lifetimeSeconds) {
    if (secret.empty()) throw std::invalid_argument("ServerAuthCode::Issue - no shared secret is set");
    if (!ValidAccountId(accountId)) throw std::invalid_argument("ServerAuthCode::Issue - the account id is not valid");
    std::string body = fmt::format("{}.{}.{}.{}", VERSION, accountId, now + lifetimeSeconds, BackendCrypto::RandomHex(16));
    return body + "." + BackendCrypto::HmacSha256Hex(secret, body);
}

// `why` is written only on a refusal and keeps its old text on success, so test the returned
// optional and not the message.
std::optional<ServerAuthCode::Claims> ServerAuthCode::Verify(const std::string& secret, const std::string& code, int64_t now,
                                                            int64_t maxLifetimeSeconds, std::string& why) {
    if (secret.empty()) {
        why = "the backend has no game-services secret set";
        return std::nullopt;
    }
    if (code.empty() || code.size() > MAX_CODE_LENGTH) {
        why = "the code is empty or too long";
        return std::nullopt;
    }
    auto parts = Split(code, '.');
    if (parts.size() != 5 || parts[0] != VERSION || !ValidAccountId(parts[1]) || !IsLowerHex(parts[3]) ||
        parts[3].size() != 32 || !IsLowerHex(parts[4])) {
        why = "the code is malformed";
        return std::nullopt;
    }
    // Cuts off the last dot and the signature, leaving exactly the text that Issue signed.
    std::string body = code.substr(0, code.size() - parts[4].size() - 1);
    if (!BackendCrypto::SameText(BackendCrypto::HmacSha256Hex(secret, body), parts[4])) {
        why = "the signature does not match";
        return std::nullopt;
    }
    int64_t expiry = 0;
    const std::string& e = parts[2];
    auto [end, ec] = std::from_chars(e.data(), e.data() + e.size(), expiry);
    // Trailing characters make the number invalid, even under a correct signature.
    if (ec != std::errc() || end != e.data() + e.size()) {
        why = "the code is malformed";
        return std::nullopt;
    }
    if (expiry < now) {
        why = "the code has expired";
        return std::nullopt;
    }
    // With now at 1000 and a longest lifetime of 300, expiry 1300 passes and 1301 is refused.
    if (expiry - now > maxLifetimeSeconds) {
        why = "the code was issued for too long";
        return std::nullopt;
    }
    // The expiry is returned beside the nonce: once it has passed, Verify refuses the code by
    // itself.
    return Claims{parts[1], expiry, parts[3]};
}
