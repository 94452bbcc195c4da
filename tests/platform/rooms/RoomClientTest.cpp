/*
 * Feeds a room client canned server bytes through a fake connection and checks which join refusals
 * reach the game. For each case a connector hands the client a connection holding an encoded
 * Welcome and an OperationFailed; stepping the client lets it read them. The error the subscriber
 * saw must equal the expected one, and the log must report a drop exactly when nothing was raised.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "platform/engine/Log.h"
#include "platform/rooms/RoomClient.h"
#include "platform/rooms/RoomMessage.h"
#include "support/TestClient.h"

namespace {
// A server that says only what the test gives it to say.
class ScriptedConnection : public RoomConnection {
public:
    explicit ScriptedConnection(std::deque<std::vector<uint8_t>> script) : script_(std::move(script)) {}
    State GetState() const override { return State::Open; }
    void Send(const std::vector<uint8_t>&, bool) override {}
    // The first poll delivers the whole script and empties it, so later polls add nothing.
    void Poll(std::vector<std::vector<uint8_t>>& received) override {
        for (auto& bytes : script_) received.push_back(std::move(bytes));
        script_.clear();
    }
    void Close() override {}
    double Clock() const override { return 0; }

private:
    std::deque<std::vector<uint8_t>> script_;
};
}  // namespace

TEST(RoomClient, AJoinRefusalReachesTheGameOnlyWithAReasonItKnows) {
    namespace Msg = RoomMessages;
    struct Case {
        const char* Name;
        uint8_t Reason;
        std::optional<RoomError> Raised;
    } cases[] = {
        {"room full", static_cast<uint8_t>(RoomError::RoomFull), RoomError::RoomFull},
        {"no such room", static_cast<uint8_t>(RoomError::NoSuchRoom), RoomError::NoSuchRoom},
        {"not allowed, the highest", ROOM_ERROR_MAX, RoomError::NotAllowed},
        {"zero", 0, std::nullopt},
        {"past the highest", ROOM_ERROR_MAX + 1, std::nullopt},
        {"a byte's maximum", 255, std::nullopt},
    };
    for (const Case& c : cases) {
        TestClient client;
        std::deque<std::vector<uint8_t>> script = {
            RoomMessage::Encode(Msg::Welcome{.Cluster = "eu", .ServerTime = 1.0}),
            RoomMessage::Encode(
                Msg::OperationFailed{.Operation = static_cast<uint8_t>(RoomOperation::JoinRoom), .Error = c.Reason, .Text = "why"}),
        };
        // The script is copied into the connection, so polling it empty leaves the test's own
        // deque as it was.
        RoomClient::SetConnector([&] { return std::make_unique<ScriptedConnection>(script); });
        // Stays empty unless the event fires, which is how the cases with an unknown reason are
        // told apart.
        std::optional<RoomError> raised;
        Subscription failed = RoomClient::EventJoinRoomFailed->Subscribe([&](RoomError error, const std::string&) { raised = error; });
        LogCapture log;
        ASSERT_TRUE(RoomClient::Connect());
        client.Step(2);
        EXPECT_EQ(raised, c.Raised) << c.Name;
        EXPECT_EQ(log.Contains("dropped a failure with unknown reason"), !c.Raised) << c.Name;
        RoomClient::Disconnect();
        client.Step();
    }
}
