#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/rooms/WireCodec.h"
#include "platform/rooms/WireValue.h"

// The kinds of message between a room client and the room server; the
// number is the message's first byte on the wire.
enum class RoomMessageKind : uint8_t {
    // client to server
    Hello = 1,
    CreateRoom,
    JoinRoom,
    JoinRandom,
    LeaveRoom,
    Call,
    Instantiate,
    InstantiateRoomObject,
    Destroy,
    Stream,
    SendEvent,
    SetRoomProperties,
    SetRoomOpen,
    SetRoomVisible,
    TransferOwnership,
    Ping,
    // server to client
    Welcome = 64,
    Refused,
    JoinedRoom,
    OperationFailed,
    LeftRoom,
    PlayerEntered,
    PlayerLeft,
    MasterSwitched,
    RemoteCall,
    Instantiated,
    Destroyed,
    StreamUpdate,
    Event,
    RoomProperties,
    RoomFlags,
    OwnershipChanged,
    Pong,
};

// One struct per kind of message. Its named fields are the message's
// content; `Fields` lists them in their wire order, and the codec walks that
// list both ways, so each field's type is its wire type (a WireValue field
// takes any).
namespace RoomMessages {
using Kind = RoomMessageKind;

// client to server

struct Hello {
    static constexpr Kind KIND = Kind::Hello;
    static constexpr const char* NAME = "Hello";
    std::string AppVersion{}, Nickname{}, UserId{}, Region{};
    int32_t ProtocolVersion = 0;
    static auto Fields(auto& m) { return std::tie(m.AppVersion, m.Nickname, m.UserId, m.Region, m.ProtocolVersion); }
};

struct CreateRoom {
    static constexpr Kind KIND = Kind::CreateRoom;
    static constexpr const char* NAME = "CreateRoom";
    std::string Name{};
    uint8_t MaxPlayers = 0;
    bool Visible = true, Open = true, RemoveLeaversObjects = true, ShareUserIds = false, KeepLeavers = false;
    WireTable Properties{};
    std::vector<std::string> ListedProperties{}, ExpectedUsers{};
    static auto Fields(auto& m) {
        return std::tie(m.Name, m.MaxPlayers, m.Visible, m.Open, m.RemoveLeaversObjects, m.ShareUserIds, m.KeepLeavers,
                        m.Properties, m.ListedProperties, m.ExpectedUsers);
    }
};

struct JoinRoom {
    static constexpr Kind KIND = Kind::JoinRoom;
    static constexpr const char* NAME = "JoinRoom";
    std::string Name{};
    static auto Fields(auto& m) { return std::tie(m.Name); }
};

struct JoinRandom {
    static constexpr Kind KIND = Kind::JoinRandom;
    static constexpr const char* NAME = "JoinRandom";
    WireTable Filter{};
    uint8_t ExpectedMaxPlayers = 0;
    uint8_t Mode = 0;  // a MatchmakingMode
    std::vector<std::string> ExpectedUsers{};
    static auto Fields(auto& m) { return std::tie(m.Filter, m.ExpectedMaxPlayers, m.Mode, m.ExpectedUsers); }
};

struct LeaveRoom {
    static constexpr Kind KIND = Kind::LeaveRoom;
    static constexpr const char* NAME = "LeaveRoom";
    bool BecomeInactive = false;
    static auto Fields(auto& m) { return std::tie(m.BecomeInactive); }
};

struct Call {
    static constexpr Kind KIND = Kind::Call;
    static constexpr const char* NAME = "Call";
    int32_t ViewId = 0;
    std::string Method{};
    uint8_t To = 0;  // a Recipients::Kind
    int32_t TargetActor = 0;
    bool Kept = false;
    WireArray Arguments{};
    double SentTime = 0;
    static auto Fields(auto& m) { return std::tie(m.ViewId, m.Method, m.To, m.TargetActor, m.Kept, m.Arguments, m.SentTime); }
};

struct Instantiate {
    static constexpr Kind KIND = Kind::Instantiate;
    static constexpr const char* NAME = "Instantiate";
    std::string Template{};
    Vector3 Position{0};
    Quaternion Rotation = Math::Identity();
    uint8_t Group = 0;
    WireArray Data{};
    std::vector<int32_t> ViewIds{};
    double SentTime = 0;
    static auto Fields(auto& m) { return std::tie(m.Template, m.Position, m.Rotation, m.Group, m.Data, m.ViewIds, m.SentTime); }
};

struct InstantiateRoomObject {
    static constexpr Kind KIND = Kind::InstantiateRoomObject;
    static constexpr const char* NAME = "InstantiateRoomObject";
    std::string Template{};
    Vector3 Position{0};
    Quaternion Rotation = Math::Identity();
    uint8_t Group = 0;
    WireArray Data{};
    int32_t ViewCount = 0;
    double SentTime = 0;
    static auto Fields(auto& m) { return std::tie(m.Template, m.Position, m.Rotation, m.Group, m.Data, m.ViewCount, m.SentTime); }
};

struct Destroy {
    static constexpr Kind KIND = Kind::Destroy;
    static constexpr const char* NAME = "Destroy";
    int32_t ViewId = 0;
    static auto Fields(auto& m) { return std::tie(m.ViewId); }
};

struct Stream {
    static constexpr Kind KIND = Kind::Stream;
    static constexpr const char* NAME = "Stream";
    int32_t ViewId = 0;
    WireArray Values{};
    double SentTime = 0;
    static auto Fields(auto& m) { return std::tie(m.ViewId, m.Values, m.SentTime); }
};

struct SendEvent {
    static constexpr Kind KIND = Kind::SendEvent;
    static constexpr const char* NAME = "SendEvent";
    uint8_t Code = 0;
    WireValue Content{};
    uint8_t To = 0;  // a Recipients::Kind
    int32_t TargetActor = 0;
    bool Reliable = true;
    double SentTime = 0;
    static auto Fields(auto& m) { return std::tie(m.Code, m.Content, m.To, m.TargetActor, m.Reliable, m.SentTime); }
};

struct SetRoomProperties {
    static constexpr Kind KIND = Kind::SetRoomProperties;
    static constexpr const char* NAME = "SetRoomProperties";
    WireTable Changed{};  // a null value removes its key
    static auto Fields(auto& m) { return std::tie(m.Changed); }
};

struct SetRoomOpen {
    static constexpr Kind KIND = Kind::SetRoomOpen;
    static constexpr const char* NAME = "SetRoomOpen";
    bool Open = false;
    static auto Fields(auto& m) { return std::tie(m.Open); }
};

struct SetRoomVisible {
    static constexpr Kind KIND = Kind::SetRoomVisible;
    static constexpr const char* NAME = "SetRoomVisible";
    bool Visible = false;
    static auto Fields(auto& m) { return std::tie(m.Visible); }
};

struct TransferOwnership {
    static constexpr Kind KIND = Kind::TransferOwnership;
    static constexpr const char* NAME = "TransferOwnership";
    int32_t ViewId = 0;
    int32_t Owner = 0;
    static auto Fields(auto& m) { return std::tie(m.ViewId, m.Owner); }
};

struct Ping {
    static constexpr Kind KIND = Kind::Ping;
    static constexpr const char* NAME = "Ping";
    double ClientClock = 0;
    static auto Fields(auto& m) { return std::tie(m.ClientClock); }
};

// server to client

struct Welcome {
    static constexpr Kind KIND = Kind::Welcome;
    static constexpr const char* NAME = "Welcome";
    std::string Cluster{};
    double ServerTime = 0;
    static auto Fields(auto& m) { return std::tie(m.Cluster, m.ServerTime); }
};

struct Refused {
    static constexpr Kind KIND = Kind::Refused;
    static constexpr const char* NAME = "Refused";
    std::string Reason{};
    static auto Fields(auto& m) { return std::tie(m.Reason); }
};

struct JoinedRoom {
    static constexpr Kind KIND = Kind::JoinedRoom;
    static constexpr const char* NAME = "JoinedRoom";
    std::string Name{};
    int32_t LocalActor = 0;
    int32_t MasterActor = 0;
    WireTable Properties{};
    std::vector<std::string> ListedProperties{};
    uint8_t MaxPlayers = 0;
    bool Visible = false, Open = false, RemoveLeaversObjects = false, ShareUserIds = false, KeepLeavers = false;
    std::vector<std::string> ExpectedUsers{};
    // The members, one entry each in every list: actor number, nickname, user id (empty unless shared), inactive (0 or 1).
    std::vector<int32_t> Actors{};
    std::vector<std::string> Nicknames{}, UserIds{};
    std::vector<uint8_t> Inactive{};
    double ServerTime = 0;
    // The joiner's signed ticket for the room's match (empty when it has no user id or the server signs none).
    std::string MatchTicket{};
    static auto Fields(auto& m) {
        return std::tie(m.Name, m.LocalActor, m.MasterActor, m.Properties, m.ListedProperties, m.MaxPlayers, m.Visible,
                        m.Open, m.RemoveLeaversObjects, m.ShareUserIds, m.KeepLeavers, m.ExpectedUsers, m.Actors,
                        m.Nicknames, m.UserIds, m.Inactive, m.ServerTime, m.MatchTicket);
    }
};

struct OperationFailed {
    static constexpr Kind KIND = Kind::OperationFailed;
    static constexpr const char* NAME = "OperationFailed";
    uint8_t Operation = 0;  // a RoomOperation
    uint8_t Error = 0;      // a RoomError
    std::string Text{};
    static auto Fields(auto& m) { return std::tie(m.Operation, m.Error, m.Text); }
};

struct LeftRoom {
    static constexpr Kind KIND = Kind::LeftRoom;
    static constexpr const char* NAME = "LeftRoom";
    static auto Fields(auto&) { return std::tie(); }
};

struct PlayerEntered {
    static constexpr Kind KIND = Kind::PlayerEntered;
    static constexpr const char* NAME = "PlayerEntered";
    int32_t Actor = 0;
    std::string Nickname{}, UserId{};
    static auto Fields(auto& m) { return std::tie(m.Actor, m.Nickname, m.UserId); }
};

struct PlayerLeft {
    static constexpr Kind KIND = Kind::PlayerLeft;
    static constexpr const char* NAME = "PlayerLeft";
    int32_t Actor = 0;
    bool BecameInactive = false;
    static auto Fields(auto& m) { return std::tie(m.Actor, m.BecameInactive); }
};

struct MasterSwitched {
    static constexpr Kind KIND = Kind::MasterSwitched;
    static constexpr const char* NAME = "MasterSwitched";
    int32_t Master = 0;
    static auto Fields(auto& m) { return std::tie(m.Master); }
};

struct RemoteCall {
    static constexpr Kind KIND = Kind::RemoteCall;
    static constexpr const char* NAME = "RemoteCall";
    int32_t ViewId = 0;
    std::string Method{};
    WireArray Arguments{};
    int32_t Sender = 0;
    bool ByMaster = false;
    bool ByOwner = false;  // the sender controlled the view
    double SentTime = 0;
    static auto Fields(auto& m) { return std::tie(m.ViewId, m.Method, m.Arguments, m.Sender, m.ByMaster, m.ByOwner, m.SentTime); }
};

struct Instantiated {
    static constexpr Kind KIND = Kind::Instantiated;
    static constexpr const char* NAME = "Instantiated";
    std::string Template{};
    Vector3 Position{0};
    Quaternion Rotation = Math::Identity();
    uint8_t Group = 0;
    WireArray Data{};
    std::vector<int32_t> ViewIds{};
    int32_t Creator = 0;  // 0 for a room object
    int32_t Sender = 0;
    bool ByMaster = false;
    double SentTime = 0;
    static auto Fields(auto& m) {
        return std::tie(m.Template, m.Position, m.Rotation, m.Group, m.Data, m.ViewIds, m.Creator, m.Sender, m.ByMaster,
                        m.SentTime);
    }
};

struct Destroyed {
    static constexpr Kind KIND = Kind::Destroyed;
    static constexpr const char* NAME = "Destroyed";
    int32_t ViewId = 0;
    int32_t Sender = 0;
    static auto Fields(auto& m) { return std::tie(m.ViewId, m.Sender); }
};

struct StreamUpdate {
    static constexpr Kind KIND = Kind::StreamUpdate;
    static constexpr const char* NAME = "StreamUpdate";
    int32_t ViewId = 0;
    WireArray Values{};
    int32_t Sender = 0;
    double SentTime = 0;
    static auto Fields(auto& m) { return std::tie(m.ViewId, m.Values, m.Sender, m.SentTime); }
};

struct Event {
    static constexpr Kind KIND = Kind::Event;
    static constexpr const char* NAME = "Event";
    uint8_t Code = 0;
    WireValue Content{};
    int32_t Sender = 0;
    double SentTime = 0;
    static auto Fields(auto& m) { return std::tie(m.Code, m.Content, m.Sender, m.SentTime); }
};

struct RoomProperties {
    static constexpr Kind KIND = Kind::RoomProperties;
    static constexpr const char* NAME = "RoomProperties";
    WireTable Changed{};
    int32_t Sender = 0;
    static auto Fields(auto& m) { return std::tie(m.Changed, m.Sender); }
};

struct RoomFlags {
    static constexpr Kind KIND = Kind::RoomFlags;
    static constexpr const char* NAME = "RoomFlags";
    bool Open = false, Visible = false;
    static auto Fields(auto& m) { return std::tie(m.Open, m.Visible); }
};

struct OwnershipChanged {
    static constexpr Kind KIND = Kind::OwnershipChanged;
    static constexpr const char* NAME = "OwnershipChanged";
    int32_t ViewId = 0;
    int32_t Owner = 0;
    int32_t Sender = 0;  // 0 when the server replays the current owner to a joiner
    static auto Fields(auto& m) { return std::tie(m.ViewId, m.Owner, m.Sender); }
};

struct Pong {
    static constexpr Kind KIND = Kind::Pong;
    static constexpr const char* NAME = "Pong";
    double ClientClock = 0;
    double ServerTime = 0;
    static auto Fields(auto& m) { return std::tie(m.ClientClock, m.ServerTime); }
};

// Two messages of a kind are equal when every field is.
template <class M>
    requires requires { M::KIND; }
bool operator==(const M& a, const M& b) {
    return M::Fields(a) == M::Fields(b);
}
}  // namespace RoomMessages

