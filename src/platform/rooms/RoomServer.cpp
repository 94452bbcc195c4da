#include "platform/rooms/RoomServer.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Log.h"

namespace {
using K = RoomMessage::Kind;

constexpr size_t MAX_NAME_BYTES = 64;
constexpr size_t MAX_USER_ID_BYTES = 128;
constexpr size_t MAX_TEMPLATE_BYTES = 128;
constexpr size_t MAX_EXPECTED_USERS = 255;
constexpr size_t MAX_ROOM_PROPERTIES = 64;
// Buffered calls and instantiations one room keeps for joiners; a match needs a few hundred.
constexpr size_t MAX_CACHE_ENTRIES = 4096;

bool BadPropertyKeys(const WireTable& table) {
    for (auto& [key, value] : table)
        if (key.empty() || key.size() > MAX_NAME_BYTES) return true;
    return false;
}

bool TooLong(const std::string& s, size_t limit) { return s.size() > limit; }

int ViewActor(int viewId) { return viewId / VIEW_IDS_PER_ACTOR; }
}  // namespace

RoomServer::RoomServer(Options options, SendFunction send, ClockFunction clock)
    : options_(std::move(options)), send_(std::move(send)), clock_(std::move(clock)), random_(options_.Seed) {}

RoomServer::~RoomServer() = default;

size_t RoomServer::CacheSize(const std::string& roomName) const {
    auto it = rooms_.find(roomName);
    return it == rooms_.end() ? 0 : it->second->Cache.size();
}

void RoomServer::PeerConnected(PeerId peer) {
    Peer entry;
    entry.Id = peer;
    peers_[peer] = std::move(entry);
}

void RoomServer::PeerDisconnected(PeerId id) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    if (!it->second.RoomName.empty()) LeaveRoom(it->second, true, false);
    peers_.erase(id);
}

void RoomServer::PeerMessage(PeerId id, std::span<const uint8_t> bytes) {
    ++stats_.MessagesIn;
    stats_.BytesIn += bytes.size();
    auto it = peers_.find(id);
    if (it == peers_.end()) {
        ++stats_.Dropped;
        return;
    }
    std::string error;
    auto message = RoomMessage::Decode(bytes, &error);
    if (!message) {
        Drop(it->second, "malformed message: " + error);
        return;
    }
    if (static_cast<uint8_t>(message->Op) >= static_cast<uint8_t>(K::Welcome)) {
        Drop(it->second, std::string("a client may not send ") + RoomMessage::KindName(message->Op));
        return;
    }
    Handle(it->second, *message);
}

void RoomServer::Drop(const Peer& peer, const std::string& why) {
    ++stats_.Dropped;
    Log::Warning("RoomServer - dropped a message from peer {} (actor {}): {}", peer.Id, peer.ActorNumber, why);
}

void RoomServer::Handle(Peer& peer, const RoomMessage& m) {
    if (m.Op == K::Hello) {
        OnHello(peer, m);
        return;
    }
    if (!peer.Welcomed) {
        Drop(peer, std::string(RoomMessage::KindName(m.Op)) + " before Hello");
        return;
    }
    switch (m.Op) {
    case K::Ping: Send(peer.Id, RoomMessage(K::Pong, {m.Double(0), Now()})); return;
    case K::CreateRoom: OnCreate(peer, m); return;
    case K::JoinRoom: OnJoin(peer, m); return;
    case K::JoinRandom: OnJoinRandom(peer, m); return;
    default: break;
    }
    Room* room = peer.RoomName.empty() ? nullptr : FindRoom(peer.RoomName);
    if (!room) {
        Drop(peer, std::string(RoomMessage::KindName(m.Op)) + " outside a room");
        return;
    }
    switch (m.Op) {
    case K::LeaveRoom: LeaveRoom(peer, m.Bool(0), true); return;
    case K::Call: OnCall(peer, *room, m); return;
    case K::Instantiate: OnInstantiate(peer, *room, m, false); return;
    case K::InstantiateRoomObject: OnInstantiate(peer, *room, m, true); return;
    case K::Destroy: OnDestruction(peer, *room, m); return;
    case K::Stream: OnStream(peer, *room, m); return;
    case K::SendEvent: OnSendEvent(peer, *room, m); return;
    case K::SetRoomProperties: OnSetProperties(peer, *room, m); return;
    case K::SetRoomOpen:
    case K::SetRoomVisible: {
        (m.Op == K::SetRoomOpen ? room->Options.Open : room->Options.Visible) = m.Bool(0);
        Broadcast(*room, RoomMessage(K::RoomFlags, {room->Options.Open, room->Options.Visible}).Encode(), 0);
        return;
    }
    case K::TransferOwnership: OnTransferOwnership(peer, *room, m); return;
    default: Drop(peer, std::string("unexpected ") + RoomMessage::KindName(m.Op)); return;
    }
}

