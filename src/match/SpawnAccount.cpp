/*
 * Supplies the spawn account, filling an empty nickname from the room client, then with "Player";
 * the override itself stays unchanged.
 */
#include "match/SpawnAccount.h"

#include "platform/rooms/RoomClient.h"

PerClient<SpawnAccount> SpawnAccountOverride;

SpawnAccount CurrentSpawnAccount() {
    SpawnAccount account = *SpawnAccountOverride;
    if (account.Nickname.empty()) account.Nickname = RoomClient::NickName();
    if (account.Nickname.empty()) account.Nickname = "Player";
    return account;
}
