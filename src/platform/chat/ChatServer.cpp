/*
 * Runs the chat service as a reaction to three transport events: a peer connects, sends bytes or
 * disconnects. PeerMessage decodes the bytes and Handle accepts nothing but Hello until the peer
 * is signed in, then passes each request to its own method. Three maps must stay in step: peers_
 * holds the connections, users_ points from region and user id to the signed-in peer, and
 * subscribers_ lists who watches a user, online or not. Sending never closes a peer directly; full
 * queues are noted in cutOff_, and PeerMessage closes those peers after the request is done.
 */
#include "platform/chat/ChatServer.h"

#include <algorithm>

#include "platform/engine/Log.h"

namespace {
ChatMessage Make(ChatMessage::Kind kind, std::vector<std::string> texts, int32_t number = 0) {
    ChatMessage message;
    message.Type = kind;
    message.Number = number;
    message.Texts = std::move(texts);
    return message;
}
}  // namespace

ChatServer::ChatServer(Options options, Transport transport) : options_(std::move(options)), transport_(std::move(transport)) {}

void ChatServer::PeerConnected(PeerId peer) {
    // A refused peer never enters peers_, so its later messages and its disconnect are ignored.
    // The notice uses the transport directly because Close does nothing for an unknown peer.
    if (peers_.size() >= options_.Limits.MaxPeers) {
        Log::Warning("ChatServer - refused peer {}: {} peers already connected", peer, peers_.size());
        transport_.Send(peer, Make(ChatMessage::Kind::Closing, {"the chat service is full"}).Encode());
        transport_.Close(peer);
        return;
    }
    peers_[peer].Id = peer;
}

void ChatServer::PeerMessage(PeerId id, std::span<const uint8_t> bytes) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    ++stats_.MessagesIn;
    auto message = ChatMessage::Decode(bytes);
    if (!message) {
        Drop(id, bytes.size() > ChatMessage::MAX_WIRE_BYTES ? "oversized" : "malformed");
        return;
    }
    Handle(it->second, *message);
    // Moved to a local first: Close can publish an absence, which may append to cutOff_ and would
    // invalidate a loop over the member itself.
    auto cutOff = std::move(cutOff_);
    cutOff_.clear();
    for (PeerId peer : cutOff) {
        Log::Warning("ChatServer - cut off peer {}: more than {} bytes were waiting for it", peer, options_.Limits.MaxQueuedBytes);
        Close(peer, QUEUE_FULL_REASON);
    }
}

void ChatServer::PeerDisconnected(PeerId peer) { Forget(peer); }

void ChatServer::Handle(Peer& peer, const ChatMessage& message) {
    using Kind = ChatMessage::Kind;
    if (!peer.Signed) {
        if (message.Type == Kind::Hello) return OnHello(peer, message);
        Drop(peer.Id, "sent before signing in");
        return;
    }
    switch (message.Type) {
    case Kind::SetPresence: return OnSetPresence(peer, message);
    case Kind::Subscribe: return OnSubscribe(peer, message, true);
    case Kind::Unsubscribe: return OnSubscribe(peer, message, false);
    case Kind::SendPrivate: return OnSendPrivate(peer, message);
    default: Drop(peer.Id, "not a request a client sends");
    }
}

void ChatServer::OnHello(Peer& peer, const ChatMessage& message) {
    // Only the user id and region are checked as ids, because together they form the key in
    // users_. The fourth text has to be present but is not read.
    if (message.Texts.size() < 4 || !ValidId(message.Texts[0]) || !ValidId(message.Texts[2])) {
        Drop(peer.Id, "malformed sign-in");
        return Close(peer.Id, "malformed sign-in");
    }
    const std::string& userId = message.Texts[0];
    const std::string& session = message.Texts[1];
    if (!options_.CheckSession || session.empty() || !options_.CheckSession(userId, session)) {
        Log::Warning("ChatServer - refused peer {} signing in as {}: {}", peer.Id, userId, SESSION_REASON);
        return Close(peer.Id, SESSION_REASON);
    }
    UserKey key{message.Texts[2], userId};
    PeerId id = peer.Id;
    if (auto old = users_.find(key); old != users_.end()) {
        PeerId previous = old->second;
        // The user stays online across the hand-over, so no offline presence is published.
        users_.erase(old);
        Close(previous, REPLACED_REASON);
    }
    // Close may just have removed another peer, but not this one: an unsigned peer has no entry in
    // users_.
    Peer& signedPeer = peers_.at(id);
    signedPeer.Signed = true;
    signedPeer.User = key;
    signedPeer.Presence = ChatPresence::Online;
    signedPeer.Tokens = options_.Limits.SendBurst;
    signedPeer.TokensAt = transport_.Clock();
    // Must come before Publish, which reads the presence through users_ and would otherwise
    // announce the user as offline.
    users_[key] = id;
    Send(id, Make(ChatMessage::Kind::Welcome, {userId}));
    Publish(signedPeer);
}

