#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/rooms/WireValue.h"

// Every message between a room client and the room server: a kind and a
// fixed list of fields whose types the kind's schema states. Decoding
// checks the kind, the field count and every field's type, so a handler
// reads its fields without further type checks (ranges are still its job).
class RoomMessage {
public:
    enum class Kind : uint8_t {
        // client to server
        Hello = 1,                  // app version, nickname, user id, region, protocol version
        CreateRoom,                 // name, max players, visible, open, remove leavers' objects, share user ids, keep leavers,
                                    // properties, listed, expected users
        JoinRoom,                   // name
        JoinRandom,                 // filter, expected max players, matchmaking mode, expected users
        LeaveRoom,                  // become inactive
        Call,                       // view id, method, recipients, target actor, keep, arguments, sent time
        Instantiate,                // template, position, rotation, group, data, view ids, sent time
        InstantiateRoomObject,      // template, position, rotation, group, data, view count, sent time
        Destroy,                    // view id
        Stream,                     // view id, values, sent time
        SendEvent,                  // code, content, recipients, target actor, reliable, sent time
        SetRoomProperties,          // properties
        SetRoomOpen,                // open
        SetRoomVisible,             // visible
        TransferOwnership,          // view id, new owner
        Ping,                       // client clock
        // server to client
        Welcome = 64,               // cluster, server time
        Refused,                    // reason
        JoinedRoom,                 // name, own actor, master actor, properties, listed, max, visible, open,
                                    // remove leavers' objects, share user ids, keep leavers,
                                    // expected users, actors, nicknames, user ids, inactive flags, server time
        OperationFailed,            // operation, RoomError, message
        LeftRoom,                   //
        PlayerEntered,              // actor, nickname, user id
        PlayerLeft,                 // actor, became inactive
        MasterSwitched,             // new master actor
        RemoteCall,                 // view id, method, arguments, sender, by master, by owner, sent time
        Instantiated,               // template, position, rotation, group, data, view ids, creator, sender, by master, sent time
        Destroyed,                  // view id, sender
        StreamUpdate,               // view id, values, sender, sent time
        Event,                      // code, content, sender, sent time
        RoomProperties,             // changed properties, sender
        RoomFlags,                  // open, visible
        OwnershipChanged,           // view id, owner, sender
        Pong,                       // client clock, server time
    };

    // A field of type Any accepts every wire type.
    static constexpr WireType ANY = static_cast<WireType>(255);

    Kind Op = Kind::Ping;
    std::vector<WireValue> Fields;

    RoomMessage() = default;
    RoomMessage(Kind op, std::vector<WireValue> fields) : Op(op), Fields(std::move(fields)) {}

    // Throws std::runtime_error when the fields do not fit the schema or the message is too large.
    std::vector<uint8_t> Encode() const;
    // Returns nothing and sets `error` when the bytes are not a well-formed message.
    static std::optional<RoomMessage> Decode(std::span<const uint8_t> bytes, std::string* error = nullptr);

    static const char* KindName(Kind kind);
    static const std::vector<WireType>* Schema(Kind kind);

    // Typed field reads; the schema guarantees the type.
    int32_t Int(size_t i) const { return Fields[i].As<int32_t>(); }
    uint8_t Byte(size_t i) const { return Fields[i].As<uint8_t>(); }
    bool Bool(size_t i) const { return Fields[i].As<bool>(); }
    double Double(size_t i) const { return Fields[i].As<double>(); }
    const std::string& String(size_t i) const { return Fields[i].As<std::string>(); }
    const WireArray& Array(size_t i) const { return Fields[i].As<WireArray>(); }
    const WireTable& Table(size_t i) const { return Fields[i].As<WireTable>(); }
    const std::vector<int32_t>& Ints(size_t i) const { return Fields[i].As<std::vector<int32_t>>(); }
    const std::vector<uint8_t>& Bytes(size_t i) const { return Fields[i].As<std::vector<uint8_t>>(); }
    const std::vector<std::string>& Strings(size_t i) const { return Fields[i].As<std::vector<std::string>>(); }
};

using RoomMessageKind = RoomMessage::Kind;
