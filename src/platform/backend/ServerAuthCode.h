#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The server auth code that the game-services sign-in hands to the game and
// the game hands to the backend: "gs1.<account>.<expiry>.<nonce>.<signature>",
// signed with HMAC-SHA256 under a secret that the provider and the backend
// share. The backend accepts each nonce once (it remembers them) and only
// before the expiry.
class ServerAuthCode {
public:
    struct Claims {
        std::string AccountId;
        int64_t Expiry = 0;
        std::string Nonce;
    };

    // A new code for `accountId`, valid until now + lifetime seconds.
    static std::string Issue(const std::string& secret, const std::string& accountId, int64_t now, int64_t lifetimeSeconds);
    // The claims of a well-formed, correctly signed code that has not expired
    // and was not issued for longer than `maxLifetimeSeconds`; otherwise none
    // and `why` says what was wrong. Whether the nonce was used before is the caller's check.
    static std::optional<Claims> Verify(const std::string& secret, const std::string& code, int64_t now,
                                        int64_t maxLifetimeSeconds, std::string& why);
    // Account ids of the provider: 1-64 of A-Z, a-z, 0-9, "_" and "-".
    static bool ValidAccountId(const std::string& accountId);
};
