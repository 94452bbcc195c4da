#pragma once

#include <cstdint>
#include <vector>

#include "menu/RoomType.h"
#include "platform/rooms/RoomTypes.h"

// The options of a new game room: "rmTp" (listed for searches), "gmSt" (the
// room service's server time at the create) and "gmBz" (five zone angles).
class GameRoomOptions {
public:
    static constexpr const char* ROOM_TYPE_KEY = "rmTp";
    static constexpr const char* START_TIME_KEY = "gmSt";
    static constexpr const char* ZONE_ANGLES_KEY = "gmBz";

    // Solo and team game rooms, against players or bots; cleanup is off so a leaver's character stays.
    static RoomOptions Make(RoomType type, uint8_t maxPlayers);
    // Five angles, each uniform in 0..180 degrees.
    static std::vector<float> GenerateBattleZonesAngles();
};