void ChatServer::OnSetPresence(Peer& peer, const ChatMessage& message) {
    if (!TakeToken(peer)) return;
    std::string status = message.Texts.empty() ? std::string() : message.Texts[0];
    if (!ChatPresence::IsKnown(message.Number) || status.size() > options_.Limits.MaxTextBytes)
        return Refuse(peer, "not a presence this service knows");
    peer.Presence = message.Number;
    peer.StatusMessage = std::move(status);
    Publish(peer);
}

void ChatServer::OnSubscribe(Peer& peer, const ChatMessage& message, bool subscribe) {
    // One token pays for the whole message, however many user ids it lists.
    if (!TakeToken(peer)) return;
    PeerId id = peer.Id;
    for (const auto& userId : message.Texts) {
        if (!ValidId(userId)) {
            Refuse(peer, "not a user id");
            continue;
        }
        UserKey key{peer.User.first, userId};
        if (!subscribe) {
            if (peer.Subscriptions.erase(userId)) {
                auto& set = subscribers_[key];
                set.erase(id);
                if (set.empty()) subscribers_.erase(key);
            }
            continue;
        }
        // A repeated id is skipped, so it gets no second presence message and does not count
        // against the limit.
        if (peer.Subscriptions.count(userId)) continue;
        if (peer.Subscriptions.size() >= options_.Limits.MaxSubscriptions) {
            Refuse(peer, "too many presence subscriptions");
            break;
        }
        peer.Subscriptions.insert(userId);
        subscribers_[key].insert(id);
        // The current presence is sent at once, Offline for a user who is not connected. On
        // failure the peer is already marked for cut-off, and Forget will remove the subscriptions
        // made so far.
        if (!Send(id, PresenceOf(key), true)) return;
    }
}

void ChatServer::OnSendPrivate(Peer& peer, const ChatMessage& message) {
    if (!TakeToken(peer)) return;
    if (message.Texts.size() < 2 || !ValidId(message.Texts[0])) return Refuse(peer, "a private message needs an addressee and a text");
    const std::string& to = message.Texts[0];
    const std::string& text = message.Texts[1];
    if (text.size() > options_.Limits.MaxTextBytes) return Refuse(peer, "the message is too long");
    auto addressee = users_.find(UserKey{peer.User.first, to});
    if (addressee == users_.end()) {
        Send(peer.Id, Make(ChatMessage::Kind::Undelivered, {to, text, OFFLINE_REASON}), true);
        return;
    }
    ChatMessage delivered = Make(ChatMessage::Kind::Private, {peer.User.second, to, text});
    // A full addressee is not cut off here, so a sender cannot get someone disconnected by
    // flooding them with private messages; the sender is told instead.
    if (!Send(addressee->second, delivered, false)) {
        Send(peer.Id, Make(ChatMessage::Kind::Undelivered, {to, text, QUEUE_FULL_REASON}), true);
        return;
    }
    // Someone writing to their own id has already received the message and gets no second copy.
    if (addressee->second != peer.Id) Send(peer.Id, delivered, true);
}

// A token bucket refilled from the time passed and capped at SendBurst. With a rate of 2 a second
// and a burst of 5, a peer with 0.4 tokens after 0.5 seconds has 1.4, spends one and keeps 0.4. A
// clock that steps back adds nothing.
bool ChatServer::TakeToken(Peer& peer) {
    double now = transport_.Clock();
    const ChatLimits& limits = options_.Limits;
    peer.Tokens = std::min(limits.SendBurst, peer.Tokens + std::max(0.0, now - peer.TokensAt) * limits.SendsPerSecond);
    peer.TokensAt = now;
    if (peer.Tokens >= 1) {
        peer.Tokens -= 1;
        return true;
    }
    Drop(peer.Id, "past its send rate");
    // One notice a second at most, so that the refusals do not become a flood of their own.
    if (now - peer.LastRefusalAt >= 1.0) {
        peer.LastRefusalAt = now;
        Send(peer.Id, Make(ChatMessage::Kind::Refused, {"too many requests; wait a moment"}), true);
    }
    return false;
}