// One message of any kind, and its codec. Decoding checks the kind, that
// every field is there with its own wire type and that nothing follows, so
// a reader takes the fields by name without further type checks (ranges are
// still its job).
class RoomMessage {
public:
    using Kind = RoomMessageKind;
    using Body = std::variant<RoomMessages::Hello, RoomMessages::CreateRoom, RoomMessages::JoinRoom, RoomMessages::JoinRandom,
                              RoomMessages::LeaveRoom, RoomMessages::Call, RoomMessages::Instantiate,
                              RoomMessages::InstantiateRoomObject, RoomMessages::Destroy, RoomMessages::Stream,
                              RoomMessages::SendEvent, RoomMessages::SetRoomProperties, RoomMessages::SetRoomOpen,
                              RoomMessages::SetRoomVisible, RoomMessages::TransferOwnership, RoomMessages::Ping,
                              RoomMessages::Welcome, RoomMessages::Refused, RoomMessages::JoinedRoom,
                              RoomMessages::OperationFailed, RoomMessages::LeftRoom, RoomMessages::PlayerEntered,
                              RoomMessages::PlayerLeft, RoomMessages::MasterSwitched, RoomMessages::RemoteCall,
                              RoomMessages::Instantiated, RoomMessages::Destroyed, RoomMessages::StreamUpdate,
                              RoomMessages::Event, RoomMessages::RoomProperties, RoomMessages::RoomFlags,
                              RoomMessages::OwnershipChanged, RoomMessages::Pong>;

