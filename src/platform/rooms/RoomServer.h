#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/rooms/RoomMessage.h"
#include "platform/rooms/RoomTypes.h"

// The room service's logic, shared by every transport: the lobby of rooms,
// matchmaking, members and the master client, the event cache of buffered
// calls and instantiations, room properties and the room clock. It knows
// peers only by id: a transport reports peers and their messages and sends
// what the server hands back. Not thread-safe; each transport calls it from
// one thread at a time.
class RoomServer {
public:
    using PeerId = uint64_t;
    using SendFunction = std::function<void(PeerId peer, const std::vector<uint8_t>& bytes, bool reliable)>;
    using ClockFunction = std::function<double()>;
    // Asks the transport to end a peer's connection once what was sent to it
    // has gone out; the server has forgotten the peer already.
    using CloseFunction = std::function<void(PeerId peer)>;
    // Signs a player's ticket for a match (match id, user id, the room's max
    // players, 0 for no limit); an empty text when it cannot.
    using TicketSigner = std::function<std::string(const std::string& matchId, const std::string& userId, int maxPlayers)>;

    struct Options {
        std::string Cluster = "default";
        uint64_t Seed = 1;
        // A sent time further back than this is taken as this far back.
        double MaxSendLag = 10.0;
        RoomLimits Limits{};
        // When set, each player with a user id gets a ticket for the room's match as it enters.
        TicketSigner SignTicket;
    };

    struct Stats {
        uint64_t MessagesIn = 0;
        uint64_t MessagesOut = 0;
        uint64_t BytesIn = 0;
        uint64_t BytesOut = 0;
        uint64_t Dropped = 0;
        uint64_t Refused = 0;  // peers refused or closed for a limit
    };

    RoomServer(Options options, SendFunction send, ClockFunction clock, CloseFunction close = {});
    ~RoomServer();
    RoomServer(const RoomServer&) = delete;
    RoomServer& operator=(const RoomServer&) = delete;

    // `address` is the peer's network address; connections without one (in
    // the process) are not counted per address. A peer over a limit is
    // refused with a reason and closed.
    void PeerConnected(PeerId peer, const std::string& address = {});
    void PeerMessage(PeerId peer, std::span<const uint8_t> bytes);
    void PeerDisconnected(PeerId peer);

    // Room time in seconds.
    double Now() const { return clock_(); }
    size_t RoomCount() const { return rooms_.size(); }
    size_t PeerCount() const { return peers_.size(); }
    const Stats& GetStats() const { return stats_; }
    const Options& GetOptions() const { return options_; }
    // Event-cache entries of a room (0 when there is no such room).
    size_t CacheSize(const std::string& roomName) const;
    // Bytes the rooms hold in their event caches and properties.
    size_t HeldBytes() const;

private:
    struct Actor {
        int Number = 0;
        PeerId Peer = 0;
        std::string Nickname;
        std::string UserId;
        bool Inactive = false;
    };
    struct CacheEntry {
        int Sender = 0;
        int Creator = 0;  // for an instantiation: the actor whose object it is, 0 for a room object
        std::vector<int> ViewIds;  // the object's views for an instantiation, the addressed view for a call
        bool IsInstantiation = false;
        std::vector<uint8_t> Bytes;  // the stamped message as joiners receive it
    };
    struct ViewRecord {
        int Creator = 0;  // 0: the room
        int Owner = 0;    // 0: the room, controlled by the master
    };
    struct Room {
        std::string Name;
        std::string AppVersion;
        RoomOptions Options;
        uint64_t Sequence = 0;
        // The server's match prefix and the room's serial: unique across restarts of the server.
        std::string MatchId;
        std::vector<Actor> Actors;  // by actor number
        int NextActor = 1;
        int Master = 0;
        std::vector<std::string> ExpectedUsers;
        std::list<CacheEntry> Cache;
        size_t CacheBytes = 0;
        size_t PropertyBytes = 0;
        std::map<int, ViewRecord> Views;
        int NextRoomViewId = ROOM_OBJECT_VIEW_ID_MIN;
    };
    struct Peer {
        PeerId Id = 0;
        bool Welcomed = false;
        std::string AppVersion;
        std::string Nickname;
        std::string UserId;
        std::string RoomName;  // empty while on the master server
        int ActorNumber = 0;
        std::string Address;
        double OutOfRoomSince = 0;
        // Dropped messages in the current log period: logged in full, and not logged.
        int LoggedDrops = 0;
        uint64_t UnloggedDrops = 0;
        double LogPeriodStart = 0;
    };

