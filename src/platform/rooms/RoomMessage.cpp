#include "platform/rooms/RoomMessage.h"

#include <map>
#include <stdexcept>

#include "platform/rooms/WireCodec.h"

namespace {
using K = RoomMessage::Kind;
using W = WireType;
constexpr W ANY = RoomMessage::ANY;

struct Entry {
    const char* Name;
    std::vector<WireType> Fields;
};

const std::map<K, Entry>& Schemas() {
    static const std::map<K, Entry> schemas = {
        {K::Hello, {"Hello", {W::String, W::String, W::String, W::String, W::Int}}},
        {K::CreateRoom,
         {"CreateRoom",
          {W::String, W::Byte, W::Bool, W::Bool, W::Bool, W::Bool, W::Bool, W::Table, W::StringArray, W::StringArray}}},
        {K::JoinRoom, {"JoinRoom", {W::String}}},
        {K::JoinRandom, {"JoinRandom", {W::Table, W::Byte, W::Byte, W::StringArray}}},
        {K::LeaveRoom, {"LeaveRoom", {W::Bool}}},
        {K::Call, {"Call", {W::Int, W::String, W::Byte, W::Int, W::Bool, W::MixedArray, W::Double}}},
        {K::Instantiate,
         {"Instantiate", {W::String, W::Vector3, W::Rotation, W::Byte, W::MixedArray, W::IntArray, W::Double}}},
        {K::InstantiateRoomObject,
         {"InstantiateRoomObject", {W::String, W::Vector3, W::Rotation, W::Byte, W::MixedArray, W::Int, W::Double}}},
        {K::Destroy, {"Destroy", {W::Int}}},
        {K::Stream, {"Stream", {W::Int, W::MixedArray, W::Double}}},
        {K::SendEvent, {"SendEvent", {W::Byte, ANY, W::Byte, W::Int, W::Bool, W::Double}}},
        {K::SetRoomProperties, {"SetRoomProperties", {W::Table}}},
        {K::SetRoomOpen, {"SetRoomOpen", {W::Bool}}},
        {K::SetRoomVisible, {"SetRoomVisible", {W::Bool}}},
        {K::TransferOwnership, {"TransferOwnership", {W::Int, W::Int}}},
        {K::Ping, {"Ping", {W::Double}}},
        {K::Welcome, {"Welcome", {W::String, W::Double}}},
        {K::Refused, {"Refused", {W::String}}},
        {K::JoinedRoom,
         {"JoinedRoom",
          {W::String, W::Int, W::Int, W::Table, W::StringArray, W::Byte, W::Bool, W::Bool, W::Bool, W::Bool, W::Bool,
           W::StringArray, W::IntArray, W::StringArray, W::StringArray, W::ByteArray, W::Double}}},
        {K::OperationFailed, {"OperationFailed", {W::Byte, W::Byte, W::String}}},
        {K::LeftRoom, {"LeftRoom", {}}},
        {K::PlayerEntered, {"PlayerEntered", {W::Int, W::String, W::String}}},
        {K::PlayerLeft, {"PlayerLeft", {W::Int, W::Bool}}},
        {K::MasterSwitched, {"MasterSwitched", {W::Int}}},
        {K::RemoteCall, {"RemoteCall", {W::Int, W::String, W::MixedArray, W::Int, W::Bool, W::Bool, W::Double}}},
        {K::Instantiated,
         {"Instantiated",
          {W::String, W::Vector3, W::Rotation, W::Byte, W::MixedArray, W::IntArray, W::Int, W::Int, W::Bool,
           W::Double}}},
        {K::Destroyed, {"Destroyed", {W::Int, W::Int}}},
        {K::StreamUpdate, {"StreamUpdate", {W::Int, W::MixedArray, W::Int, W::Double}}},
        {K::Event, {"Event", {W::Byte, ANY, W::Int, W::Double}}},
        {K::RoomProperties, {"RoomProperties", {W::Table, W::Int}}},
        {K::RoomFlags, {"RoomFlags", {W::Bool, W::Bool}}},
        {K::OwnershipChanged, {"OwnershipChanged", {W::Int, W::Int, W::Int}}},
        {K::Pong, {"Pong", {W::Double, W::Double}}},
    };
    return schemas;
}

bool Fits(const std::vector<WireType>& schema, const std::vector<WireValue>& fields, std::string* error,
          const char* name) {
    if (schema.size() != fields.size()) {
        if (error)
            *error = std::string(name) + " has " + std::to_string(fields.size()) + " fields, expected " +
                     std::to_string(schema.size());
        return false;
    }
    for (size_t i = 0; i < schema.size(); ++i)
        if (schema[i] != ANY && fields[i].Type() != schema[i]) {
            if (error)
                *error = std::string(name) + " field " + std::to_string(i) + " is " + WireTypeName(fields[i].Type()) +
                         ", expected " + WireTypeName(schema[i]);
            return false;
        }
    return true;
}
}  // namespace

const char* RoomMessage::KindName(Kind kind) {
    auto it = Schemas().find(kind);
    return it == Schemas().end() ? "unknown" : it->second.Name;
}

const std::vector<WireType>* RoomMessage::Schema(Kind kind) {
    auto it = Schemas().find(kind);
    return it == Schemas().end() ? nullptr : &it->second.Fields;
}

std::vector<uint8_t> RoomMessage::Encode() const {
    auto it = Schemas().find(Op);
    if (it == Schemas().end()) throw std::runtime_error("RoomMessage::Encode - unknown kind");
    std::string error;
    if (!Fits(it->second.Fields, Fields, &error, it->second.Name)) throw std::runtime_error("RoomMessage::Encode - " + error);
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(Op));
    for (auto& field : Fields) WireCodec::Append(out, field);
    if (out.size() > WireCodec::MAX_MESSAGE_BYTES) throw std::runtime_error("RoomMessage::Encode - message too large");
    return out;
}

std::optional<RoomMessage> RoomMessage::Decode(std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.size() > WireCodec::MAX_MESSAGE_BYTES) {
        if (error) *error = "message of " + std::to_string(bytes.size()) + " bytes is too large";
        return std::nullopt;
    }
    WireCodec::Reader reader(bytes);
    uint8_t kindByte = 0;
    if (!reader.ReadByte(kindByte)) {
        if (error) *error = "empty message";
        return std::nullopt;
    }
    auto it = Schemas().find(static_cast<Kind>(kindByte));
    if (it == Schemas().end()) {
        if (error) *error = "unknown message kind " + std::to_string(kindByte);
        return std::nullopt;
    }
    RoomMessage message;
    message.Op = it->first;
    message.Fields.reserve(it->second.Fields.size());
    for (size_t i = 0; i < it->second.Fields.size(); ++i) {
        WireValue value;
        if (!reader.Read(value)) {
            if (error) *error = std::string(it->second.Name) + " field " + std::to_string(i) + ": " + reader.Error();
            return std::nullopt;
        }
        message.Fields.push_back(std::move(value));
    }
    if (!reader.AtEnd()) {
        if (error) *error = std::string(it->second.Name) + " has trailing bytes";
        return std::nullopt;
    }
    if (!Fits(it->second.Fields, message.Fields, error, it->second.Name)) return std::nullopt;
    return message;
}
