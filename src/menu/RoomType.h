#pragma once

// The value of the room property "rmTp": what kind of room this is.
enum class RoomType {
    BattleRoyalSoloGame = 0,
    BattleRoyalTeamGame = 1,
    BattleRoyalTeamLobby = 2,
    BattleRoyalVsAISoloGame = 3,
    BattleRoyalVsAITeamGame = 4,
    BattleRoyalVsAITeamLobby = 5,
    Polygon = 10,
};