    // The largest message a client may send: the server's stamped copy of it
    // (sender, standing, view ids) must still fit in a message.
    static constexpr size_t MAX_CLIENT_BYTES = WireCodec::MAX_MESSAGE_BYTES - 1024;

    RoomMessage() = default;
    template <class M>
        requires std::is_constructible_v<Body, M&&> && requires { std::remove_cvref_t<M>::KIND; }
    RoomMessage(M&& body) : body_(std::forward<M>(body)) {}

    Kind Op() const;
    const Body& Content() const { return body_; }
    // The message as kind M, or null when it is of another kind.
    template <class M>
    const M* Get() const { return std::get_if<M>(&body_); }
    // The message as kind M; throws std::bad_variant_access when it is of another kind.
    template <class M>
    const M& As() const { return std::get<M>(body_); }
    bool operator==(const RoomMessage& other) const { return body_ == other.body_; }

    // Throws std::runtime_error when a field is over its codec bound or the message is too large.
    std::vector<uint8_t> Encode() const;
    template <class M>
    static std::vector<uint8_t> Encode(const M& message);
    // Returns nothing and sets `error` when the bytes are not a well-formed message.
    static std::optional<RoomMessage> Decode(std::span<const uint8_t> bytes, std::string* error = nullptr);

    static const char* KindName(Kind kind);
    // The first kind that only the server sends.
    static constexpr Kind FIRST_SERVER_KIND = Kind::Welcome;

private:
    static void CheckSize(const std::vector<uint8_t>& out);
    Body body_;
};

template <class M>
std::vector<uint8_t> RoomMessage::Encode(const M& message) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(M::KIND));
    std::apply([&](const auto&... field) { (WireCodec::AppendField(out, field), ...); }, M::Fields(message));
    CheckSize(out);
    return out;
}
