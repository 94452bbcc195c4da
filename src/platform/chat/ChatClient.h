#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/chat/ChatListener.h"
#include "platform/chat/ChatMessage.h"
#include "platform/rooms/RoomConnection.h"

// A player's link to the chat service. It connects in a region under a user
// id, proved by the player's backend session. Messages from the service wait
// in the connection until Service, called once per frame from the client's
// own frame, turns them into listener callbacks; a listener that throws is
// logged and the others still run. The sends return false, and send nothing,
// while the client cannot chat.
class ChatClient {
public:
    enum class State { Disconnected, Connecting, Connected };

    struct Credentials {
        std::string UserId;
        std::string Session;  // the player's backend session
        std::string AppVersion = "1";
    };

    ChatClient(RoomConnector connector, std::shared_ptr<ChatListener> listener);
    ~ChatClient();
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    void SetRegion(const std::string& region) { region_ = region; }
    const std::string& Region() const { return region_; }
    bool Connect(const Credentials& credentials);
    void Disconnect();
    void Service();

    State GetState() const { return state_; }
    bool CanChat() const { return state_ == State::Connected; }
    const std::string& UserId() const { return credentials_.UserId; }

    bool SendPrivateMessage(const std::string& userId, const std::string& message);
    bool SetPresence(int presence, const std::string& message = {});
    bool AddPresenceSubscriptions(const std::vector<std::string>& userIds);
    bool RemovePresenceSubscriptions(const std::vector<std::string>& userIds);

private:
    bool Send(const std::vector<uint8_t>& bytes);
    // One message per group of user ids that fits the wire layout.
    bool SendInGroups(ChatMessage::Kind kind, const std::vector<std::string>& userIds);
    void Handle(const std::vector<uint8_t>& bytes);
    void Closed(const std::string& reason);
    template <class F>
    void Tell(const char* what, F&& call);

    RoomConnector connector_;
    std::shared_ptr<ChatListener> listener_;
    std::unique_ptr<RoomConnection> connection_;
    std::string region_ = "eu";
    Credentials credentials_;
    State state_ = State::Disconnected;
    std::string closingReason_;
};
