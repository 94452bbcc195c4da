#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/chat/ChatMessage.h"
#include "platform/chat/ChatTypes.h"

// The chat service's logic, shared by every transport: users by id in
// separate regions, their presence, presence subscriptions and private
// messages. A connection proves its user id with the player's backend
// session before anything else; the server stamps every private message
// with the sender it authenticated, delivers it to the addressee and echoes
// it to the sender. A message to a user who is not connected is dropped and
// the sender gets an Undelivered notice. A second connection under the same
// id in the same region replaces the first, which is told why and closed.
// It knows peers only by id; not thread-safe, each transport calls it from
// one thread at a time.
class ChatServer {
public:
    using PeerId = uint64_t;
    using SendFunction = std::function<void(PeerId peer, const std::vector<uint8_t>& bytes)>;
    // Ends a peer's connection once what was sent to it has gone out.
    using CloseFunction = std::function<void(PeerId peer)>;
    // Bytes sent to a peer and not yet delivered.
    using QueuedFunction = std::function<size_t(PeerId peer)>;
    using ClockFunction = std::function<double()>;
    // Whether `session` is a live backend session of the player `userId`.
    using SessionCheck = std::function<bool(const std::string& userId, const std::string& session)>;

    struct Transport {
        SendFunction Send;
        CloseFunction Close;
        QueuedFunction Queued;
        ClockFunction Clock;
    };

    struct Options {
        ChatLimits Limits;
        SessionCheck CheckSession;  // every connection is refused while it is empty
    };

    struct Stats {
        uint64_t MessagesIn = 0;
        uint64_t MessagesOut = 0;
        uint64_t Dropped = 0;
    };

    static constexpr const char* REPLACED_REASON = "another connection signed in with this user id";
    static constexpr const char* SESSION_REASON = "the session does not prove this user id";
    static constexpr const char* QUEUE_FULL_REASON = "too much was waiting to be delivered";
    static constexpr const char* OFFLINE_REASON = "the addressee is not connected";

    ChatServer(Options options, Transport transport);
    ChatServer(const ChatServer&) = delete;
    ChatServer& operator=(const ChatServer&) = delete;

    void PeerConnected(PeerId peer);
    void PeerMessage(PeerId peer, std::span<const uint8_t> bytes);
    void PeerDisconnected(PeerId peer);

    size_t PeerCount() const { return peers_.size(); }
    size_t UserCount() const { return users_.size(); }
    const Stats& GetStats() const { return stats_; }

private:
    using UserKey = std::pair<std::string, std::string>;  // region, user id

    struct Peer {
        PeerId Id = 0;
        bool Signed = false;
        UserKey User;
        int Presence = ChatPresence::Online;
        std::string StatusMessage;
        std::set<std::string> Subscriptions;  // user ids in the peer's region
        double Tokens = 0;
        double TokensAt = 0;
        double LastRefusalAt = -1e9;
    };

    void Handle(Peer& peer, const ChatMessage& message);
    void OnHello(Peer& peer, const ChatMessage& message);
    void OnSetPresence(Peer& peer, const ChatMessage& message);
    void OnSubscribe(Peer& peer, const ChatMessage& message, bool subscribe);
    void OnSendPrivate(Peer& peer, const ChatMessage& message);

    bool TakeToken(Peer& peer);
    void Refuse(Peer& peer, const std::string& why);
    void Publish(const Peer& peer);
    ChatMessage PresenceOf(const UserKey& user) const;
    // False when the peer has too much waiting; with `cutOffWhenFull` it is then cut off.
    bool Send(PeerId peer, const ChatMessage& message, bool cutOffWhenFull = true);
    // Tells the peer why, closes it and forgets it (publishing its absence when it was its user's connection).
    void Close(PeerId peer, const std::string& why);
    void Forget(PeerId peer);
    void Drop(PeerId peer, const std::string& why);
    bool ValidId(const std::string& id) const;

    Options options_;
    Transport transport_;
    std::map<PeerId, Peer> peers_;
    std::map<UserKey, PeerId> users_;
    std::map<UserKey, std::set<PeerId>> subscribers_;
    std::vector<PeerId> cutOff_;  // peers past their queue limit, closed once the current message is handled
    Stats stats_;
    double lastDropLogAt_ = -1e9;
    uint64_t dropsNotLogged_ = 0;
};
