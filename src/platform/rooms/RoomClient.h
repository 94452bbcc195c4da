#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Event.h"
#include "platform/engine/Math.h"
#include "platform/rooms/RoomConnection.h"
#include "platform/rooms/RoomTypes.h"
#include "platform/rooms/WireValue.h"

class NetworkView;
class SceneObject;
class Transform;

struct RoomSettings {
    std::string AppVersion = "1";
    std::string Region = "eu";
};

// The game's side of the room service, one per client. Everything is
// static and resolves to the current client. Messages from the server are
// queued and dispatched in the client's frame, in the service phase; the
// callbacks below are raised from there, on the client's own thread.
class RoomClient {
public:
    enum class ClientState { Disconnected, Connecting, ConnectedToMaster, Joining, InRoom, Leaving };

    // The transport this client reaches the service through (set by the app or the test harness).
    static void SetConnector(RoomConnector connector);
    static RoomSettings& Settings();
    static void SetNickname(const std::string& nickname);
    static const std::string& Nickname();
    static void SetUserId(const std::string& userId);
    static const std::string& UserId();
    // Ticks per second at which owned views stream their state.
    static void SetSerializationRate(int perSecond);
    static int SerializationRate();
    // Kept with the settings; every message is handed to the transport when it is made.
    static void SetSendRate(int perSecond);
    static int SendRate();
    // How long a message for a view that does not exist yet is held before it is dropped.
    static void SetHoldTimeout(double seconds);

    static bool Connect();
    static void Disconnect();
    static bool IsConnected();
    static bool IsConnectedAndReady();
    static ClientState State();
    static double ServerTime();
    static int Ping();
    static std::string CloudRegion();
    static std::string CurrentCluster();
    // Message bytes through the current connection so far (transport headers not counted).
    static uint64_t BytesSent();
    static uint64_t BytesReceived();

    static bool CreateRoom(const std::string& name, const RoomOptions& options, const std::vector<std::string>& expectedUsers = {});
    static bool JoinRoom(const std::string& name);
    static bool JoinRandomRoom(const WireTable& filter, uint8_t expectedMaxPlayers, MatchmakingMode mode = MatchmakingMode::FillRoom,
                               const std::vector<std::string>& expectedUsers = {});
    // Back to the master server; in a room that keeps leavers, `becomeInactive` keeps this player's place.
    static bool LeaveRoom(bool becomeInactive = false);
    static bool InRoom();
    static const RoomInfo* CurrentRoom();
    // The room service's signed ticket for this player in the current room's match, which the
    // backend's match reward takes; empty outside a room, without a user id or when the service signs none.
    static const std::string& MatchTicket();
    static const RoomPlayer* LocalPlayer();
    static const RoomPlayer* MasterClient();
    static bool IsMasterClient();
    static void SetRoomProperties(const WireTable& changed);
    static void SetRoomOpen(bool open);
    static void SetRoomVisible(bool visible);

    // Offline: not in a room; this client is the master, networked objects are made locally, calls go nowhere.
    static bool SetOfflineMode(bool offline);
    static bool OfflineMode();

    // A networked object owned by this client, created here at once and on the others through the room.
    static SceneObject* Instantiate(const std::string& templateName, const Vector3& position, const Quaternion& rotation,
                                    uint8_t group = 0, WireArray data = {});
    // An object of the room (master client only). Online it appears on every
    // client, this one included, once the server has given it its view ids.
    static SceneObject* InstantiateRoomObject(const std::string& templateName, const Vector3& position,
                                              const Quaternion& rotation, uint8_t group = 0, WireArray data = {});
    static void Destroy(SceneObject* object);
    static NetworkView* FindView(int viewId);
    static void SendEvent(uint8_t code, const WireValue& content, Recipients to, bool reliable = true);

    // Loads a scene and stops dispatching room messages at once, until the new scene's objects exist.
    static bool LoadLevel(const std::string& sceneName);
    static bool IsDispatching();

    static PerClient<Event<>> EventConnectedToMaster;
    static PerClient<Event<const std::string&>> EventDisconnected;
    static PerClient<Event<>> EventJoinedRoom;
    static PerClient<Event<>> EventLeftRoom;
    static PerClient<Event<RoomError, const std::string&>> EventJoinRandomFailed;
    static PerClient<Event<RoomError, const std::string&>> EventJoinRoomFailed;
    static PerClient<Event<RoomError, const std::string&>> EventCreateRoomFailed;
    static PerClient<Event<const RoomPlayer&>> EventPlayerEntered;
    static PerClient<Event<const RoomPlayer&>> EventPlayerLeft;
    static PerClient<Event<const RoomPlayer&>> EventMasterSwitched;
    static PerClient<Event<const WireTable&>> EventRoomPropertiesChanged;
    // (event code, content, sender actor)
    static PerClient<Event<uint8_t, const WireValue&, int>> EventReceived;

    // Used by NetworkView.
    static std::weak_ptr<void> RegisterView(NetworkView& view);
    static void UnregisterView(const std::weak_ptr<void>& registry, NetworkView& view);
    static void SendCall(NetworkView& view, const std::string& name, Recipients to, Keep keep, WireArray args);
    static void SendOwnership(NetworkView& view, int actor);
    static int LocalActor();
    static int MasterActor();
    static bool IsActorInRoom(int actor);

    struct Session;

private:
    static Session& S();
};