void ChatServer::Refuse(Peer& peer, const std::string& why) {
    Drop(peer.Id, why);
    Send(peer.Id, Make(ChatMessage::Kind::Refused, {why}), true);
}

ChatMessage ChatServer::PresenceOf(const UserKey& user) const {
    auto it = users_.find(user);
    if (it == users_.end()) return Make(ChatMessage::Kind::Presence, {user.second}, ChatPresence::Offline);
    // Relies on each users_ entry naming a peer still in peers_; Forget removes both together.
    const Peer& peer = peers_.at(it->second);
    return Make(ChatMessage::Kind::Presence, {user.second, peer.StatusMessage}, peer.Presence);
}

void ChatServer::Publish(const Peer& peer) {
    auto subscribers = subscribers_.find(peer.User);
    if (subscribers == subscribers_.end()) return;
    std::vector<uint8_t> bytes = PresenceOf(peer.User).Encode();
    for (PeerId subscriber : subscribers->second) {
        if (transport_.Queued(subscriber) + bytes.size() > options_.Limits.MaxQueuedBytes) {
            // Closing the subscriber here would make Forget erase from the set this loop is
            // walking, so it is only noted, and only once.
            if (std::find(cutOff_.begin(), cutOff_.end(), subscriber) == cutOff_.end()) cutOff_.push_back(subscriber);
            continue;
        }
        ++stats_.MessagesOut;
        transport_.Send(subscriber, bytes);
    }
}

bool ChatServer::Send(PeerId peer, const ChatMessage& message, bool cutOffWhenFull) {
    std::vector<uint8_t> bytes = message.Encode();
    if (transport_.Queued(peer) + bytes.size() > options_.Limits.MaxQueuedBytes) {
        if (cutOffWhenFull && std::find(cutOff_.begin(), cutOff_.end(), peer) == cutOff_.end()) cutOff_.push_back(peer);
        return false;
    }
    ++stats_.MessagesOut;
    transport_.Send(peer, bytes);
    return true;
}

void ChatServer::Close(PeerId peer, const std::string& why) {
    // Makes a second close of the same peer harmless.
    if (!peers_.count(peer)) return;
    // The reason goes out past the queue limit: it is the last thing the peer gets.
    transport_.Send(peer, Make(ChatMessage::Kind::Closing, {why}).Encode());
    transport_.Close(peer);
    Forget(peer);
}

void ChatServer::Forget(PeerId id) {
    auto it = peers_.find(id);
    if (it == peers_.end()) return;
    // Moved out before the erase, because the subscriptions and user key are still needed below.
    Peer peer = std::move(it->second);
    peers_.erase(it);
    for (const auto& userId : peer.Subscriptions) {
        UserKey key{peer.User.first, userId};
        auto set = subscribers_.find(key);
        if (set == subscribers_.end()) continue;
        set->second.erase(id);
        if (set->second.empty()) subscribers_.erase(set);
    }
    auto user = users_.find(peer.User);
    // A peer that never signed in, or whose user now belongs to a newer connection, leaves without
    // publishing.
    if (!peer.Signed || user == users_.end() || user->second != id) return;
    // Erased before Publish so that PresenceOf reports Offline.
    users_.erase(user);
    peer.Presence = ChatPresence::Offline;
    Publish(peer);
}

// Each drop is counted in the stats, but drops within a second of the last log line are only
// tallied; after three such drops, the next line reports 3 more.
void ChatServer::Drop(PeerId peer, const std::string& why) {
    ++stats_.Dropped;
    double now = transport_.Clock();
    // A hostile client can send thousands of bad messages a second; one line a second says enough.
    if (now - lastDropLogAt_ < 1.0) {
        ++dropsNotLogged_;
        return;
    }
    Log::Warning("ChatServer - dropped a message from peer {}: {} ({} more dropped since the last line)", peer, why, dropsNotLogged_);
    lastDropLogAt_ = now;
    dropsNotLogged_ = 0;
}

bool ChatServer::ValidId(const std::string& id) const {
    if (id.empty() || id.size() > options_.Limits.MaxIdBytes) return false;
    // Rejects spaces and ASCII control characters. The unsigned cast lets bytes from 0x80 up
    // through, as in UTF-8 ids, even where char is signed and they would compare as negative.
    return std::all_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) > 0x20 && c != 0x7f; });
}