void RoomServer::OnHello(Peer& peer, const RoomMessage& m) {
    if (peer.Welcomed) {
        Drop(peer, "a second Hello");
        return;
    }
    const std::string& version = m.String(0);
    const std::string& nick = m.String(1);
    const std::string& userId = m.String(2);
    if (m.Int(4) != ROOM_PROTOCOL_VERSION || TooLong(version, MAX_NAME_BYTES) || TooLong(nick, MAX_NAME_BYTES) ||
        TooLong(userId, MAX_USER_ID_BYTES) || TooLong(m.String(3), MAX_NAME_BYTES)) {
        Log::Warning("RoomServer - refused peer {}: bad Hello", peer.Id);
        Send(peer.Id, RoomMessage(K::Refused, {std::string("protocol version or names out of range")}));
        return;
    }
    peer.Welcomed = true;
    peer.AppVersion = version;
    peer.Nickname = nick;
    peer.UserId = userId;
    Send(peer.Id, RoomMessage(K::Welcome, {options_.Cluster, Now()}));
}

void RoomServer::Fail(Peer& peer, RoomOperation operation, RoomError error, const std::string& text) {
    Send(peer.Id, RoomMessage(K::OperationFailed, {static_cast<uint8_t>(operation), static_cast<uint8_t>(error), text}));
}

RoomServer::Room* RoomServer::FindRoom(const std::string& name) {
    auto it = rooms_.find(name);
    return it == rooms_.end() ? nullptr : it->second.get();
}

RoomServer::Actor* RoomServer::FindActor(Room& room, int number) {
    for (auto& actor : room.Actors)
        if (actor.Number == number) return &actor;
    return nullptr;
}

bool RoomServer::IsActive(Room& room, int number) {
    Actor* actor = FindActor(room, number);
    return actor && !actor->Inactive;
}

int RoomServer::ActiveCount(const Room& room) const {
    return static_cast<int>(std::count_if(room.Actors.begin(), room.Actors.end(), [](const Actor& a) { return !a.Inactive; }));
}

bool RoomServer::IsReserved(const Room& room, const std::string& userId) const {
    return !userId.empty() && std::find(room.ExpectedUsers.begin(), room.ExpectedUsers.end(), userId) != room.ExpectedUsers.end();
}

int RoomServer::TakenPlaces(const Room& room) const {
    return static_cast<int>(room.Actors.size() + room.ExpectedUsers.size());
}

void RoomServer::OnCreate(Peer& peer, const RoomMessage& m) {
    if (!peer.RoomName.empty()) {
        Fail(peer, RoomOperation::CreateRoom, RoomError::NotAllowed, "already in a room");
        return;
    }
    std::string name = m.String(0);
    const auto& listed = m.Strings(8);
    const auto& expected = m.Strings(9);
    bool badNames = std::any_of(listed.begin(), listed.end(), [](auto& s) { return TooLong(s, MAX_NAME_BYTES); }) ||
                    std::any_of(expected.begin(), expected.end(), [](auto& s) { return s.empty() || TooLong(s, MAX_USER_ID_BYTES); });
    if (TooLong(name, MAX_NAME_BYTES) || badNames || expected.size() > MAX_EXPECTED_USERS || BadPropertyKeys(m.Table(7)) ||
        m.Table(7).size() > MAX_ROOM_PROPERTIES) {
        Fail(peer, RoomOperation::CreateRoom, RoomError::NotAllowed,
             "room name, properties, listed properties or expected users out of range");
        return;
    }
    if (name.empty()) name = "room-" + std::to_string(nextRoomSequence_);
    if (FindRoom(name)) {
        Fail(peer, RoomOperation::CreateRoom, RoomError::NameTaken, "a room named " + name + " exists already");
        return;
    }
    auto room = std::make_unique<Room>();
    room->Name = name;
    room->AppVersion = peer.AppVersion;
    room->Sequence = nextRoomSequence_++;
    room->Options.MaxPlayers = m.Byte(1);
    room->Options.Visible = m.Bool(2);
    room->Options.Open = m.Bool(3);
    room->Options.RemoveLeaversObjects = m.Bool(4);
    room->Options.ShareUserIds = m.Bool(5);
    room->Options.KeepLeavers = m.Bool(6);
    room->Options.Properties = m.Table(7);
    room->Options.ListedProperties = listed;
    for (auto& user : expected)
        if (user != peer.UserId && !IsReserved(*room, user)) room->ExpectedUsers.push_back(user);
    Room& ref = *room;
    rooms_[name] = std::move(room);
    EnterRoom(peer, ref, 0);
}

