#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rooms/WireValue.h"

// Plain records of the room service shared by the client, the server and the transports.

inline constexpr int ROOM_PROTOCOL_VERSION = 1;

// View ids: a player's objects get actor x 1000 + n (n from 1 to 999); ids
// below 1000 belong to the room: fixed ids of scene views up to
// SCENE_VIEW_ID_MAX, given by the scene builder, and above it ids that the
// server hands out for room objects, never twice in one room.
inline constexpr int VIEW_IDS_PER_ACTOR = 1000;
inline constexpr int SCENE_VIEW_ID_MAX = 199;
inline constexpr int ROOM_OBJECT_VIEW_ID_MIN = 200;
inline constexpr int ROOM_OBJECT_VIEW_ID_MAX = 999;
inline constexpr int MAX_ACTOR_NUMBER = 2'000'000;
inline constexpr int MAX_VIEWS_PER_OBJECT = 32;

struct RoomOptions {
    uint8_t MaxPlayers = 0;  // 0: no limit
    bool IsVisible = true;
    bool IsOpen = true;
    bool CleanupCacheOnLeave = true;  // a leaver's objects and buffered calls go with it
    bool PublishUserId = false;
    bool KeepLeavers = false;  // a leaver may stay an inactive member and come back by name
    WireTable CustomProperties;
    std::vector<std::string> ListedProperties;  // properties that random joins can filter on
};

enum class MatchmakingMode : uint8_t { FillRoom = 0, Random = 1 };
inline constexpr uint8_t MATCHMAKING_MODE_COUNT = 2;

enum class RpcTarget : uint8_t { All = 0, Others = 1, AllBuffered = 2, OthersBuffered = 3, Player = 4 };
inline constexpr uint8_t RPC_TARGET_COUNT = 5;

enum class EventTargets : uint8_t { Others = 0, All = 1, Actors = 2 };
inline constexpr uint8_t EVENT_TARGETS_COUNT = 3;

// The room operations that report a failure.
enum class RoomOperation : uint8_t { CreateRoom = 0, JoinRoom = 1, JoinRandom = 2 };

// Failure codes of RoomOperation.
struct RoomError {
    static constexpr int GAME_DOES_NOT_EXIST = 32758;
    static constexpr int GAME_FULL = 32765;
    static constexpr int GAME_CLOSED = 32764;
    static constexpr int NO_RANDOM_MATCH_FOUND = 32760;
    static constexpr int GAME_ID_ALREADY_EXISTS = 32766;
    static constexpr int INVALID_OPERATION = -2;
};

struct RoomPlayer {
    int ActorNumber = 0;
    std::string NickName;
    std::string UserId;  // empty unless the room publishes user ids (always set for oneself)
    bool IsInactive = false;
    bool IsLocal = false;
};

// The server's stamp on a message it accepted, as a handler receives it.
struct CallInfo {
    int SenderActor = 0;
    bool SentByMaster = false;
    bool SentByOwner = false;   // the sender controlled the view it addressed
    double SentServerTime = 0;  // room time, seconds, when the sender sent it
    int ViewId = 0;
};

// The room this client is in, as the server last described it.
struct RoomInfo {
    std::string Name;
    RoomOptions Options;
    std::vector<RoomPlayer> Players;  // by actor number, inactive members included
    std::vector<std::string> ExpectedUsers;
    int MasterActor = 0;
    int LocalActor = 0;

    const RoomPlayer* Find(int actor) const {
        for (auto& player : Players)
            if (player.ActorNumber == actor) return &player;
        return nullptr;
    }
    int PlayerCount() const {
        int count = 0;
        for (auto& player : Players) count += player.IsInactive ? 0 : 1;
        return count;
    }
};
