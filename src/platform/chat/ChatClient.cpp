/*
 * Keeps one connection to the chat service and turns its bytes into listener callbacks. Connect
 * opens the connection and sends Hello, but the client can chat only after Service has polled a
 * Welcome and Handle has moved the state to Connected. Callbacks run through Tell, so an exception
 * in one does not escape. The public sends encode a message and go through Send, which checks the
 * state first.
 */
#include "platform/chat/ChatClient.h"

#include <algorithm>
#include <exception>

#include "platform/chat/ChatMessage.h"
#include "platform/engine/Log.h"

namespace {
std::vector<uint8_t> Encode(ChatMessage::Kind kind, std::vector<std::string> texts, int32_t number = 0) {
    ChatMessage message;
    message.Type = kind;
    message.Number = number;
    message.Texts = std::move(texts);
    return message.Encode();
}
}  // namespace

// A null listener is replaced by a plain ChatListener, whose callbacks do nothing, so the other
// methods call it without a null check.
ChatClient::ChatClient(RoomConnector connector, std::shared_ptr<ChatListener> listener)
    : connector_(std::move(connector)), listener_(listener ? std::move(listener) : std::make_shared<ChatListener>()) {}

// Closes the link without calling OnDisconnected, unlike Disconnect.
ChatClient::~ChatClient() {
    if (connection_) connection_->Close();
}

// True means that Hello was sent, not that the service accepted it; OnConnected reports that
// later. A failed attempt leaves the state Disconnected, so the caller can try again.
bool ChatClient::Connect(const Credentials& credentials) {
    if (state_ != State::Disconnected || !connector_) return false;
    connection_ = connector_();
    if (!connection_ || connection_->GetState() == RoomConnection::State::Closed) {
        connection_.reset();
        return false;
    }
    credentials_ = credentials;
    // A reason left from an earlier connection would otherwise be reported when this one closes.
    closingReason_.clear();
    state_ = State::Connecting;
    // The server reads these texts by position. The region is taken here, so a later SetRegion
    // counts only from the next Connect.
    connection_->Send(Encode(ChatMessage::Kind::Hello, {credentials.UserId, credentials.Session, region_, credentials.AppVersion}),
                      true);
    return true;
}

void ChatClient::Disconnect() {
    if (!connection_) return;
    connection_->Close();
    connection_.reset();
    bool wasOpen = state_ != State::Disconnected;
    state_ = State::Disconnected;
    // Called last, with the state already Disconnected, so the listener may call Connect from
    // inside the callback.
    if (wasOpen) Tell("OnDisconnected", [&] { listener_->OnDisconnected({}); });
}

void ChatClient::Service() {
    if (!connection_) return;
    std::vector<std::vector<uint8_t>> received;
    connection_->Poll(received);
    // The listener may disconnect this client from inside a callback; what is left is then dropped.
    for (const auto& bytes : received) {
        if (!connection_) return;
        Handle(bytes);
    }
    // Checked after the messages are handled, so a Closing message that came in the same poll has
    // already set the reason. The fallback text keeps the reason non-empty, since an empty one
    // tells the listener that this side disconnected.
    if (connection_ && connection_->GetState() == RoomConnection::State::Closed) {
        std::string reason = !closingReason_.empty() ? closingReason_ : connection_->CloseReason();
        Closed(reason.empty() ? "the connection to the chat service was lost" : reason);
    }
}

void ChatClient::Closed(const std::string& reason) {
    connection_.reset();
    state_ = State::Disconnected;
    Log::Info("ChatClient - disconnected: {}", reason);
    Tell("OnDisconnected", [&] { listener_->OnDisconnected(reason); });
}

void ChatClient::Handle(const std::vector<uint8_t>& bytes) {
    using Kind = ChatMessage::Kind;
    auto message = ChatMessage::Decode(bytes);
    // This is a copy of the texts, or an empty list after a failed decode; the reference keeps it
    // alive until Handle returns.
    const auto& t = message ? message->Texts : std::vector<std::string>{};
    auto fields = [&](size_t n) { return t.size() >= n; };
    if (!message) {
        Log::Warning("ChatClient - dropped a malformed message of {} bytes", bytes.size());
        return;
    }
    switch (message->Type) {
    case Kind::Welcome:
        // A Welcome in any other state, such as a second one, breaks out to the warning below, as
        // do messages with too few texts.
        if (state_ != State::Connecting) break;
        state_ = State::Connected;
        return Tell("OnConnected", [&] { listener_->OnConnected(); });
    case Kind::Closing:
        // Only remembers the reason; the state changes once Service sees the connection closed.
        closingReason_ = fields(1) ? t[0] : "closed by the chat service";
        return;
    case Kind::Presence:
        if (!fields(1)) break;
        return Tell("OnPresence", [&] {
            std::string status = fields(2) ? t[1] : std::string();
            listener_->OnPresence(t[0], message->Number, !status.empty(), status);
        });
    case Kind::Private:
        if (!fields(3)) break;
        // The wire order is sender, addressee, text, while the callback takes sender, message,
        // addressee.
        return Tell("OnPrivateMessage", [&] { listener_->OnPrivateMessage(t[0], t[2], t[1]); });
    case Kind::Undelivered:
        if (!fields(3)) break;
        return Tell("OnUndelivered", [&] { listener_->OnUndelivered(t[0], t[1], t[2]); });
    case Kind::Refused:
        if (!fields(1)) break;
        return Tell("OnDebugText", [&] { listener_->OnDebugText("refused by the chat service: " + t[0]); });
    default: break;
    }
    Log::Warning("ChatClient - dropped a message the service does not send (kind {}, {} texts)", static_cast<int>(message->Type),
                 t.size());
}

template <class F>
void ChatClient::Tell(const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        Log::Error("ChatClient::{} - the listener failed: {}", what, error.what());
    } catch (...) {
        Log::Error("ChatClient::{} - the listener failed", what);
    }
}

bool ChatClient::Send(const std::vector<uint8_t>& bytes) {
    // Connecting is refused too, which is why Connect sends its Hello straight through the
    // connection.
    if (!CanChat() || !connection_) return false;
    connection_->Send(bytes, true);
    return true;
}

bool ChatClient::SendPrivateMessage(const std::string& userId, const std::string& message) {
    return Send(Encode(ChatMessage::Kind::SendPrivate, {userId, message}));
}

bool ChatClient::SetPresence(int presence, const std::string& message) {
    return Send(Encode(ChatMessage::Kind::SetPresence, {message}, presence));
}

bool ChatClient::AddPresenceSubscriptions(const std::vector<std::string>& userIds) {
    return SendInGroups(ChatMessage::Kind::Subscribe, userIds);
}

bool ChatClient::RemovePresenceSubscriptions(const std::vector<std::string>& userIds) {
    return SendInGroups(ChatMessage::Kind::Unsubscribe, userIds);
}

// Encode cuts off texts past MAX_TEXTS without an error, so longer lists are split: 150 ids go out
// as messages of 64, 64 and 22. An empty list sends nothing and returns true.
bool ChatClient::SendInGroups(ChatMessage::Kind kind, const std::vector<std::string>& userIds) {
    if (!CanChat()) return false;
    for (size_t at = 0; at < userIds.size(); at += ChatMessage::MAX_TEXTS) {
        auto end = userIds.begin() + static_cast<std::ptrdiff_t>(std::min(userIds.size(), at + ChatMessage::MAX_TEXTS));
        Send(Encode(kind, std::vector<std::string>(userIds.begin() + static_cast<std::ptrdiff_t>(at), end)));
    }
    return true;
}