void RoomServer::OnJoin(Peer& peer, const RoomMessage& m) {
    if (!peer.RoomName.empty()) {
        Fail(peer, RoomOperation::JoinRoom, RoomError::NotAllowed, "already in a room");
        return;
    }
    Room* room = FindRoom(m.String(0));
    if (!room || room->AppVersion != peer.AppVersion) {
        Fail(peer, RoomOperation::JoinRoom, RoomError::NoSuchRoom, "no room named " + m.String(0));
        return;
    }
    if (!peer.UserId.empty())
        for (auto& actor : room->Actors)
            if (actor.UserId == peer.UserId) {
                if (!actor.Inactive) {
                    Fail(peer, RoomOperation::JoinRoom, RoomError::NotAllowed, "this user is already in the room");
                    return;
                }
                EnterRoom(peer, *room, actor.Number);
                return;
            }
    if (!room->Options.Open) {
        Fail(peer, RoomOperation::JoinRoom, RoomError::RoomClosed, "the room is closed");
        return;
    }
    bool reserved = IsReserved(*room, peer.UserId);
    if (!reserved && room->Options.MaxPlayers != 0 && TakenPlaces(*room) >= room->Options.MaxPlayers) {
        Fail(peer, RoomOperation::JoinRoom, RoomError::RoomFull, "the room is full");
        return;
    }
    EnterRoom(peer, *room, 0);
}

void RoomServer::OnJoinRandom(Peer& peer, const RoomMessage& m) {
    if (!peer.RoomName.empty()) {
        Fail(peer, RoomOperation::JoinRandom, RoomError::NotAllowed, "already in a room");
        return;
    }
    const WireTable& filter = m.Table(0);
    int expectedMax = m.Byte(1);
    if (m.Byte(2) >= MATCHMAKING_MODE_COUNT) {
        Fail(peer, RoomOperation::JoinRandom, RoomError::NotAllowed, "unknown matchmaking mode");
        return;
    }
    auto mode = static_cast<MatchmakingMode>(m.Byte(2));
    const auto& expected = m.Strings(3);
    if (expected.size() > MAX_EXPECTED_USERS ||
        std::any_of(expected.begin(), expected.end(), [](auto& s) { return s.empty() || TooLong(s, MAX_USER_ID_BYTES); })) {
        Fail(peer, RoomOperation::JoinRandom, RoomError::NotAllowed, "expected users out of range");
        return;
    }
    std::vector<Room*> candidates;
    for (auto& [name, roomPtr] : rooms_) {
        Room& room = *roomPtr;
        if (!room.Options.Open || !room.Options.Visible || room.AppVersion != peer.AppVersion) continue;
        if (expectedMax != 0 && room.Options.MaxPlayers != expectedMax) continue;
        bool matches = true;
        for (auto& [key, value] : filter) {
            auto& listed = room.Options.ListedProperties;
            auto prop = room.Options.Properties.find(key);
            if (std::find(listed.begin(), listed.end(), key) == listed.end() || prop == room.Options.Properties.end() ||
                prop->second != value) {
                matches = false;
                break;
            }
        }
        if (!matches) continue;
        if (room.Options.MaxPlayers != 0) {
            int needed = IsReserved(room, peer.UserId) ? 0 : 1;
            for (auto& user : expected) {
                bool present = std::any_of(room.Actors.begin(), room.Actors.end(), [&](const Actor& a) { return a.UserId == user; });
                if (!present && !IsReserved(room, user) && user != peer.UserId) ++needed;
            }
            if (TakenPlaces(room) + needed > room.Options.MaxPlayers) continue;
        }
        candidates.push_back(&room);
    }
    if (candidates.empty()) {
        Fail(peer, RoomOperation::JoinRandom, RoomError::NoRoomFound, "no open room matches");
        return;
    }
    Room* chosen = nullptr;
    if (mode == MatchmakingMode::FillRoom) {
        chosen = *std::min_element(candidates.begin(), candidates.end(), [](Room* a, Room* b) { return a->Sequence < b->Sequence; });
    } else {
        std::uniform_int_distribution<size_t> pick(0, candidates.size() - 1);
        chosen = candidates[pick(random_)];
    }
    for (auto& user : expected) {
        bool present = std::any_of(chosen->Actors.begin(), chosen->Actors.end(), [&](const Actor& a) { return a.UserId == user; });
        if (!present && !IsReserved(*chosen, user) && user != peer.UserId) chosen->ExpectedUsers.push_back(user);
    }
    EnterRoom(peer, *chosen, 0);
}

