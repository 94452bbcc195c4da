#pragma once

#include <cstddef>
#include <vector>

class Camera;
class Character;

// What a character asks of the match it plays in. The match implements it on
// one of its components and the scene hands that component to Character::Match;
// without one a character plays alone: every health change counts, nobody
// stands beside it and no character is the local player's.
class ICharacterMatch {
public:
    virtual ~ICharacterMatch() = default;

    // False while the current phase keeps every character's health as it is.
    virtual bool HealthChangesCount() const = 0;
    // The character's teammates that are live and not knocked down, itself excluded.
    virtual std::vector<Character*> StandingTeammates(const Character& character) const = 0;
    // The local player's own character, or null.
    virtual Character* LocalPlayer() const = 0;
    // How many characters the character's team has, itself included; alone without teams.
    virtual size_t TeamMembersCount(const Character&) const { return 1; }
    // The camera the local player looks through, or null.
    virtual Camera* MatchCamera() const { return nullptr; }
};
