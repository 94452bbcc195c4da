/*
 * Relays rooms of players for a multiplayer game, holding peers and rooms in memory and reaching
 * the network only through the callbacks given at construction. PeerMessage checks and decodes the
 * bytes, Handle picks a handler, and the handler either drops the message or changes the room and
 * sends the encoded result to its members. A peer must say Hello before it enters a room. Peers
 * name their room and actors name their peer, so EnterRoom and LeaveRoom must change both sides
 * together. Each room also keeps instantiations and kept calls, replayed in order to joiners.
 * Nothing here locks, so calls into one server must not overlap.
 */
#include "platform/rooms/RoomServer.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "platform/rooms/WireCodec.h"

namespace {
using K = RoomMessage::Kind;
namespace Msg = RoomMessages;

// The limits are inclusive: a name of 64 bytes passes and one of 65 is refused. They count bytes,
// not characters.
constexpr size_t MAX_NAME_BYTES = 64;
constexpr size_t MAX_USER_ID_BYTES = 128;
constexpr size_t MAX_TEMPLATE_BYTES = 128;
constexpr size_t MAX_EXPECTED_USERS = 255;
// Bounds the property table and the list of listed names at creation; a later change is counted
// only after it is merged.
constexpr size_t MAX_ROOM_PROPERTIES = 64;
// Buffered calls and instantiations one room keeps for joiners; a match needs a few hundred.
constexpr size_t MAX_CACHE_ENTRIES = 4096;

// Looks at keys only; the size of the values is bounded separately through EncodedSize. An empty
// table passes.
bool BadPropertyKeys(const WireTable& table) {
    for (auto& [key, value] : table)
        if (key.empty() || key.size() > MAX_NAME_BYTES) return true;
    return false;
}

bool TooLong(const std::string& s, size_t limit) { return s.size() > limit; }

// The table's encoded size; the largest size_t when it cannot be encoded at all.
size_t EncodedSize(const WireTable& table) {
    // Turning a failed encoding into the largest size lets callers refuse oversized and
    // unencodable tables with one comparison against MaxPropertyBytes.
    try {
        return WireCodec::Encode(WireValue(table)).size();
    } catch (const std::exception&) {
        return std::numeric_limits<size_t>::max();
    }
}

// A closed room that held this much hands its memory back to the system at once.
constexpr size_t TRIM_AFTER_BYTES = 1 << 20;

// View ids come in blocks, one per actor, and integer division finds the block. Were the block
// size 1000, id 3007 would belong to actor 3 and id 12 to actor 0, which is nobody.
int ViewActor(int viewId) { return viewId / VIEW_IDS_PER_ACTOR; }
}  // namespace

// The generator is seeded from options_, because the parameter has been moved from by then.
// Members initialize in declaration order, so options_ has to be declared ahead of random_.
RoomServer::RoomServer(Options options, SendFunction send, ClockFunction clock, CloseFunction close)
    : options_(std::move(options)),
      send_(std::move(send)),
      clock_(std::move(clock)),
      close_(std::move(close)),
      random_(options_.Seed) {
    // The seed makes matchmaking repeatable; match ids must not repeat, so they come from the system's generator.
    std::random_device device;
    // Two draws, each padded to eight hex digits, make the prefix shared by this server's matches;
    // OnCreate appends the room's sequence number to tell them apart.
    matchPrefix_ = fmt::format("{:08x}{:08x}", device(), device());
}

RoomServer::~RoomServer() = default;

// Counts entries, not bytes. An unknown room reads as 0, just like a room with an empty cache.
size_t RoomServer::CacheSize(const std::string& roomName) const {
    auto it = rooms_.find(roomName);
    return it == rooms_.end() ? 0 : it->second->Cache.size();
}

// Adds up running totals instead of encoding anything, so the result is right only while every
// change to a cache or property table also updates CacheBytes or PropertyBytes. Actors and view
// records are not included.
size_t RoomServer::HeldBytes() const {
    size_t held = 0;
    for (auto& [name, room] : rooms_) held += room->CacheBytes + room->PropertyBytes;
    return held;
}

void RoomServer::PeerConnected(PeerId id, const std::string& address) {
    const RoomLimits& limits = options_.Limits;
    // The address limit is tested before any idle peer is shed, so a connection that will be
    // refused anyway does not cost another peer its place. Peers with an empty address are exempt
    // from this count.
    if (!address.empty()) {
        size_t same = static_cast<size_t>(
            std::count_if(peers_.begin(), peers_.end(), [&](auto& entry) { return entry.second.Address == address; }));
        // The newcomer is not in the count yet: with a limit of 4, the fifth connection from an
        // address is refused.
        if (same >= limits.MaxPeersPerAddress) {
            Refuse(id, "too many connections from this address");
            return;
        }
    }
    // Runs on connections that pass the address check, even when there is space, which keeps the
    // idle peers trimmed. On a full server it may still free nothing if nobody has outstayed the
    // grace time, hence the second test below.
    ShedIdlePeers(peers_.size() >= limits.MaxPeers);
    if (peers_.size() >= limits.MaxPeers) {
        Refuse(id, "the server is full");
        return;
    }
    Peer entry;
    entry.Id = id;
    entry.Address = address;
    // The grace time for joining a room starts at connection, so a peer that never says Hello also
    // counts as idle once it runs out.
    entry.OutOfRoomSince = Now();
    entry.LogPeriodStart = Now();
    peers_[id] = std::move(entry);
}

// Takes an id instead of a Peer because the peer has no entry in peers_ at this point: either it
// was not added or it has just been erased. The reason goes out before the connection is closed.
void RoomServer::Refuse(PeerId peer, const std::string& reason) {
    ++stats_.Refused;
    Log::Debug("RoomServer - refused peer {}: {}", peer, reason);
    Send(peer, Msg::Refused{.Reason = reason});
    if (close_) close_(peer);
}

