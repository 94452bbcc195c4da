/*
 * Joins a ChatServer to an ENet link: the link's handlers pass connections and packets up, and the
 * server sends, closes, measures queues and tells time through its transport callbacks. Each
 * side's lambdas reach the other through the members of `this`, so the handlers are set after both
 * objects exist.
 */
#include "platform/chat/EnetChatHost.h"

#include <chrono>

#include "platform/chat/ChatMessage.h"

EnetChatHost::EnetChatHost(Options options) : options_(std::move(options)) {
    EnetPeerHost::Options link;
    link.Port = options_.Port;
    link.BindAddress = options_.BindAddress;
    // A few slots past the limit, so that a connection over it is told why instead of being ignored.
    link.Slots = options_.Server.Limits.MaxPeers + 16;
    link.MaxPacketBytes = ChatMessage::MAX_WIRE_BYTES;
    link.Liveness = options_.Liveness;
    link.Name = "EnetChatHost";
    link_ = std::make_unique<EnetPeerHost>(link);

    auto start = std::chrono::steady_clock::now();
    server_ = std::make_unique<ChatServer>(
        options_.Server,
        ChatServer::Transport{[this](ChatServer::PeerId id, const std::vector<uint8_t>& bytes) { link_->Send(id, bytes, true); },
                              [this](ChatServer::PeerId id) { link_->CloseLater(id); },
                              [this](ChatServer::PeerId id) { return link_->Queued(id); },
                              [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }});
    link_->SetHandlers(EnetPeerHost::Handlers{
        [this](EnetPeerHost::PeerId id, const std::string&) { server_->PeerConnected(id); },
        [this](EnetPeerHost::PeerId id, std::span<const uint8_t> bytes) { server_->PeerMessage(id, bytes); },
        [this](EnetPeerHost::PeerId id) { server_->PeerDisconnected(id); }, {}});
}

EnetChatHost::~EnetChatHost() {
    // Stopping comes first so that the link's thread no longer calls into the server while it is
    // destroyed. The link goes last because the server's transport callbacks use it.
    link_->Stop();
    server_.reset();
    link_.reset();
}
