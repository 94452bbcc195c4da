/*
 * Issues and checks signed match tickets. Issue joins the claims with dots and appends an HMAC of
 * that text; Verify splits the ticket, recomputes the HMAC over the same text and only then reads
 * the numbers. DeriveSecret makes the key for both sides, and MakeSigner wraps Issue with a key
 * and lifetime for use by the room service.
 */
#include "platform/backend/MatchTicket.h"

#include <charconv>
#include <chrono>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "platform/backend/BackendCrypto.h"
#include "platform/backend/ServerAuthCode.h"

namespace {
constexpr const char* VERSION = "mt1";
constexpr size_t MAX_TICKET_LENGTH = 512;

// The whole text must be one number in range: from_chars stops early at "12x", so the end is
// compared as well.
std::optional<int64_t> Number(const std::string& text, int64_t low, int64_t high) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

// Used by both Issue and Verify. Valid ids contain no dot, so a ticket always splits back into the
// same fields.
bool Valid(const MatchTicket::Claims& c) {
    return ServerAuthCode::ValidAccountId(c.MatchId) && ServerAuthCode::ValidAccountId(c.PlayerId) && c.Players >= 1 &&
           c.Players <= MatchTicket::MAX_PLAYERS && c.TeamSize >= 1 && c.TeamSize <= c.Players;
}
}  // namespace

std::string MatchTicket::Issue(const std::string& secret, const Claims& claims) {
    if (secret.empty()) throw std::invalid_argument("MatchTicket::Issue - no shared secret is set");
    if (!Valid(claims)) throw std::invalid_argument("MatchTicket::Issue - the claims are not valid");
    std::string body = fmt::format("{}.{}.{}.{}.{}.{}", VERSION, claims.MatchId, claims.PlayerId, claims.Players, claims.TeamSize,
                                   claims.Expiry);
    return body + "." + BackendCrypto::HmacSha256Hex(secret, body);
}

std::optional<MatchTicket::Claims> MatchTicket::Verify(const std::string& secret, const std::string& ticket, int64_t now,
                                                       int64_t maxLifetimeSeconds, std::string& why) {
    why.clear();
    if (secret.empty()) why = "the backend has no match ticket secret set";
    else if (ticket.empty() || ticket.size() > MAX_TICKET_LENGTH) why = "the ticket is empty or too long";
    if (!why.empty()) return std::nullopt;
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t dot = ticket.find('.', start);
        parts.push_back(ticket.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 7 || parts[0] != VERSION) {
        why = "the ticket is malformed";
        return std::nullopt;
    }
    // The signed text is all before the last dot: in a 200-character ticket with a 64-character
    // signature, the first 200 - 64 - 1 = 135.
    std::string body = ticket.substr(0, ticket.size() - parts[6].size() - 1);
    if (!BackendCrypto::SameText(BackendCrypto::HmacSha256Hex(secret, body), parts[6])) {
        why = "the signature does not match";
        return std::nullopt;
    }
    auto players = Number(parts[3], 1, MAX_PLAYERS);
    auto team = Number(parts[4], 1, MAX_PLAYERS);
    auto expiry = Number(parts[5], 0, INT64_MAX);
    // A number that failed to parse becomes 0 only to fill the struct; the next check refuses the
    // ticket.
    Claims claims{parts[1], parts[2], players ? static_cast<int>(*players) : 0, team ? static_cast<int>(*team) : 0,
                  expiry.value_or(0)};
    // With now at 1000 and a longest lifetime of 600, expiries from 1000 to 1600 pass.
    if (!players || !team || !expiry || !Valid(claims)) why = "the ticket is malformed";
    else if (claims.Expiry < now) why = "the ticket has expired";
    else if (claims.Expiry - now > maxLifetimeSeconds) why = "the ticket was issued for too long";
    if (!why.empty()) return std::nullopt;
    return claims;
}

// The fixed label gives tickets a key of their own, different from the secret itself. An empty
// secret stays empty, which Issue, Verify and MakeSigner refuse, instead of becoming a
// usable-looking key.
std::string MatchTicket::DeriveSecret(const std::string& gameServicesSecret) {
    if (gameServicesSecret.empty()) return {};
    return BackendCrypto::HmacSha256Hex(gameServicesSecret, "match-tickets");
}

MatchTicket::Signer MatchTicket::MakeSigner(const std::string& secret, int64_t lifetimeSeconds) {
    if (secret.empty()) throw std::invalid_argument("MatchTicket::MakeSigner - no shared secret is set");
    // The secret and lifetime are captured by copy, so the signer may outlive the caller's
    // variables.
    return [secret, lifetimeSeconds](const std::string& matchId, const std::string& userId, int maxPlayers) {
        // Zero, negative and too large values all become MAX_PLAYERS, so the player count never
        // makes Issue throw.
        int players = maxPlayers <= 0 || maxPlayers > MAX_PLAYERS ? MAX_PLAYERS : maxPlayers;
        int64_t now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        return Issue(secret, Claims{matchId, userId, players, 1, now + lifetimeSeconds});
    };
}