void RoomServer::EnterRoom(Peer& peer, Room& room, int rejoinActor) {
    int number = rejoinActor;
    if (number == 0) {
        if (room.NextActor > MAX_ACTOR_NUMBER) {
            Fail(peer, RoomOperation::JoinRoom, RoomError::RoomFull, "the room has run out of actor numbers");
            return;
        }
        number = room.NextActor++;
        room.Actors.push_back(Actor{number, peer.Id, peer.Nickname, peer.UserId, false});
    } else {
        Actor* actor = FindActor(room, number);
        actor->Inactive = false;
        actor->Peer = peer.Id;
        actor->Nickname = peer.Nickname;
    }
    room.ExpectedUsers.erase(std::remove(room.ExpectedUsers.begin(), room.ExpectedUsers.end(), peer.UserId), room.ExpectedUsers.end());
    peer.RoomName = room.Name;
    peer.ActorNumber = number;
    bool masterChanged = false;
    if (room.Master == 0 || !IsActive(room, room.Master)) {
        int before = room.Master;
        ElectMaster(room);
        masterChanged = before != 0 && before != room.Master;
    }

    std::vector<int32_t> actors;
    std::vector<std::string> nicks, userIds;
    std::vector<uint8_t> inactive;
    for (auto& actor : room.Actors) {
        actors.push_back(actor.Number);
        nicks.push_back(actor.Nickname);
        userIds.push_back(room.Options.ShareUserIds || actor.Number == number ? actor.UserId : std::string());
        inactive.push_back(actor.Inactive ? 1 : 0);
    }
    Send(peer.Id, RoomMessage(K::JoinedRoom,
                              {room.Name, static_cast<int32_t>(number), static_cast<int32_t>(room.Master),
                               room.Options.Properties, room.Options.ListedProperties, room.Options.MaxPlayers,
                               room.Options.Visible, room.Options.Open, room.Options.RemoveLeaversObjects,
                               room.Options.ShareUserIds, room.Options.KeepLeavers, room.ExpectedUsers, actors, nicks,
                               userIds, inactive, Now()}));
    // The cache first, in order, so the joiner has the room's objects and calls before live traffic.
    for (auto& entry : room.Cache) SendBytes(peer.Id, entry.Bytes, true);
    for (auto& [viewId, record] : room.Views)
        if (record.Owner != record.Creator)
            Send(peer.Id, RoomMessage(K::OwnershipChanged, {static_cast<int32_t>(viewId), static_cast<int32_t>(record.Owner), int32_t{0}}));

    Actor* self = FindActor(room, number);
    Broadcast(room,
              RoomMessage(K::PlayerEntered, {static_cast<int32_t>(number), self->Nickname,
                                             room.Options.ShareUserIds ? self->UserId : std::string()})
                  .Encode(),
              number);
    if (masterChanged) Broadcast(room, RoomMessage(K::MasterSwitched, {static_cast<int32_t>(room.Master)}).Encode(), number);
}

void RoomServer::ElectMaster(Room& room) {
    room.Master = 0;
    for (auto& actor : room.Actors)
        if (!actor.Inactive && (room.Master == 0 || actor.Number < room.Master)) room.Master = actor.Number;
}