void RoomServer::ShedIdlePeers(bool needPlace) {
    double now = Now();
    // Pairs sort by time first, so the peers that have waited longest come to the front; equal
    // times are settled by id.
    std::vector<std::pair<double, PeerId>> idle;
    for (auto& [id, peer] : peers_)
        if (peer.RoomName.empty() && now - peer.OutOfRoomSince > options_.Limits.JoinGrace)
            idle.emplace_back(peer.OutOfRoomSince, id);
    // With 12 idle peers and a limit of 10, two go. With 3 idle peers, the same limit and a place
    // needed, one goes. With none idle the last cap brings the number to 0, so the sort never runs
    // past the end.
    size_t excess = idle.size() > options_.Limits.MaxIdlePeers ? idle.size() - options_.Limits.MaxIdlePeers : 0;
    if (needPlace) excess = std::max<size_t>(excess, 1);
    excess = std::min(excess, idle.size());
    if (excess == 0) return;
    std::partial_sort(idle.begin(), idle.begin() + static_cast<long>(excess), idle.end());
    for (size_t i = 0; i < excess; ++i) {
        PeerId id = idle[i].second;
        ReportUnloggedDrops(peers_.at(id));
        // The entry goes before Refuse closes the connection, so if the close callback leads to
        // PeerDisconnected, it finds no peer and returns.
        peers_.erase(id);
        Refuse(id, "no room was joined in time and the place was needed");
    }
}

// Unknown ids are ignored, which covers peers that were refused or shed earlier. The leaver asks
// to stay as inactive, so it can come back where the room allows it, and no farewell is sent
// because the connection is gone.
void RoomServer::PeerDisconnected(PeerId id) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    if (!it->second.RoomName.empty()) LeaveRoom(it->second, true, false);
    // The counters vanish with the entry, so they are reported before it is erased.
    ReportUnloggedDrops(it->second);
    peers_.erase(id);
}

void RoomServer::PeerMessage(PeerId id, std::span<const uint8_t> bytes) {
    // Traffic is counted before any check, so the totals include messages that are then dropped.
    ++stats_.MessagesIn;
    stats_.BytesIn += bytes.size();
    auto it = peers_.find(id);
    if (it == peers_.end()) {
        ++stats_.Dropped;
        return;
    }
    // Tested before decoding, so an oversized message costs no parsing.
    if (bytes.size() > RoomMessage::MAX_CLIENT_BYTES) {
        Drop(it->second, "a message of " + std::to_string(bytes.size()) + " bytes; a client may send " +
                             std::to_string(RoomMessage::MAX_CLIENT_BYTES));
        return;
    }
    std::string error;
    auto message = RoomMessage::Decode(bytes, &error);
    if (!message) {
        Drop(it->second, "malformed message: " + error);
        return;
    }
    // Relies on the order of the kinds: those a client may send must stay below FIRST_SERVER_KIND.
    if (static_cast<uint8_t>(message->Op()) >= static_cast<uint8_t>(RoomMessage::FIRST_SERVER_KIND)) {
        Drop(it->second, std::string("a client may not send ") + RoomMessage::KindName(message->Op()));
        return;
    }
    try {
        Handle(it->second, *message);
    } catch (const std::exception& failure) {
        // One message that cannot be served costs only itself, never the other rooms.
        auto again = peers_.find(id);
        std::string why = std::string("error while handling ") + RoomMessage::KindName(message->Op()) + ": " + failure.what();
        // The iterator from before the call is not reused, since it would dangle if the peer's
        // entry were erased during handling.
        if (again != peers_.end())
            Drop(again->second, why);
        else
            Log::Warning("RoomServer - dropped a message from peer {}: {}", id, why);
    }
}

// Counts each dropped message but limits the log lines per peer. With a limit of 5 lines, eight
// drops within one period give five lines and three more that appear later as a single summary.
void RoomServer::Drop(Peer& peer, const std::string& why) {
    ++stats_.Dropped;
    // The period is only looked at when something is dropped, so a summary comes with the first
    // drop after the period ends, or when the peer is removed.
    if (Now() - peer.LogPeriodStart >= options_.Limits.LogPeriod) ReportUnloggedDrops(peer);
    if (peer.LoggedDrops < options_.Limits.FullLogLinesPerPeer) {
        ++peer.LoggedDrops;
        Log::Warning("RoomServer - dropped a message from peer {} (actor {}): {}", peer.Id, peer.ActorNumber, why);
    } else {
        ++peer.UnloggedDrops;
    }
}

// Starts a new period even when there is nothing to report, which gives the peer its full number
// of log lines again.
void RoomServer::ReportUnloggedDrops(Peer& peer) {
    if (peer.UnloggedDrops > 0)
        Log::Warning("RoomServer - dropped {} more messages from peer {} (actor {}) in {:.0f} s", peer.UnloggedDrops,
                     peer.Id, peer.ActorNumber, Now() - peer.LogPeriodStart);
    peer.LoggedDrops = 0;
    peer.UnloggedDrops = 0;
    peer.LogPeriodStart = Now();
}

void RoomServer::Handle(Peer& peer, const RoomMessage& m) {
    // Hello has to come before the Welcomed test, because it is the message that sets that flag.
    if (auto* hello = m.Get<Msg::Hello>()) {
        OnHello(peer, *hello);
        return;
    }
    if (!peer.Welcomed) {
        Drop(peer, std::string(RoomMessage::KindName(m.Op())) + " before Hello");
        return;
    }
    // These kinds need no room, so they are served before the room is looked up; the others fall
    // through to the second switch.
    switch (m.Op()) {
    case K::Ping: Send(peer.Id, Msg::Pong{.ClientClock = m.As<Msg::Ping>().ClientClock, .ServerTime = Now()}); return;
    case K::CreateRoom: OnCreate(peer, m.As<Msg::CreateRoom>()); return;
    case K::JoinRoom: OnJoin(peer, m.As<Msg::JoinRoom>()); return;
    case K::JoinRandom: OnJoinRandom(peer, m.As<Msg::JoinRandom>()); return;
    default: break;
    }
    // Finding the room once here lets the handlers below take a reference and rely on the peer
    // being a member.
    Room* room = peer.RoomName.empty() ? nullptr : FindRoom(peer.RoomName);
    if (!room) {
        Drop(peer, std::string(RoomMessage::KindName(m.Op())) + " outside a room");
        return;
    }
    switch (m.Op()) {
    // Leaving may close the room and destroy the object behind `room`, so nothing may use the
    // pointer after this call.
    case K::LeaveRoom: LeaveRoom(peer, m.As<Msg::LeaveRoom>().BecomeInactive, true); return;
    case K::Call: OnCall(peer, *room, m.As<Msg::Call>()); return;
    case K::Instantiate: OnInstantiate(peer, *room, m.As<Msg::Instantiate>()); return;
    case K::InstantiateRoomObject: OnInstantiate(peer, *room, m.As<Msg::InstantiateRoomObject>()); return;
    case K::Destroy: OnDestruction(peer, *room, m.As<Msg::Destroy>()); return;
    case K::Stream: OnStream(peer, *room, m.As<Msg::Stream>()); return;
    case K::SendEvent: OnSendEvent(peer, *room, m.As<Msg::SendEvent>()); return;
    case K::SetRoomProperties: OnSetProperties(peer, *room, m.As<Msg::SetRoomProperties>()); return;
    case K::SetRoomOpen:
    case K::SetRoomVisible: {
        if (auto* open = m.Get<Msg::SetRoomOpen>())
            room->Options.Open = open->Open;
        else
            room->Options.Visible = m.As<Msg::SetRoomVisible>().Visible;
        // Both flags are sent whichever one changed, so a client can replace its pair as a whole.
        // Excluding actor 0 excludes nobody, so the sender is told too.
        Broadcast(*room, RoomMessage::Encode(Msg::RoomFlags{.Open = room->Options.Open, .Visible = room->Options.Visible}), 0);
        return;
    }
    case K::TransferOwnership: OnTransferOwnership(peer, *room, m.As<Msg::TransferOwnership>()); return;
    default: Drop(peer, std::string("unexpected ") + RoomMessage::KindName(m.Op())); return;
    }
}

