/*
 * Joins a RoomServer to an EnetPeerHost: events from the link become server calls, and what the
 * server sends goes back through Send. A peer whose queue would pass the limit is only noted while
 * the server runs, and is cut off after the event. Handlers run under the link's mutex, which
 * Stats takes as well.
 */
#include "platform/rooms/EnetRoomHost.h"

#include <algorithm>
#include <chrono>

#include "platform/engine/Log.h"
#include "platform/rooms/WireCodec.h"

namespace {
// ENet slots beyond the server's limit, so that a connection over it is told why instead of being ignored.
constexpr size_t REFUSAL_HEADROOM = 16;
}  // namespace

EnetRoomHost::EnetRoomHost(Options options) : options_(std::move(options)) {
    const RoomLimits& limits = options_.Server.Limits;
    EnetPeerHost::Options link;
    link.Port = options_.Port;
    link.BindAddress = options_.BindAddress;
    // With MaxPeers at 100 this gives 116 slots.
    link.Slots = limits.MaxPeers + REFUSAL_HEADROOM;
    link.MaxPacketBytes = WireCodec::MAX_MESSAGE_BYTES;
    // A flood of connection attempts from one address takes only a few slots, refused or not.
    link.SlotsPerAddress = std::max<size_t>(1, limits.MaxPeersPerAddress + 2);
    link.Liveness = options_.Liveness;
    link.Name = "EnetRoomHost";
    link_ = std::make_unique<EnetPeerHost>(link);

    auto start = std::chrono::steady_clock::now();
    // The server's callbacks use link_ and the link's handlers use server_, so both must exist
    // before the handlers are set, and those before the link serves.
    server_ = std::make_unique<RoomServer>(
        options_.Server, [this](RoomServer::PeerId id, const std::vector<uint8_t>& bytes, bool reliable) { Send(id, bytes, reliable); },
        [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); },
        [this](RoomServer::PeerId id) { link_->CloseLater(id); });
    link_->SetHandlers(EnetPeerHost::Handlers{
        [this](EnetPeerHost::PeerId id, const std::string& address) { server_->PeerConnected(id, address); },
        [this](EnetPeerHost::PeerId id, std::span<const uint8_t> bytes) { server_->PeerMessage(id, bytes); },
        [this](EnetPeerHost::PeerId id) { server_->PeerDisconnected(id); }, [this] { CutOverfullPeers(); }});
}

EnetRoomHost::~EnetRoomHost() {
    // The serving thread has to end before the server it calls into goes, and the server goes
    // before the link its callbacks use.
    link_->Stop();
    server_.reset();
    link_.reset();
}

void EnetRoomHost::Send(RoomServer::PeerId id, const std::vector<uint8_t>& bytes, bool reliable) {
    // The limit itself is allowed: with a limit of 1000 and 900 bytes queued, 100 more are sent,
    // while 101 are dropped and mark the peer. Unreliable messages count too.
    if (link_->Queued(id) + bytes.size() > options_.Server.Limits.MaxQueuedBytes) {
        if (std::find(overfull_.begin(), overfull_.end(), id) == overfull_.end()) overfull_.push_back(id);
        return;
    }
    link_->Send(id, bytes, reliable);
}

void EnetRoomHost::CutOverfullPeers() {
    // Taken out first because PeerDisconnected can make the server send, which may add to
    // overfull_ during the loop. Peers added then wait for the next event.
    auto overfull = std::move(overfull_);
    overfull_.clear();
    for (RoomServer::PeerId id : overfull) {
        // The peer may have left since it was noted.
        if (!link_->Has(id)) continue;
        Log::Warning("EnetRoomHost - cut off peer {}: more than {} bytes were waiting for it", id,
                     options_.Server.Limits.MaxQueuedBytes);
        link_->Cut(id, ROOM_DISCONNECT_QUEUE_FULL);
        // Cut does not call the Disconnected handler, so the server is told here.
        server_->PeerDisconnected(id);
    }
}

RoomServer::Stats EnetRoomHost::Stats() {
    std::lock_guard lock(link_->Mutex());
    return server_->GetStats();
}
