#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rooms/WireValue.h"

// Plain records of the room service shared by the client, the server and the transports.

inline constexpr int ROOM_PROTOCOL_VERSION = 3;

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
// The longest name a remote call may have on the wire.
inline constexpr size_t MAX_CALL_NAME_BYTES = 64;

// What one room server lets its peers hold: connections, and bytes rather
// than only counts. The defaults suit a server on the internet.
struct RoomLimits {
    size_t MaxPeers = 1024;            // connections served at once
    size_t MaxPeersPerAddress = 8;     // connections from one network address
    double JoinGrace = 5;              // seconds a connection may stay out of a room before it counts as idle
    size_t MaxIdlePeers = 512;         // idle connections kept; past it (or when the server is full) the longest idle go
    size_t MaxCacheBytes = 4 << 20;    // a room's buffered calls and instantiations
    size_t MaxPropertyBytes = 16 << 10;  // a room's properties, encoded
    size_t MaxQueuedBytes = 4 << 20;   // what waits to be delivered to one client
    int FullLogLinesPerPeer = 5;       // dropped messages logged in full per peer and period; the rest are counted
    double LogPeriod = 10;             // seconds
};

// Why a transport cut off a client that stopped taking what was sent to it.
inline constexpr const char* QUEUE_FULL_REASON = "more was waiting for this client than it may hold";

struct RoomOptions {
    uint8_t MaxPlayers = 0;  // 0: no limit
    bool Visible = true;     // found by random joins
    bool Open = true;        // accepts joins
    bool RemoveLeaversObjects = true;  // a leaver's objects and kept calls go with it
    bool ShareUserIds = false;         // every member sees the others' user ids
    bool KeepLeavers = false;  // a leaver may stay an inactive member and come back by name
    WireTable Properties;
    std::vector<std::string> ListedProperties;  // properties that random joins can filter on
};

enum class MatchmakingMode : uint8_t { FillRoom = 0, Random = 1 };
inline constexpr uint8_t MATCHMAKING_MODE_COUNT = 2;

// Who a remote call or a sent event goes to: ToAll, ToOthers or ToPlayer(actor).
struct Recipients {
    enum class Kind : uint8_t { All = 0, Others = 1, Player = 2 };
    static constexpr uint8_t KIND_COUNT = 3;

    Kind To = Kind::All;
    int Actor = 0;  // for Kind::Player

    // Recipients that include this client (all, or this client alone).
    bool Includes(int localActor) const { return To == Kind::All || (To == Kind::Player && Actor == localActor); }
};
inline constexpr Recipients ToAll{Recipients::Kind::All, 0};
inline constexpr Recipients ToOthers{Recipients::Kind::Others, 0};
constexpr Recipients ToPlayer(int actor) { return {Recipients::Kind::Player, actor}; }

// Whether the room keeps a call to replay it to players who join later.
enum class Keep : uint8_t { No = 0, ForLateJoiners = 1 };

// The room operations that report a failure.
enum class RoomOperation : uint8_t { CreateRoom = 0, JoinRoom = 1, JoinRandom = 2, Instantiate = 3, Call = 4, SetRoomProperties = 5 };

// Why the server refused a room operation; the values are the wire's.
enum class RoomError : uint8_t { NoSuchRoom = 1, RoomFull = 2, RoomClosed = 3, NoRoomFound = 4, NameTaken = 5, NotAllowed = 6 };
inline constexpr uint8_t ROOM_ERROR_MIN = 1;
inline constexpr uint8_t ROOM_ERROR_MAX = 6;

constexpr const char* RoomErrorName(RoomError error) {
    switch (error) {
    case RoomError::NoSuchRoom: return "NoSuchRoom";
    case RoomError::RoomFull: return "RoomFull";
    case RoomError::RoomClosed: return "RoomClosed";
    case RoomError::NoRoomFound: return "NoRoomFound";
    case RoomError::NameTaken: return "NameTaken";
    case RoomError::NotAllowed: return "NotAllowed";
    }
    return "unknown";
}

struct RoomPlayer {
    int ActorNumber = 0;
    std::string Nickname;
    std::string UserId;  // empty unless the room shares user ids (always set for oneself)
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