// Nothing is stored until every field has passed, so after a bad Hello the peer is still
// unwelcomed and may send another; this path sends Refused without closing the connection.
void RoomServer::OnHello(Peer& peer, const Msg::Hello& m) {
    if (peer.Welcomed) {
        Drop(peer, "a second Hello");
        return;
    }
    if (m.ProtocolVersion != ROOM_PROTOCOL_VERSION || TooLong(m.AppVersion, MAX_NAME_BYTES) || TooLong(m.Nickname, MAX_NAME_BYTES) ||
        TooLong(m.UserId, MAX_USER_ID_BYTES) || TooLong(m.Region, MAX_NAME_BYTES)) {
        Log::Warning("RoomServer - refused peer {}: bad Hello", peer.Id);
        Send(peer.Id, Msg::Refused{.Reason = "protocol version or names out of range"});
        return;
    }
    // A second Hello is dropped, so the version, nickname and user id stay fixed for the rest of
    // the connection. Room matching and rejoining rely on that.
    peer.Welcomed = true;
    peer.AppVersion = m.AppVersion;
    peer.Nickname = m.Nickname;
    peer.UserId = m.UserId;
    Send(peer.Id, Msg::Welcome{.Cluster = options_.Cluster, .ServerTime = Now()});
}

// Answers the client about a failed request. Unlike Drop, it neither counts nor logs anything.
void RoomServer::Fail(Peer& peer, RoomOperation operation, RoomError error, const std::string& text) {
    Send(peer.Id, Msg::OperationFailed{.Operation = static_cast<uint8_t>(operation), .Error = static_cast<uint8_t>(error), .Text = text});
}

// The room stays owned by rooms_. The pointer survives the adding of other rooms, since each is
// held through its own pointer, but ends when CloseRoom erases the room.
RoomServer::Room* RoomServer::FindRoom(const std::string& name) {
    auto it = rooms_.find(name);
    return it == rooms_.end() ? nullptr : it->second.get();
}

// Also finds inactive actors; use IsActive where the actor must be reachable. The pointer must not
// be kept across an insertion into or removal from Actors.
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

// An empty user id never matches, so players without an id cannot claim a reserved place.
bool RoomServer::IsReserved(const Room& room, const std::string& userId) const {
    return !userId.empty() && std::find(room.ExpectedUsers.begin(), room.ExpectedUsers.end(), userId) != room.ExpectedUsers.end();
}

// Inactive actors hold their place because they may return, and expected users hold theirs before
// arriving. Three active players, one inactive and two expected make 6.
int RoomServer::TakenPlaces(const Room& room) const {
    return static_cast<int>(room.Actors.size() + room.ExpectedUsers.size());
}

void RoomServer::OnCreate(Peer& peer, const Msg::CreateRoom& m) {
    if (!peer.RoomName.empty()) {
        Fail(peer, RoomOperation::CreateRoom, RoomError::NotAllowed, "already in a room");
        return;
    }
    std::string name = m.Name;
    const auto& listed = m.ListedProperties;
    const auto& expected = m.ExpectedUsers;
    // An expected user with an empty id is refused because IsReserved could never match it, and
    // its place would stay taken.
    bool badNames = std::any_of(listed.begin(), listed.end(), [](auto& s) { return TooLong(s, MAX_NAME_BYTES); }) ||
                    std::any_of(expected.begin(), expected.end(), [](auto& s) { return s.empty() || TooLong(s, MAX_USER_ID_BYTES); });
    size_t propertyBytes = EncodedSize(m.Properties);
    if (TooLong(name, MAX_NAME_BYTES) || badNames || expected.size() > MAX_EXPECTED_USERS || BadPropertyKeys(m.Properties) ||
        m.Properties.size() > MAX_ROOM_PROPERTIES || listed.size() > MAX_ROOM_PROPERTIES ||
        propertyBytes > options_.Limits.MaxPropertyBytes) {
        Fail(peer, RoomOperation::CreateRoom, RoomError::NotAllowed,
             "room name, properties, listed properties or expected users out of range");
        return;
    }
    if (name.empty()) name = "room-" + std::to_string(nextRoomSequence_);
    // Room names are unique across all app versions, although players can only join rooms of their
    // own version.
    if (FindRoom(name)) {
        Fail(peer, RoomOperation::CreateRoom, RoomError::NameTaken, "a room named " + name + " exists already");
        return;
    }
    auto room = std::make_unique<Room>();
    room->Name = name;
    room->AppVersion = peer.AppVersion;
    // The number is taken only after the last check, so a refused request uses none up. It names
    // the match and also gives the order of creation that FillRoom goes by.
    room->Sequence = nextRoomSequence_++;
    room->MatchId = fmt::format("{}-{}", matchPrefix_, room->Sequence);
    room->Options.MaxPlayers = m.MaxPlayers;
    room->Options.Visible = m.Visible;
    room->Options.Open = m.Open;
    room->Options.RemoveLeaversObjects = m.RemoveLeaversObjects;
    room->Options.ShareUserIds = m.ShareUserIds;
    room->Options.KeepLeavers = m.KeepLeavers;
    room->Options.Properties = m.Properties;
    room->PropertyBytes = propertyBytes;
    room->Options.ListedProperties = listed;
    // The creator gets a place as an actor, so a reservation as well would count it twice. For
    // creator "a" and expected users a, b, b, only one b is kept.
    for (auto& user : expected)
        if (user != peer.UserId && !IsReserved(*room, user)) room->ExpectedUsers.push_back(user);
    // The reference is taken before the move empties the pointer; the room itself does not move.
    // It must be in rooms_ before EnterRoom, which closes the room by name if the creator cannot
    // enter.
    Room& ref = *room;
    rooms_[name] = std::move(room);
    EnterRoom(peer, ref, 0);
}