void RoomServer::RemoveViewsOf(Room& room, const std::vector<int>& viewIds) {
    for (int id : viewIds) room.Views.erase(id);
    room.Cache.remove_if([&](const CacheEntry& entry) {
        return std::any_of(entry.ViewIds.begin(), entry.ViewIds.end(),
                           [&](int id) { return std::find(viewIds.begin(), viewIds.end(), id) != viewIds.end(); });
    });
}

void RoomServer::LeaveRoom(Peer& peer, bool becomeInactive, bool returnToMaster) {
    Room* room = FindRoom(peer.RoomName);
    int number = peer.ActorNumber;
    peer.RoomName.clear();
    peer.ActorNumber = 0;
    if (room) {
        bool inactive = becomeInactive && room->Options.KeepLeavers && !FindActor(*room, number)->UserId.empty();
        if (inactive) {
            FindActor(*room, number)->Inactive = true;
        } else {
            room->Actors.erase(std::remove_if(room->Actors.begin(), room->Actors.end(), [&](const Actor& a) { return a.Number == number; }),
                               room->Actors.end());
            if (room->Options.RemoveLeaversObjects) {
                std::vector<CacheEntry> gone;
                for (auto& entry : room->Cache)
                    if (entry.IsInstantiation && entry.Creator == number) gone.push_back(entry);
                for (auto& entry : gone) {
                    RemoveViewsOf(*room, entry.ViewIds);
                    Broadcast(*room, RoomMessage(K::Destroyed, {static_cast<int32_t>(entry.ViewIds.front()), static_cast<int32_t>(number)}).Encode(), 0);
                }
                room->Cache.remove_if([&](const CacheEntry& entry) { return !entry.IsInstantiation && entry.Sender == number; });
            }
        }
        Broadcast(*room, RoomMessage(K::PlayerLeft, {static_cast<int32_t>(number), inactive}).Encode(), 0);
        if (room->Master == number) {
            ElectMaster(*room);
            if (room->Master != 0) Broadcast(*room, RoomMessage(K::MasterSwitched, {static_cast<int32_t>(room->Master)}).Encode(), 0);
        }
        if (ActiveCount(*room) == 0) {
            std::string name = room->Name;
            rooms_.erase(name);
        }
    }
    if (returnToMaster) {
        Send(peer.Id, RoomMessage(K::LeftRoom, {}));
        Send(peer.Id, RoomMessage(K::Welcome, {options_.Cluster, Now()}));
    }
}

int RoomServer::Controller(Room& room, int viewId) {
    int owner = 0;
    auto it = room.Views.find(viewId);
    if (it != room.Views.end())
        owner = it->second.Owner;
    else if (viewId >= VIEW_IDS_PER_ACTOR)
        owner = ViewActor(viewId);
    return owner != 0 && IsActive(room, owner) ? owner : room.Master;
}

bool RoomServer::ViewExists(Room& room, int viewId) {
    return (viewId >= 1 && viewId <= SCENE_VIEW_ID_MAX) || room.Views.count(viewId) != 0;
}

double RoomServer::StampTime(double sent) const {
    double now = Now();
    if (!std::isfinite(sent) || sent > now) return now;
    return std::max(sent, now - options_.MaxSendLag);
}

void RoomServer::OnCall(Peer& peer, Room& room, const RoomMessage& m) {
    int viewId = m.Int(0);
    const std::string& method = m.String(1);
    if (!ViewExists(room, viewId)) {
        Drop(peer, "call \"" + method + "\" for unknown view " + std::to_string(viewId));
        return;
    }
    if (method.empty() || TooLong(method, MAX_CALL_NAME_BYTES) || m.Byte(2) >= Recipients::KIND_COUNT) {
        Drop(peer, "call with a bad method name or recipients");
        return;
    }
    auto to = static_cast<Recipients::Kind>(m.Byte(2));
    int targetActor = m.Int(3);
    bool kept = m.Bool(4);
    if (to == Recipients::Kind::Player && kept) {
        Drop(peer, "call \"" + method + "\" to one player, kept for late joiners");
        return;
    }
    if (to == Recipients::Kind::Player && !IsActive(room, targetActor)) {
        Drop(peer, "call \"" + method + "\" for actor " + std::to_string(targetActor) + ", who is not in the room");
        return;
    }
    int sender = peer.ActorNumber;
    RoomMessage out(K::RemoteCall, {static_cast<int32_t>(viewId), method, m.Array(5), static_cast<int32_t>(sender),
                                    sender == room.Master, Controller(room, viewId) == sender, StampTime(m.Double(6))});
    auto bytes = out.Encode();
    if (to == Recipients::Kind::Player) {
        // A call to oneself is run by the sender locally; the server only relays to others.
        if (targetActor != sender) SendBytes(FindActor(room, targetActor)->Peer, bytes, true);
        return;
    }
    if (kept && room.Cache.size() >= MAX_CACHE_ENTRIES) {
        Drop(peer, "kept call \"" + method + "\": the room's cache is full");
        return;
    }
    Broadcast(room, bytes, sender);
    if (kept) room.Cache.push_back(CacheEntry{sender, 0, {viewId}, false, std::move(bytes)});
}

