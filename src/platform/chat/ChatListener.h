#pragma once

#include <string>

// What a chat client reports, from inside its Service call. The client
// keeps its listener alive for as long as the client lives.
class ChatListener {
public:
    virtual ~ChatListener() = default;
    virtual void OnConnected() {}
    // `reason` is empty when this side disconnected.
    virtual void OnDisconnected(const std::string& reason) { (void)reason; }
    // Also for the sender's own messages, which the service echoes back.
    virtual void OnPrivateMessage(const std::string& sender, const std::string& message, const std::string& addressee) {
        (void)sender, (void)message, (void)addressee;
    }
    virtual void OnPresence(const std::string& userId, int presence, bool hasMessage, const std::string& message) {
        (void)userId, (void)presence, (void)hasMessage, (void)message;
    }
    // A private message the service could not deliver (addressee offline or not reading).
    virtual void OnUndelivered(const std::string& addressee, const std::string& message, const std::string& reason) {
        (void)addressee, (void)message, (void)reason;
    }
    // Notices of the client's own: refusals from the service, dropped messages.
    virtual void OnDebugText(const std::string& text) { (void)text; }
};
