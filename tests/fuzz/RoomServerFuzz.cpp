/*
 * Drives a RoomServer from the fuzzer's bytes, read as small records: connect, raw message, canned
 * message, and clock step or disconnect. Four slots hold the peers' ids, 0 marking a free one; a
 * callback from the server clears a slot, so the loop stops using a peer the server has dropped.
 * Canned builds well-formed messages that random bytes would seldom hit, while raw records
 * exercise the decoding. Limits are checked after each complete record, and a breach aborts.
 */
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
namespace Msg = RoomMessages;

RoomMessage Canned(uint8_t which, int peer) {
    // The string grows by 16 bytes per step of `which`, up to 4080, so a handful of kept calls can
    // fill the 16 KiB cache.
    WireArray mixed{int32_t{peer}, std::string(static_cast<size_t>(which) * 16, 'x')};
    // Small remainders let separate records name the same view: 6 instantiates view 1002 (6 % 3 =
    // 0, 6 % 5 = 1), and 36, a Destroy because 36 % 14 = 8, names 1002 as well.
    int32_t viewId = (1 + which % 3) * 1000 + which % 5 + 1;
    auto to = static_cast<uint8_t>(which % 3);
    int32_t target = 1 + which % 3;
    switch (which % 14) {
    case 0:
        // Slots 0 and 3 share the user id u0 under different nicknames.
        return Msg::Hello{.AppVersion = "1", .Nickname = "n" + std::to_string(peer), .UserId = "u" + std::to_string(peer % 3), .Region = "eu",
                          .ProtocolVersion = ROOM_PROTOCOL_VERSION};
    case 1:
        return Msg::CreateRoom{.Name = "r", .MaxPlayers = 3, .RemoveLeaversObjects = which % 2 == 0, .ShareUserIds = true,
                               .KeepLeavers = which % 3 == 0, .Properties = {{"k", int32_t{1}}}, .ListedProperties = {"k"},
                               .ExpectedUsers = {"u2"}};
    case 2: return Msg::JoinRoom{.Name = "r"};
    case 3: return Msg::JoinRandom{.Filter = {{"k", int32_t{1}}}, .Mode = static_cast<uint8_t>(which % 2), .ExpectedUsers = {"u1"}};
    case 4: return Msg::LeaveRoom{.BecomeInactive = which % 2 == 0};
    case 5: return Msg::Call{.ViewId = 7, .Method = "Note", .To = to, .TargetActor = target, .Kept = which % 3 != 2, .Arguments = mixed};
    case 6: return Msg::Instantiate{.Template = "T", .Data = mixed, .ViewIds = {viewId}};
    case 7: return Msg::InstantiateRoomObject{.Template = "T", .Data = mixed, .ViewCount = 1 + which % 4};
    case 8: return Msg::Destroy{.ViewId = viewId};
    case 9: return Msg::Stream{.ViewId = which % 2 == 0 ? 7 : 1001, .Values = mixed};
    case 10: return Msg::SendEvent{.Code = which, .Content = WireValue(mixed), .To = to, .TargetActor = target};
    case 11: return Msg::SetRoomProperties{.Changed = {{"p" + std::to_string(which % 7), std::string(static_cast<size_t>(which) * 8, 'p')}}};
    case 12: return Msg::TransferOwnership{.ViewId = which % 2 == 0 ? 7 : 1001, .Owner = which % 4};
    default: return Msg::Ping{.ClientClock = 1.0};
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
    // The server reads this clock through a callback and only records move it, so an input replays
    // with the same timing.
    double now = 0;
    std::array<RoomServer::PeerId, 4> peers{};
    RoomServer::PeerId next = 1;
    auto slotOf = [&](RoomServer::PeerId id) -> RoomServer::PeerId* {
        for (auto& p : peers)
            if (p == id) return &p;
        return nullptr;
    };
    // Declared after the variables its callbacks capture by reference, so that it is destroyed
    // before them.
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
                // The slot is filled before the call, so that a refusal reported from inside
                // PeerConnected finds the id and clears it. Ids are not reused.
                peer = next++;
                // Slots 0 and 3 get the same address, which brings the limit of two peers per
                // address into reach.
                server.PeerConnected(peer, "10.0.0." + std::to_string(slot % 3));
            }
            break;
        case 1: {  // raw bytes, with a two-byte length
            if (size - at < 2) return 0;
            // Low byte first: 05 01 means 261 bytes, cut to what is left. The check above keeps
            // size - at - 2 from wrapping.
            size_t length = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
            at += 2;
            if (peer != 0) server.PeerMessage(peer, std::span<const uint8_t>(data + at, length));
            at += length;
            break;
        }
        case 2: {
            if (at >= size) return 0;
            // Read even for a free slot, so that a record has the same length whoever is
            // connected.
            uint8_t which = data[at++];
            if (peer != 0) server.PeerMessage(peer, Canned(which, static_cast<int>(slot)).Encode());
            break;
        }
        default:
            // Bit 4 picks the clock over a disconnect, and the top three bits give a step of 0 to
            // 3.5: 0xF3 adds 7 * 0.5.
            if (head & 0x10) {
                now += (head >> 5) * 0.5;
            } else if (peer != 0) {
                server.PeerDisconnected(peer);
                peer = 0;
            }
            break;
        }
        if (server.PeerCount() > options.Limits.MaxPeers) std::abort();
        // Allows 18 KiB per room, and so nothing at all while there is no room.
        if (server.HeldBytes() > server.RoomCount() * (options.Limits.MaxCacheBytes + options.Limits.MaxPropertyBytes)) std::abort();
    }
    for (auto& peer : peers)
        if (peer != 0) server.PeerDisconnected(peer);
    if (server.RoomCount() != 0 || server.HeldBytes() != 0) std::abort();
    return 0;
}