void RoomServer::OnInstantiate(Peer& peer, Room& room, const RoomMessage& m, bool roomObject) {
    const std::string& templateName = m.String(0);
    if (templateName.empty() || TooLong(templateName, MAX_TEMPLATE_BYTES)) {
        Drop(peer, "instantiation with a bad template name");
        return;
    }
    int sender = peer.ActorNumber;
    if (room.Cache.size() >= MAX_CACHE_ENTRIES) {
        Drop(peer, "instantiation of \"" + templateName + "\": the room's cache is full");
        return;
    }
    std::vector<int32_t> ids;
    if (roomObject) {
        if (sender != room.Master) {
            Drop(peer, "room object \"" + templateName + "\" from a client that is not the master");
            return;
        }
        int count = m.Int(5);
        if (count < 1 || count > MAX_VIEWS_PER_OBJECT || room.NextRoomViewId + count - 1 > ROOM_OBJECT_VIEW_ID_MAX) {
            Drop(peer, "room object \"" + templateName + "\" asks for " + std::to_string(count) + " views; the room has " +
                           std::to_string(ROOM_OBJECT_VIEW_ID_MAX - room.NextRoomViewId + 1) + " left");
            return;
        }
        for (int i = 0; i < count; ++i) ids.push_back(room.NextRoomViewId++);
    } else {
        ids = m.Ints(5);
        if (ids.empty() || ids.size() > MAX_VIEWS_PER_OBJECT) {
            Drop(peer, "instantiation of \"" + templateName + "\" with " + std::to_string(ids.size()) + " views");
            return;
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            int id = ids[i];
            bool duplicate = std::find(ids.begin(), ids.begin() + static_cast<long>(i), id) != ids.begin() + static_cast<long>(i);
            if (ViewActor(id) != sender || id % VIEW_IDS_PER_ACTOR == 0 || room.Views.count(id) || duplicate) {
                Drop(peer, "instantiation of \"" + templateName + "\" with view id " + std::to_string(id) + " that actor " +
                               std::to_string(sender) + " may not use");
                return;
            }
        }
    }
    int creator = roomObject ? 0 : sender;
    for (int id : ids) room.Views[id] = ViewRecord{creator, creator};
    RoomMessage out(K::Instantiated, {templateName, m.Fields[1], m.Fields[2], m.Byte(3), m.Array(4), ids,
                                      static_cast<int32_t>(creator), static_cast<int32_t>(sender), sender == room.Master,
                                      StampTime(m.Double(6))});
    auto bytes = out.Encode();
    // A room object is created on the master too when the server has given it its ids.
    Broadcast(room, bytes, roomObject ? 0 : sender);
    room.Cache.push_back(CacheEntry{sender, creator, std::vector<int>(ids.begin(), ids.end()), true, std::move(bytes)});
}

void RoomServer::OnDestruction(Peer& peer, Room& room, const RoomMessage& m) {
    int viewId = m.Int(0);
    auto entry = std::find_if(room.Cache.begin(), room.Cache.end(), [&](const CacheEntry& e) {
        return e.IsInstantiation && std::find(e.ViewIds.begin(), e.ViewIds.end(), viewId) != e.ViewIds.end();
    });
    if (entry == room.Cache.end()) {
        Drop(peer, "destroy of view " + std::to_string(viewId) + ", which no instantiation made");
        return;
    }
    int sender = peer.ActorNumber;
    if (Controller(room, viewId) != sender && entry->Sender != sender) {
        Drop(peer, "destroy of view " + std::to_string(viewId) + " by actor " + std::to_string(sender) + ", who does not control it");
        return;
    }
    std::vector<int> ids = entry->ViewIds;
    RemoveViewsOf(room, ids);
    Broadcast(room, RoomMessage(K::Destroyed, {static_cast<int32_t>(ids.front()), static_cast<int32_t>(sender)}).Encode(), sender);
}