void RoomServer::OnJoin(Peer& peer, const Msg::JoinRoom& m) {
    if (!peer.RoomName.empty()) {
        Fail(peer, RoomOperation::JoinRoom, RoomError::NotAllowed, "already in a room");
        return;
    }
    Room* room = FindRoom(m.Name);
    // A room of another app version is answered exactly like one that does not exist.
    if (!room || room->AppVersion != peer.AppVersion) {
        Fail(peer, RoomOperation::JoinRoom, RoomError::NoSuchRoom, "no room named " + m.Name);
        return;
    }
    // Tested before the closed and full checks, so an inactive player can return to its own place
    // in a room that takes nobody new. Without a user id there is nothing to recognize a returning
    // player by.
    if (!peer.UserId.empty())
        for (auto& actor : room->Actors)
            if (actor.UserId == peer.UserId) {
                if (!actor.Inactive) {
                    Fail(peer, RoomOperation::JoinRoom, RoomError::NotAllowed, "this user is already in the room");
                    return;
                }
                // Passing the old number keeps the player's identity, and with it the objects and
                // view ids tied to that number.
                EnterRoom(peer, *room, actor.Number);
                return;
            }
    if (!room->Options.Open) {
        Fail(peer, RoomOperation::JoinRoom, RoomError::RoomClosed, "the room is closed");
        return;
    }
    // A reserved player's place is already in TakenPlaces, so the full test is skipped. With a
    // maximum of 4, three actors and one reservation, a stranger is refused while the expected
    // user enters, and the total stays 4. A maximum of 0 means no limit.
    bool reserved = IsReserved(*room, peer.UserId);
    if (!reserved && room->Options.MaxPlayers != 0 && TakenPlaces(*room) >= room->Options.MaxPlayers) {
        Fail(peer, RoomOperation::JoinRoom, RoomError::RoomFull, "the room is full");
        return;
    }
    EnterRoom(peer, *room, 0);
}