    void Handle(Peer& peer, const RoomMessage& message);
    void OnHello(Peer& peer, const RoomMessages::Hello& m);
    void OnCreate(Peer& peer, const RoomMessages::CreateRoom& m);
    void OnJoin(Peer& peer, const RoomMessages::JoinRoom& m);
    void OnJoinRandom(Peer& peer, const RoomMessages::JoinRandom& m);
    void OnCall(Peer& peer, Room& room, const RoomMessages::Call& m);
    // Instantiate or InstantiateRoomObject.
    template <class M>
    void OnInstantiate(Peer& peer, Room& room, const M& m);
    void OnDestruction(Peer& peer, Room& room, const RoomMessages::Destroy& m);
    void OnStream(Peer& peer, Room& room, const RoomMessages::Stream& m);
    void OnSendEvent(Peer& peer, Room& room, const RoomMessages::SendEvent& m);
    void OnSetProperties(Peer& peer, Room& room, const RoomMessages::SetRoomProperties& m);
    void OnTransferOwnership(Peer& peer, Room& room, const RoomMessages::TransferOwnership& m);

    void EnterRoom(Peer& peer, Room& room, int rejoinActor);
    void LeaveRoom(Peer& peer, bool becomeInactive, bool returnToMaster);
    void Fail(Peer& peer, RoomOperation operation, RoomError error, const std::string& text);
    void Drop(Peer& peer, const std::string& why);
    // Logs how many of a peer's dropped messages went unlogged, and starts a new period.
    void ReportUnloggedDrops(Peer& peer);
    // Sends a peer why it is refused and has the transport close it.
    void Refuse(PeerId peer, const std::string& reason);
    // Closes idle peers past the idle limit, and more when a place is needed.
    void ShedIdlePeers(bool needPlace);
    void CloseRoom(Room& room);
    bool CacheHasRoom(const Room& room, size_t bytes) const;
    void AddToCache(Room& room, CacheEntry entry);
    // Drops an operation and tells its sender why.
    void RefuseOperation(Peer& peer, RoomOperation operation, const std::string& why);
    template <class Predicate>
    void Uncache(Room& room, Predicate predicate);

    Room* FindRoom(const std::string& name);
    Actor* FindActor(Room& room, int number);
    bool IsActive(Room& room, int number);
    int ActiveCount(const Room& room) const;
    // Places that are taken: members (also inactive) and reserved users not yet in.
    int TakenPlaces(const Room& room) const;
    bool IsReserved(const Room& room, const std::string& userId) const;
    int Controller(Room& room, int viewId);
    bool ViewExists(Room& room, int viewId);
    double StampTime(double sent) const;
    void ElectMaster(Room& room);
    // The signed ticket of a player for the room's match; empty without a user id or a signer.
    std::string TicketFor(const Room& room, const std::string& userId) const;
    void RemoveViewsOf(Room& room, const std::vector<int>& viewIds);

    template <class M>
    void Send(PeerId peer, const M& message, bool reliable = true) {
        SendBytes(peer, RoomMessage::Encode(message), reliable);
    }
    void SendBytes(PeerId peer, const std::vector<uint8_t>& bytes, bool reliable);
    // To every active member of the room except `except` (0: nobody excepted).
    void Broadcast(Room& room, const std::vector<uint8_t>& bytes, int except, bool reliable = true);

    Options options_;
    SendFunction send_;
    ClockFunction clock_;
    CloseFunction close_;
    std::map<PeerId, Peer> peers_;
    std::map<std::string, std::unique_ptr<Room>> rooms_;
    uint64_t nextRoomSequence_ = 1;
    // Random for each server, so that match ids of a restarted server differ from those before.
    std::string matchPrefix_;
    std::mt19937_64 random_;
    Stats stats_;
};
