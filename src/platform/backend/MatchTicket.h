#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The room service's word that a player took part in a match:
// "mt1.<match>.<player>.<players>.<team size>.<expiry>.<signature>", signed
// with HMAC-SHA256 under a secret the room service and the backend share.
// The backend pays a match reward only against a ticket issued to the
// signed-in player, once per match, and bounded by the match's size.
class MatchTicket {
public:
    struct Claims {
        std::string MatchId;
        std::string PlayerId;
        // Characters that started the match (players and bots), and the player's team size.
        int Players = 0;
        int TeamSize = 0;
        int64_t Expiry = 0;
    };

    static std::string Issue(const std::string& secret, const Claims& claims);
    // The claims of a well-formed, correctly signed ticket that has not expired and was not issued for
    // longer than `maxLifetimeSeconds`; otherwise none and `why` says what was wrong.
    static std::optional<Claims> Verify(const std::string& secret, const std::string& ticket, int64_t now,
                                        int64_t maxLifetimeSeconds, std::string& why);
    // Signs the room service's tickets under `secret`, valid for `lifetimeSeconds` from the system
    // clock: for a match id, a user id and the room's max players (0, no limit, counts as MAX_PLAYERS),
    // each player in a team of its own. Throws std::invalid_argument for an id a ticket cannot carry.
    using Signer = std::function<std::string(const std::string& matchId, const std::string& userId, int maxPlayers)>;
    // The key tickets are signed with, derived from the game-services secret that the room service
    // and the backend of one installation share.
    static std::string DeriveSecret(const std::string& gameServicesSecret);
    static Signer MakeSigner(const std::string& secret, int64_t lifetimeSeconds);
    static constexpr int MAX_PLAYERS = 1000;
};