void RoomServer::OnJoinRandom(Peer& peer, const Msg::JoinRandom& m) {
    if (!peer.RoomName.empty()) {
        Fail(peer, RoomOperation::JoinRandom, RoomError::NotAllowed, "already in a room");
        return;
    }
    const WireTable& filter = m.Filter;
    int expectedMax = m.ExpectedMaxPlayers;
    // The raw number is checked before the cast, so that only a known mode takes part in the
    // choice below.
    if (m.Mode >= MATCHMAKING_MODE_COUNT) {
        Fail(peer, RoomOperation::JoinRandom, RoomError::NotAllowed, "unknown matchmaking mode");
        return;
    }
    auto mode = static_cast<MatchmakingMode>(m.Mode);
    const auto& expected = m.ExpectedUsers;
    if (expected.size() > MAX_EXPECTED_USERS ||
        std::any_of(expected.begin(), expected.end(), [](auto& s) { return s.empty() || TooLong(s, MAX_USER_ID_BYTES); })) {
        Fail(peer, RoomOperation::JoinRandom, RoomError::NotAllowed, "expected users out of range");
        return;
    }
    std::vector<Room*> candidates;
    for (auto& [name, roomPtr] : rooms_) {
        Room& room = *roomPtr;
        if (!room.Options.Open || !room.Options.Visible || room.AppVersion != peer.AppVersion) continue;
        // An expected maximum of 0 accepts rooms of any size; any other value must match exactly.
        if (expectedMax != 0 && room.Options.MaxPlayers != expectedMax) continue;
        bool matches = true;
        for (auto& [key, value] : filter) {
            auto& listed = room.Options.ListedProperties;
            auto prop = room.Options.Properties.find(key);
            // A property counts only if the room lists it: an unlisted key rules the room out even
            // when its value would match. An empty filter accepts every room that got this far.
            if (std::find(listed.begin(), listed.end(), key) == listed.end() || prop == room.Options.Properties.end() ||
                prop->second != value) {
                matches = false;
                break;
            }
        }
        if (!matches) continue;
        if (room.Options.MaxPlayers != 0) {
            // The whole group must fit, not just the joiner. With a maximum of 4, two places
            // taken, and expected users b and c of whom b is already inside, 2 are needed (the
            // joiner and c) and the room just fits.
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
    // Taking the oldest matching room gathers successive players in one room until it no longer
    // fits them, before a newer one is used.
    if (mode == MatchmakingMode::FillRoom) {
        chosen = *std::min_element(candidates.begin(), candidates.end(), [](Room* a, Room* b) { return a->Sequence < b->Sequence; });
    } else {
        // Both ends of the range are included, hence the minus one; the empty list was turned away
        // above, so it cannot wrap.
        std::uniform_int_distribution<size_t> pick(0, candidates.size() - 1);
        chosen = candidates[pick(random_)];
    }
    // Reserves by the same test that counted the places. A repeated id was counted twice but is
    // added once, so no more places are taken than were checked.
    for (auto& user : expected) {
        bool present = std::any_of(chosen->Actors.begin(), chosen->Actors.end(), [&](const Actor& a) { return a.UserId == user; });
        if (!present && !IsReserved(*chosen, user) && user != peer.UserId) chosen->ExpectedUsers.push_back(user);
    }
    EnterRoom(peer, *chosen, 0);
}

// Changes the room first, then encodes the full description for the joiner, and only sends once
// that has worked; a failure before that is undone. A nonzero rejoinActor must be the number of an
// actor already in the room.
void RoomServer::EnterRoom(Peer& peer, Room& room, int rejoinActor) {
    int number = rejoinActor;
    if (number == 0) {
        // Numbers only go up and are not given out again when a player leaves. Objects may outlive
        // their creator, and a newcomer with a reused number would take control of them.
        if (room.NextActor > MAX_ACTOR_NUMBER) {
            Fail(peer, RoomOperation::JoinRoom, RoomError::RoomFull, "the room has run out of actor numbers");
            return;
        }
        number = room.NextActor++;
        room.Actors.push_back(Actor{number, peer.Id, peer.Nickname, peer.UserId, false});
    }
    Actor* entering = FindActor(room, number);
    // These copies exist for the undo below; the actor's copy is only needed for a rejoin, as a
    // new actor is simply removed.
    Actor before = *entering;
    std::vector<std::string> expectedBefore = room.ExpectedUsers;
    int masterBefore = room.Master;
    entering->Inactive = false;
    entering->Peer = peer.Id;
    entering->Nickname = peer.Nickname;
    // The reservation becomes an actual place, so TakenPlaces does not count the player twice.
    room.ExpectedUsers.erase(std::remove(room.ExpectedUsers.begin(), room.ExpectedUsers.end(), peer.UserId), room.ExpectedUsers.end());
    peer.RoomName = room.Name;
    peer.ActorNumber = number;
    bool masterChanged = false;
    if (room.Master == 0 || !IsActive(room, room.Master)) {
        int before = room.Master;
        ElectMaster(room);
        // A new room has no earlier master, so there is no switch to announce. The joiner itself
        // reads the master from JoinedRoom.
        masterChanged = before != 0 && before != room.Master;
    }

    // The four lists run in parallel: the same index describes the same actor in each, so every
    // actor must add one element to all of them.
    std::vector<int32_t> actors;
    std::vector<std::string> nicks, userIds;
    std::vector<uint8_t> inactive;
    for (auto& actor : room.Actors) {
        actors.push_back(actor.Number);
        nicks.push_back(actor.Nickname);
        // A player always gets its own user id back; the others' ids are left empty unless the
        // room shares them.
        userIds.push_back(room.Options.ShareUserIds || actor.Number == number ? actor.UserId : std::string());
        inactive.push_back(actor.Inactive ? 1 : 0);
    }
    std::vector<uint8_t> joined;
    try {
        joined = RoomMessage::Encode(Msg::JoinedRoom{.Name = room.Name,
                                                     .LocalActor = number,
                                                     .MasterActor = room.Master,
                                                     .Properties = room.Options.Properties,
                                                     .ListedProperties = room.Options.ListedProperties,
                                                     .MaxPlayers = room.Options.MaxPlayers,
                                                     .Visible = room.Options.Visible,
                                                     .Open = room.Options.Open,
                                                     .RemoveLeaversObjects = room.Options.RemoveLeaversObjects,
                                                     .ShareUserIds = room.Options.ShareUserIds,
                                                     .KeepLeavers = room.Options.KeepLeavers,
                                                     .ExpectedUsers = room.ExpectedUsers,
                                                     .Actors = std::move(actors),
                                                     .Nicknames = std::move(nicks),
                                                     .UserIds = std::move(userIds),
                                                     .Inactive = std::move(inactive),
                                                     .ServerTime = Now(),
                                                     .MatchTicket = TicketFor(room, peer.UserId)});
    } catch (const std::exception&) {
        // Nobody has been told of the joiner yet, so the room goes back to how it was.
        if (rejoinActor == 0)
            room.Actors.erase(std::find_if(room.Actors.begin(), room.Actors.end(), [&](const Actor& a) { return a.Number == number; }));
        else
            *FindActor(room, number) = before;
        // Brings back the joiner's reservation, which was removed above. NextActor is not wound
        // back, so a failed entry leaves a gap in the numbers.
        room.ExpectedUsers = std::move(expectedBefore);
        room.Master = masterBefore;
        peer.RoomName.clear();
        peer.ActorNumber = 0;
        Fail(peer, RoomOperation::JoinRoom, RoomError::RoomFull, "the room has more members than one message can describe");
        // When the creator fails to enter its new room, nobody is active in it and no later
        // departure would close it.
        if (ActiveCount(room) == 0) CloseRoom(room);
        return;
    }
    // The description must arrive before the cache, since it tells the client which room and actor
    // number the replayed messages belong to.
    SendBytes(peer.Id, joined, true);
    // The cache first, in order, so the joiner has the room's objects and calls before live traffic.
    for (auto& entry : room.Cache) SendBytes(peer.Id, entry.Bytes, true);
    // A replayed instantiation names only the creator, so later transfers are sent separately,
    // after the objects they refer to. Views still with their creator need no message.
    for (auto& [viewId, record] : room.Views)
        if (record.Owner != record.Creator)
            Send(peer.Id, Msg::OwnershipChanged{.ViewId = viewId, .Owner = record.Owner, .Sender = 0});

    Actor* self = FindActor(room, number);
    Broadcast(room,
              RoomMessage::Encode(Msg::PlayerEntered{.Actor = number,
                                                     .Nickname = self->Nickname,
                                                     .UserId = room.Options.ShareUserIds ? self->UserId : std::string()}),
              number);
    if (masterChanged) Broadcast(room, RoomMessage::Encode(Msg::MasterSwitched{.Master = room.Master}), number);
}

// An empty result means no ticket. Failures are caught here because EnterRoom would otherwise take
// one for an encoding error and undo the entry.
std::string RoomServer::TicketFor(const Room& room, const std::string& userId) const {
    if (userId.empty() || !options_.SignTicket) return {};
    try {
        return options_.SignTicket(room.MatchId, userId, room.Options.MaxPlayers);
    } catch (const std::exception& error) {
        // A user id the signer cannot name gets no ticket; the player still enters.
        Log::Warning("RoomServer - no match ticket for user {}: {}", userId, error.what());
        return {};
    }
}

// The active actor with the lowest number becomes master: of 2 (inactive), 5 and 3 it is 3. Master
// stays 0 when nobody is active.
void RoomServer::ElectMaster(Room& room) {
    room.Master = 0;
    for (auto& actor : room.Actors)
        if (!actor.Inactive && (room.Master == 0 || actor.Number < room.Master)) room.Master = actor.Number;
}

void RoomServer::CloseRoom(Room& room) {
    // Both values are read before the erase, which destroys the room. The name is copied so that
    // erase does not work with a key that is being destroyed, and callers must not touch `room`
    // afterwards.
    bool trim = room.CacheBytes + room.PropertyBytes >= TRIM_AFTER_BYTES;
    std::string name = room.Name;
    rooms_.erase(name);
    // The allocator keeps freed memory for reuse; a large room's is given back so that the process shrinks again.
    if (trim) malloc_trim(0);
}

// AddToCache does not test the limits itself, so ask here first, and before anything is sent. The
// last entry may fill the byte limit exactly.
bool RoomServer::CacheHasRoom(const Room& room, size_t bytes) const {
    return room.Cache.size() < MAX_CACHE_ENTRIES && room.CacheBytes + bytes <= options_.Limits.MaxCacheBytes;
}

void RoomServer::AddToCache(Room& room, CacheEntry entry) {
    // The size is added before the move, which would leave the entry's bytes empty. CacheBytes has
    // to equal the total size of the cached messages, or the limit drifts.
    room.CacheBytes += entry.Bytes.size();
    room.Cache.push_back(std::move(entry));
}

// Removes matching entries and takes their sizes off CacheBytes. The rest keep their order, which
// the replay to joiners depends on.
template <class Predicate>
void RoomServer::Uncache(Room& room, Predicate predicate) {
    for (auto it = room.Cache.begin(); it != room.Cache.end();) {
        if (predicate(*it)) {
            room.CacheBytes -= it->Bytes.size();
            // Erasing returns the next entry, so the loop advances only when it keeps one.
            it = room.Cache.erase(it);
        } else {
            ++it;
        }
    }
}

// Records the drop and also tells the client, for well-formed requests that a limit turns down;
// after a bare Drop the client hears nothing.
void RoomServer::RefuseOperation(Peer& peer, RoomOperation operation, const std::string& why) {
    Drop(peer, why);
    Fail(peer, operation, RoomError::NotAllowed, why);
}

// Removes the view records and every cached entry that names one of the ids. Kept calls carry
// their view id too, so joiners do not receive calls for an object that is gone. The list must not
// belong to a cache entry, since that entry is erased while the list is still being read.
void RoomServer::RemoveViewsOf(Room& room, const std::vector<int>& viewIds) {
    for (int id : viewIds) room.Views.erase(id);
    Uncache(room, [&](const CacheEntry& entry) {
        return std::any_of(entry.ViewIds.begin(), entry.ViewIds.end(),
                           [&](int id) { return std::find(viewIds.begin(), viewIds.end(), id) != viewIds.end(); });
    });
}

void RoomServer::LeaveRoom(Peer& peer, bool becomeInactive, bool returnToMaster) {
    Room* room = FindRoom(peer.RoomName);
    // The number is saved and the peer detached first, so the peer counts as out of the room
    // whatever follows. The grace time for idle peers starts again here.
    int number = peer.ActorNumber;
    peer.RoomName.clear();
    peer.ActorNumber = 0;
    peer.OutOfRoomSince = Now();
    if (room) {
        // Staying inactive needs a user id, because OnJoin finds a returning player only by that.
        // An inactive actor keeps its objects and its kept calls.
        bool inactive = becomeInactive && room->Options.KeepLeavers && !FindActor(*room, number)->UserId.empty();
        if (inactive) {
            FindActor(*room, number)->Inactive = true;
        } else {
            room->Actors.erase(std::remove_if(room->Actors.begin(), room->Actors.end(), [&](const Actor& a) { return a.Number == number; }),
                               room->Actors.end());
            if (room->Options.RemoveLeaversObjects) {
                // Copied first, because RemoveViewsOf erases from the cache that is being walked.
                // Room objects have creator 0 and therefore stay, even if the leaver asked for
                // them.
                std::vector<CacheEntry> gone;
                for (auto& entry : room->Cache)
                    if (entry.IsInstantiation && entry.Creator == number) gone.push_back(entry);
                for (auto& entry : gone) {
                    RemoveViewsOf(*room, entry.ViewIds);
                    // An object with several views is named by its first id alone.
                    Broadcast(*room, RoomMessage::Encode(Msg::Destroyed{.ViewId = entry.ViewIds.front(), .Sender = number}), 0);
                }
                // Also removes the leaver's kept calls on views that remain. Instantiations are
                // spared, as those still sent by the leaver are room objects.
                Uncache(*room, [&](const CacheEntry& entry) { return !entry.IsInstantiation && entry.Sender == number; });
            }
        }
        // The leaver is already removed or inactive, so it does not receive this although nobody
        // is excluded.
        Broadcast(*room, RoomMessage::Encode(Msg::PlayerLeft{.Actor = number, .BecameInactive = inactive}), 0);
        if (room->Master == number) {
            ElectMaster(*room);
            if (room->Master != 0) Broadcast(*room, RoomMessage::Encode(Msg::MasterSwitched{.Master = room->Master}), 0);
        }
        // Comes last, since the room no longer exists once it is closed.
        if (ActiveCount(*room) == 0) CloseRoom(*room);
    }
    if (returnToMaster) {
        // A second Welcome follows the farewell, putting the client where it stood after Hello,
        // ready to create or join a room.
        Send(peer.Id, Msg::LeftRoom{});
        Send(peer.Id, Msg::Welcome{.Cluster = options_.Cluster, .ServerTime = Now()});
    }
}

// Finds who acts for a view: the recorded owner, or without a record the actor whose block holds
// the id. With blocks of 1000, an unrecorded 3007 falls to actor 3. If that actor is missing or
// inactive, or there is no owner, the master takes over.
int RoomServer::Controller(Room& room, int viewId) {
    int owner = 0;
    auto it = room.Views.find(viewId);
    if (it != room.Views.end())
        owner = it->second.Owner;
    else if (viewId >= VIEW_IDS_PER_ACTOR)
        owner = ViewActor(viewId);
    return owner != 0 && IsActive(room, owner) ? owner : room.Master;
}

// Scene views exist without a record, since no instantiation makes them; other ids exist only
// while Views holds them. Id 0 lies outside the scene range.
bool RoomServer::ViewExists(Room& room, int viewId) {
    return (viewId >= 1 && viewId <= SCENE_VIEW_ID_MAX) || room.Views.count(viewId) != 0;
}

double RoomServer::StampTime(double sent) const {
    double now = Now();
    if (!std::isfinite(sent) || sent > now) return now;
    return std::max(sent, now - options_.MaxSendLag);
}

void RoomServer::OnCall(Peer& peer, Room& room, const Msg::Call& m) {
    int viewId = m.ViewId;
    const std::string& method = m.Method;
    if (!ViewExists(room, viewId)) {
        Drop(peer, "call \"" + method + "\" for unknown view " + std::to_string(viewId));
        return;
    }
    // The recipients are range-checked before the cast below turns the number into an enumerator.
    if (method.empty() || TooLong(method, MAX_CALL_NAME_BYTES) || m.To >= Recipients::KIND_COUNT) {
        Drop(peer, "call with a bad method name or recipients");
        return;
    }
    auto to = static_cast<Recipients::Kind>(m.To);
    int targetActor = m.TargetActor;
    bool kept = m.Kept;
    // The cache is replayed to everyone who joins, so a call meant for one player cannot be kept
    // in it.
    if (to == Recipients::Kind::Player && kept) {
        Drop(peer, "call \"" + method + "\" to one player, kept for late joiners");
        return;
    }
    if (to == Recipients::Kind::Player && !IsActive(room, targetActor)) {
        Drop(peer, "call \"" + method + "\" for actor " + std::to_string(targetActor) + ", who is not in the room");
        return;
    }
    int sender = peer.ActorNumber;
    // The sender comes from the peer, not from the message, so a client cannot speak for another.
    // The master and owner flags are fixed at this moment and stay so in a cached copy, even if
    // either role moves later.
    auto bytes = RoomMessage::Encode(Msg::RemoteCall{.ViewId = viewId,
                                                     .Method = method,
                                                     .Arguments = m.Arguments,
                                                     .Sender = sender,
                                                     .ByMaster = sender == room.Master,
                                                     .ByOwner = Controller(room, viewId) == sender,
                                                     .SentTime = StampTime(m.SentTime)});
    if (to == Recipients::Kind::Player) {
        // A call to oneself is run by the sender locally; the server only relays to others.
        if (targetActor != sender) SendBytes(FindActor(room, targetActor)->Peer, bytes, true);
        return;
    }
    // Tested before the broadcast, so a refused call reaches nobody and present players do not
    // differ from later joiners.
    if (kept && !CacheHasRoom(room, bytes.size())) {
        RefuseOperation(peer, RoomOperation::Call, "kept call \"" + method + "\": the room's cache is full");
        return;
    }
    Broadcast(room, bytes, sender);
    // Cached after the broadcast because the bytes are moved away. Filed as no instantiation, with
    // creator 0 and the view id that lets RemoveViewsOf find it.
    if (kept) AddToCache(room, CacheEntry{sender, 0, {viewId}, false, std::move(bytes)});
}

// An Instantiate or an InstantiateRoomObject: the same but for who gives the view ids.
template <class M>
void RoomServer::OnInstantiate(Peer& peer, Room& room, const M& m) {
    constexpr bool roomObject = std::is_same_v<M, Msg::InstantiateRoomObject>;
    const std::string& templateName = m.Template;
    if (templateName.empty() || TooLong(templateName, MAX_TEMPLATE_BYTES)) {
        Drop(peer, "instantiation with a bad template name");
        return;
    }
    int sender = peer.ActorNumber;
    std::vector<int32_t> ids;
    // The two messages have different fields, so the branch must be chosen at compile time; a
    // plain `if` would not compile for either type.
    if constexpr (roomObject) {
        if (sender != room.Master) {
            Drop(peer, "room object \"" + templateName + "\" from a client that is not the master");
            return;
        }
        int count = m.ViewCount;
        // The last id needed is the next free one plus count minus 1. If 990 were next and 999 the
        // maximum, 10 views would fit and 11 would not. Bounding count first keeps the sum from
        // overflowing.
        if (count < 1 || count > MAX_VIEWS_PER_OBJECT || room.NextRoomViewId + count - 1 > ROOM_OBJECT_VIEW_ID_MAX) {
            Drop(peer, "room object \"" + templateName + "\" asks for " + std::to_string(count) + " views; the room has " +
                           std::to_string(ROOM_OBJECT_VIEW_ID_MAX - room.NextRoomViewId + 1) + " left");
            return;
        }
        // The ids are only worked out here; the room's counter moves once the cache check has
        // passed, so a refusal uses up none.
        for (int i = 0; i < count; ++i) ids.push_back(room.NextRoomViewId + i);
    } else {
        ids = m.ViewIds;
        if (ids.empty() || ids.size() > MAX_VIEWS_PER_OBJECT) {
            Drop(peer, "instantiation of \"" + templateName + "\" with " + std::to_string(ids.size()) + " views");
            return;
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            int id = ids[i];
            // Searches only the ids before position i, so an id does not match itself.
            bool duplicate = std::find(ids.begin(), ids.begin() + static_cast<long>(i), id) != ids.begin() + static_cast<long>(i);
            // The client picks its own ids, but only inside its block and without the block's
            // first number. With blocks of 1000, actor 3 may use 3001 to 3999, provided the id is
            // not in use or repeated.
            if (ViewActor(id) != sender || id % VIEW_IDS_PER_ACTOR == 0 || room.Views.count(id) || duplicate) {
                Drop(peer, "instantiation of \"" + templateName + "\" with view id " + std::to_string(id) + " that actor " +
                               std::to_string(sender) + " may not use");
                return;
            }
        }
    }
    // Creator 0 marks an object that belongs to the room: it survives its sender's departure and
    // is controlled by the master.
    int creator = roomObject ? 0 : sender;
    auto bytes = RoomMessage::Encode(Msg::Instantiated{.Template = templateName,
                                                       .Position = m.Position,
                                                       .Rotation = m.Rotation,
                                                       .Group = m.Group,
                                                       .Data = m.Data,
                                                       .ViewIds = ids,
                                                       .Creator = creator,
                                                       .Sender = sender,
                                                       .ByMaster = sender == room.Master,
                                                       .SentTime = StampTime(m.SentTime)});
    // Each instantiation is cached, so a full cache refuses the object outright; otherwise later
    // joiners would miss an object that others see.
    if (!CacheHasRoom(room, bytes.size())) {
        RefuseOperation(peer, RoomOperation::Instantiate, "instantiation of \"" + templateName + "\": the room's cache is full");
        return;
    }
    // The counter only grows, so ids of destroyed room objects are not given out again.
    if (roomObject) room.NextRoomViewId += static_cast<int>(ids.size());
    // Owner and creator start equal, which tells EnterRoom that a joiner needs no ownership
    // message.
    for (int id : ids) room.Views[id] = ViewRecord{creator, creator};
    // A room object is created on the master too when the server has given it its ids.
    Broadcast(room, bytes, roomObject ? 0 : sender);
    AddToCache(room, CacheEntry{sender, creator, std::vector<int>(ids.begin(), ids.end()), true, std::move(bytes)});
}

void RoomServer::OnDestruction(Peer& peer, Room& room, const Msg::Destroy& m) {
    int viewId = m.ViewId;
    // Any view id of the object finds it, not just the first. Scene views have no such entry, so
    // they cannot be destroyed this way.
    auto entry = std::find_if(room.Cache.begin(), room.Cache.end(), [&](const CacheEntry& e) {
        return e.IsInstantiation && std::find(e.ViewIds.begin(), e.ViewIds.end(), viewId) != e.ViewIds.end();
    });
    if (entry == room.Cache.end()) {
        Drop(peer, "destroy of view " + std::to_string(viewId) + ", which no instantiation made");
        return;
    }
    int sender = peer.ActorNumber;
    // Either the current controller or the player who sent the instantiation may destroy the
    // object, even after its ownership has passed on.
    if (Controller(room, viewId) != sender && entry->Sender != sender) {
        Drop(peer, "destroy of view " + std::to_string(viewId) + " by actor " + std::to_string(sender) + ", who does not control it");
        return;
    }
    // Copied because RemoveViewsOf erases the entry that holds the list.
    std::vector<int> ids = entry->ViewIds;
    RemoveViewsOf(room, ids);
    Broadcast(room, RoomMessage::Encode(Msg::Destroyed{.ViewId = ids.front(), .Sender = sender}), sender);
}

// Relays a view's state from its controller only. Updates go out with reliable off and are not
// cached, so a joiner sees the object as instantiated until the next update arrives.
void RoomServer::OnStream(Peer& peer, Room& room, const Msg::Stream& m) {
    int viewId = m.ViewId;
    int sender = peer.ActorNumber;
    if (!ViewExists(room, viewId) || Controller(room, viewId) != sender) {
        // Expected for a moment after an ownership change, so counted but not logged.
        ++stats_.Dropped;
        return;
    }
    auto bytes = RoomMessage::Encode(
        Msg::StreamUpdate{.ViewId = viewId, .Values = m.Values, .Sender = sender, .SentTime = StampTime(m.SentTime)});
    Broadcast(room, bytes, sender, false);
}

// Events are not cached, so late joiners miss them. One aimed at a player who is not active is
// passed over without counting as a drop.
void RoomServer::OnSendEvent(Peer& peer, Room& room, const Msg::SendEvent& m) {
    if (m.To >= Recipients::KIND_COUNT) {
        Drop(peer, "event with unknown recipients");
        return;
    }
    auto to = static_cast<Recipients::Kind>(m.To);
    int sender = peer.ActorNumber;
    bool reliable = m.Reliable;
    auto bytes = RoomMessage::Encode(
        Msg::Event{.Code = m.Code, .Content = m.Content, .Sender = sender, .SentTime = StampTime(m.SentTime)});
    if (to == Recipients::Kind::Player) {
        if (IsActive(room, m.TargetActor)) SendBytes(FindActor(room, m.TargetActor)->Peer, bytes, reliable);
        return;
    }
    // Only Others leaves out the sender; the remaining kinds send the event back to it as well,
    // unlike a call.
    Broadcast(room, bytes, to == Recipients::Kind::Others ? sender : 0, reliable);
}

void RoomServer::OnSetProperties(Peer& peer, Room& room, const Msg::SetRoomProperties& m) {
    const WireTable& changed = m.Changed;
    if (BadPropertyKeys(changed)) {
        Drop(peer, "room property with a bad key");
        return;
    }
    // Works on a copy, so a refused change leaves the room untouched. A null value deletes its
    // key: {map: a, mode: b} changed by {mode: null, round: 1} gives {map: a, round: 1}.
    WireTable props = room.Options.Properties;
    for (auto& [key, value] : changed) {
        if (value.IsNull())
            props.erase(key);
        else
            props[key] = value;
    }
    // Counted after the merge, so a full table still accepts a change that removes as many keys as
    // it adds.
    if (props.size() > MAX_ROOM_PROPERTIES) {
        Drop(peer, "more than " + std::to_string(MAX_ROOM_PROPERTIES) + " room properties");
        return;
    }
    size_t propertyBytes = EncodedSize(props);
    if (propertyBytes > options_.Limits.MaxPropertyBytes) {
        RefuseOperation(peer, RoomOperation::SetRoomProperties,
                        "room properties of " + (propertyBytes == std::numeric_limits<size_t>::max() ? std::string("too many")
                                                                                                        : std::to_string(propertyBytes)) +
                            " bytes; a room may hold " + std::to_string(options_.Limits.MaxPropertyBytes));
        return;
    }
    // The table and its size are replaced together, since HeldBytes and CloseRoom read the stored
    // size.
    room.Options.Properties = std::move(props);
    room.PropertyBytes = propertyBytes;
    // Only the changes are sent, including the nulls that tell clients to delete a key. Joiners
    // get the whole table from JoinedRoom.
    Broadcast(room, RoomMessage::Encode(Msg::RoomProperties{.Changed = changed, .Sender = peer.ActorNumber}), 0);
}

void RoomServer::OnTransferOwnership(Peer& peer, Room& room, const Msg::TransferOwnership& m) {
    int viewId = m.ViewId;
    int owner = m.Owner;
    if (!ViewExists(room, viewId)) {
        Drop(peer, "ownership of unknown view " + std::to_string(viewId));
        return;
    }
    // Owner 0 is allowed and means no actor, which leaves the view to the master through
    // Controller.
    if (owner != 0 && !IsActive(room, owner)) {
        Drop(peer, "ownership of view " + std::to_string(viewId) + " for actor " + std::to_string(owner) + ", who is not in the room");
        return;
    }
    // A scene view gets its record at its first transfer. With creator 0, a new owner then differs
    // from the creator, and EnterRoom passes the transfer on to joiners. An existing record keeps
    // its creator.
    auto [it, added] = room.Views.try_emplace(viewId, ViewRecord{0, 0});
    it->second.Owner = owner;
    Broadcast(room, RoomMessage::Encode(Msg::OwnershipChanged{.ViewId = viewId, .Owner = owner, .Sender = peer.ActorNumber}), 0);
}


// Counts each recipient separately: 50 bytes broadcast to 4 players add 4 messages and 200 bytes.
void RoomServer::SendBytes(PeerId peer, const std::vector<uint8_t>& bytes, bool reliable) {
    ++stats_.MessagesOut;
    stats_.BytesOut += bytes.size();
    send_(peer, bytes, reliable);
}

// Inactive actors are skipped because the peer id they hold is from before they left. Pass 0 as
// `except` to reach every active member.
void RoomServer::Broadcast(Room& room, const std::vector<uint8_t>& bytes, int except, bool reliable) {
    for (auto& actor : room.Actors)
        if (!actor.Inactive && actor.Number != except) SendBytes(actor.Peer, bytes, reliable);
}