void RoomServer::OnStream(Peer& peer, Room& room, const RoomMessage& m) {
    int viewId = m.Int(0);
    int sender = peer.ActorNumber;
    if (!ViewExists(room, viewId) || Controller(room, viewId) != sender) {
        // Expected for a moment after an ownership change, so counted but not logged.
        ++stats_.Dropped;
        return;
    }
    auto bytes = RoomMessage(K::StreamUpdate, {static_cast<int32_t>(viewId), m.Array(1), static_cast<int32_t>(sender), StampTime(m.Double(2))}).Encode();
    Broadcast(room, bytes, sender, false);
}

void RoomServer::OnSendEvent(Peer& peer, Room& room, const RoomMessage& m) {
    if (m.Byte(2) >= Recipients::KIND_COUNT) {
        Drop(peer, "event with unknown recipients");
        return;
    }
    auto to = static_cast<Recipients::Kind>(m.Byte(2));
    int sender = peer.ActorNumber;
    bool reliable = m.Bool(4);
    auto bytes = RoomMessage(K::Event, {m.Byte(0), m.Fields[1], static_cast<int32_t>(sender), StampTime(m.Double(5))}).Encode();
    if (to == Recipients::Kind::Player) {
        if (IsActive(room, m.Int(3))) SendBytes(FindActor(room, m.Int(3))->Peer, bytes, reliable);
        return;
    }
    Broadcast(room, bytes, to == Recipients::Kind::Others ? sender : 0, reliable);
}

void RoomServer::OnSetProperties(Peer& peer, Room& room, const RoomMessage& m) {
    const WireTable& changed = m.Table(0);
    if (BadPropertyKeys(changed)) {
        Drop(peer, "room property with a bad key");
        return;
    }
    WireTable props = room.Options.Properties;
    for (auto& [key, value] : changed) {
        if (value.IsNull())
            props.erase(key);
        else
            props[key] = value;
    }
    if (props.size() > MAX_ROOM_PROPERTIES) {
        Drop(peer, "more than " + std::to_string(MAX_ROOM_PROPERTIES) + " room properties");
        return;
    }
    room.Options.Properties = std::move(props);
    Broadcast(room, RoomMessage(K::RoomProperties, {changed, static_cast<int32_t>(peer.ActorNumber)}).Encode(), 0);
}

void RoomServer::OnTransferOwnership(Peer& peer, Room& room, const RoomMessage& m) {
    int viewId = m.Int(0);
    int owner = m.Int(1);
    if (!ViewExists(room, viewId)) {
        Drop(peer, "ownership of unknown view " + std::to_string(viewId));
        return;
    }
    if (owner != 0 && !IsActive(room, owner)) {
        Drop(peer, "ownership of view " + std::to_string(viewId) + " for actor " + std::to_string(owner) + ", who is not in the room");
        return;
    }
    auto [it, added] = room.Views.try_emplace(viewId, ViewRecord{0, 0});
    it->second.Owner = owner;
    Broadcast(room, RoomMessage(K::OwnershipChanged, {static_cast<int32_t>(viewId), static_cast<int32_t>(owner), static_cast<int32_t>(peer.ActorNumber)}).Encode(), 0);
}

void RoomServer::Send(PeerId peer, const RoomMessage& message, bool reliable) { SendBytes(peer, message.Encode(), reliable); }

void RoomServer::SendBytes(PeerId peer, const std::vector<uint8_t>& bytes, bool reliable) {
    ++stats_.MessagesOut;
    stats_.BytesOut += bytes.size();
    send_(peer, bytes, reliable);
}

void RoomServer::Broadcast(Room& room, const std::vector<uint8_t>& bytes, int except, bool reliable) {
    for (auto& actor : room.Actors)
        if (!actor.Inactive && actor.Number != except) SendBytes(actor.Peer, bytes, reliable);
}
