#include "menu/GameRoomOptions.h"

#include "platform/engine/Random.h"
#include "platform/rooms/RoomClient.h"

RoomOptions GameRoomOptions::Make(RoomType type, uint8_t maxPlayers) {
    RoomOptions options;
    options.MaxPlayers = maxPlayers;
    options.IsVisible = type == RoomType::BattleRoyalSoloGame || type == RoomType::BattleRoyalTeamGame;
    options.IsOpen = true;
    options.CleanupCacheOnLeave = false;
    options.PublishUserId = false;
    options.CustomProperties[ROOM_TYPE_KEY] = WireValue(int32_t{static_cast<int>(type)});
    options.CustomProperties[START_TIME_KEY] = WireValue(RoomClient::ServerTime());
    options.CustomProperties[ZONE_ANGLES_KEY] = WireValue(GenerateBattleZonesAngles());
    options.ListedProperties = {ROOM_TYPE_KEY};
    return options;
}

std::vector<float> GameRoomOptions::GenerateBattleZonesAngles() {
    std::vector<float> angles(5);
    for (float& angle : angles) angle = Random::Range(0.0f, 180.0f);
    return angles;
}
