#pragma once

#include <string>

#include "platform/engine/ClientContext.h"

// What the local player's character is created with: the account's
// nickname, character skin and parachute. Until the account code exists
// these come from the room nickname and the values a tool sets here.
struct SpawnAccount {
    std::string Nickname;
    int CharacterSkinId = 0;
    int ParachuteSkinId = 0;
};

// Set by tools and tests per client; the nickname defaults to the room nickname.
extern PerClient<SpawnAccount> SpawnAccountOverride;

// The one place the spawn reads the account from.
SpawnAccount CurrentSpawnAccount();
