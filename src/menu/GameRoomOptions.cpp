/*
 * Assembles the settings and starting properties a game room is created with.
 */
#include "menu/GameRoomOptions.h"

#include "platform/engine/Random.h"
#include "platform/rooms/RoomClient.h"

RoomOptions GameRoomOptions::Make(RoomType type, uint8_t maxPlayers) {
    RoomOptions options;
    options.MaxPlayers = maxPlayers;
    // Lobbies, rooms against AI and Polygon stay invisible; only the two player game types are
    // shown.
    options.Visible = type == RoomType::BattleRoyalSoloGame || type == RoomType::BattleRoyalTeamGame;
    options.Open = true;
    options.RemoveLeaversObjects = false;
    options.ShareUserIds = false;
    // The enum's number goes into the property, so a team game is sent as 1 and renumbering
    // RoomType changes what is sent.
    options.Properties[ROOM_TYPE_KEY] = WireValue(int32_t{static_cast<int>(type)});
    options.Properties[START_TIME_KEY] = WireValue(RoomClient::ServerTime());
    options.Properties[ZONE_ANGLES_KEY] = WireValue(GenerateBattleZonesAngles());
    options.ListedProperties = {ROOM_TYPE_KEY};
    return options;
}

std::vector<float> GameRoomOptions::GenerateBattleZonesAngles() {
    std::vector<float> angles(5);
    for (float& angle : angles) angle = Random::Range(0.0f, 180.0f);
    return angles;
}
