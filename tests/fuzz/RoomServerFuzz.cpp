#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "platform/engine/Log.h"
#include "platform/rooms/RoomServer.h"

// Sequences of messages from four fake peers into one RoomServer with small
// limits, so that the fuzzer reaches full caches, full tables and refusals.
// Each record starts with a byte: the low two bits say what happens, the
// next two which peer. What the server sends must always be a well-formed
// message, and once every peer has gone no room and no byte is left.
namespace {
using K = RoomMessage::Kind;

RoomMessage Canned(uint8_t which, int peer) {
    auto mixed = WireArray{int32_t{peer}, std::string(static_cast<size_t>(which) * 16, 'x')};
    switch (which % 14) {
    case 0: return RoomMessage(K::Hello, {std::string("1"), std::string("n") + std::to_string(peer), std::string("u") + std::to_string(peer % 3), std::string("eu"), int32_t{ROOM_PROTOCOL_VERSION}});
    case 1: return RoomMessage(K::CreateRoom, {std::string("r"), uint8_t{3}, true, true, which % 2 == 0, true, which % 3 == 0, WireTable{{"k", int32_t{1}}}, std::vector<std::string>{"k"}, std::vector<std::string>{"u2"}});
    case 2: return RoomMessage(K::JoinRoom, {std::string("r")});
    case 3: return RoomMessage(K::JoinRandom, {WireTable{{"k", int32_t{1}}}, uint8_t{0}, static_cast<uint8_t>(which % 2), std::vector<std::string>{"u1"}});
    case 4: return RoomMessage(K::LeaveRoom, {which % 2 == 0});
    case 5: return RoomMessage(K::Call, {int32_t{7}, std::string("Note"), static_cast<uint8_t>(which % 3), int32_t{1 + which % 3}, which % 3 != 2, mixed, 0.0});
    case 6: return RoomMessage(K::Instantiate, {std::string("T"), Vector3(0), Math::Identity(), uint8_t{0}, mixed, std::vector<int32_t>{(1 + which % 3) * 1000 + which % 5 + 1}, 0.0});
    case 7: return RoomMessage(K::InstantiateRoomObject, {std::string("T"), Vector3(0), Math::Identity(), uint8_t{0}, mixed, int32_t{1 + which % 4}, 0.0});
    case 8: return RoomMessage(K::Destroy, {int32_t{(1 + which % 3) * 1000 + which % 5 + 1}});
    case 9: return RoomMessage(K::Stream, {int32_t{which % 2 == 0 ? 7 : 1001}, mixed, 0.0});
    case 10: return RoomMessage(K::SendEvent, {uint8_t{which}, WireValue(mixed), static_cast<uint8_t>(which % 3), int32_t{1 + which % 3}, true, 0.0});
    case 11: return RoomMessage(K::SetRoomProperties, {WireTable{{"p" + std::to_string(which % 7), std::string(static_cast<size_t>(which) * 8, 'p')}}});
    case 12: return RoomMessage(K::TransferOwnership, {int32_t{which % 2 == 0 ? 7 : 1001}, int32_t{which % 4}});
    default: return RoomMessage(K::Ping, {1.0});
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietLogs();
    RoomServer::Options options;
    options.Limits.MaxPeers = 3;
    options.Limits.MaxPeersPerAddress = 2;
    options.Limits.MaxIdlePeers = 2;
    options.Limits.JoinGrace = 1;
    options.Limits.MaxCacheBytes = 16 << 10;
    options.Limits.MaxPropertyBytes = 2 << 10;
    options.Limits.FullLogLinesPerPeer = 2;
    double now = 0;
    std::array<RoomServer::PeerId, 4> peers{};
    RoomServer::PeerId next = 1;
    auto slotOf = [&](RoomServer::PeerId id) -> RoomServer::PeerId* {
        for (auto& p : peers)
            if (p == id) return &p;
        return nullptr;
    };
    RoomServer server(
        options,
        [](RoomServer::PeerId, const std::vector<uint8_t>& bytes, bool) {
            if (bytes.size() > WireCodec::MAX_MESSAGE_BYTES || !RoomMessage::Decode(bytes)) std::abort();
        },
        [&] { return now; },
        [&](RoomServer::PeerId id) {
            if (auto* slot = slotOf(id)) *slot = 0;
        });

    size_t at = 0;
    while (at < size) {
        uint8_t head = data[at++];
        size_t slot = (head >> 2) & 3;
        RoomServer::PeerId& peer = peers[slot];
        switch (head & 3) {
        case 0:
            if (peer == 0) {
                peer = next++;
                server.PeerConnected(peer, "10.0.0." + std::to_string(slot % 3));
            }
            break;
        case 1: {  // raw bytes, with a two-byte length
            if (size - at < 2) return 0;
            size_t length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
            at += 2;
            if (peer != 0) server.PeerMessage(peer, std::span<const uint8_t>(data + at, length));
            at += length;
            break;
        }
        case 2: {
            if (at >= size) return 0;
            uint8_t which = data[at++];
            if (peer != 0) server.PeerMessage(peer, Canned(which, static_cast<int>(slot)).Encode());
            break;
        }
        default:
            if (head & 0x10) {
                now += (head >> 5) * 0.5;
            } else if (peer != 0) {
                server.PeerDisconnected(peer);
                peer = 0;
            }
            break;
        }
        if (server.PeerCount() > options.Limits.MaxPeers) std::abort();
        if (server.HeldBytes() > server.RoomCount() * (options.Limits.MaxCacheBytes + options.Limits.MaxPropertyBytes)) std::abort();
    }
    for (auto& peer : peers)
        if (peer != 0) server.PeerDisconnected(peer);
    if (server.RoomCount() != 0 || server.HeldBytes() != 0) std::abort();
    return 0;
}
