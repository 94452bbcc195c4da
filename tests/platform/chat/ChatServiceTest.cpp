/*
 * Drives ChatClient and ChatServer through the in-process hub, where time moves only when Run
 * advances it, so latency, rate limits and queues are tested without sleeping. A usual test signs
 * players in, connects them, runs the hub long enough for messages to cross, acts, runs it again
 * and then reads the clients' records. Without the Run after a step, the next step could act on a
 * connection or subscription the server has not dealt with yet. Some tests go round the client
 * with a raw connection, to send what a ChatClient would not.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/chat/ChatMessage.h"
#include "platform/chat/InProcessChatHub.h"
#include "platform/engine/Log.h"
#include "ChatFixture.h"

namespace {

// In seconds. With the jitter added in full a message takes 0.08 one way, so a Run of 0.3 leaves
// room for a request and its answer.
constexpr double LATENCY = 0.05;
constexpr double JITTER = 0.03;

// Several players on the in-process chat service with latency and jitter, signed in to one backend.
class ChatServiceTest : public ::testing::Test {
protected:
    explicit ChatServiceTest(ChatLimits limits = {}) {
        InProcessChatHub::Options options;
        options.Latency = LATENCY;
        options.Jitter = JITTER;
        // A fixed seed, so the jitter is the same in each run of the test.
        options.Seed = 7;
        options.Server.Limits = limits;
        options.Server.CheckSession = backend_.Check();
        hub_ = std::make_unique<InProcessChatHub>(options);
        clients_ = std::make_unique<ChatClients>(hub_->Connector(), [this](double s) { hub_->Advance(s); });
    }

    ChatBackend::Player Player(const std::string& device) { return backend_.SignIn(device); }
    ChatClients& Clients() { return *clients_; }
    void Run(double seconds) { clients_->Run(seconds); }

    // A connection that speaks the wire layout directly, as a hostile client would.
    std::unique_ptr<RoomConnection> Raw() { return hub_->Connector()(); }
    // Checks neither the kind nor the number of texts, so a test can send a layout no client
    // sends.
    static void SendRaw(RoomConnection& connection, ChatMessage::Kind kind, std::vector<std::string> texts, int number = 0) {
        ChatMessage message;
        message.Type = kind;
        message.Number = number;
        message.Texts = std::move(texts);
        connection.Send(message.Encode(), true);
    }

    // Destroyed in reverse order: the clients before the hub whose connector they use, and the hub
    // before the backend its session check asks.
    ChatBackend backend_;
    std::unique_ptr<InProcessChatHub> hub_;
    std::unique_ptr<ChatClients> clients_;
};

TEST_F(ChatServiceTest, PresenceReachesEverySubscriberOnlyThemAndEndsOfflineWhenTheUserLeaves) {
    auto friendPlayer = Player("friend");
    // The order matters: the first three subscribe below, and index 3 is the one who does not.
    std::vector<ChatBackend::Player> players = {Player("a"), Player("b"), Player("c"), Player("stranger")};
    for (const auto& p : players) Clients().Connect(p);
    auto& asia = Clients().Connect(Player("asia"), "asia");
    Run(0.3);
    // Subscribed before the friend connects, so the first report is offline.
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(Clients()[i].Client->AddPresenceSubscriptions({friendPlayer.Id}));
    asia.Client->AddPresenceSubscriptions({friendPlayer.Id});
    Run(0.3);
    auto& subject = Clients().Connect(friendPlayer);
    Run(0.3);
    ASSERT_TRUE(subject.Client->CanChat());
    for (int presence : {ChatPresence::Away, ChatPresence::Playing, ChatPresence::Online}) {
        subject.Client->SetPresence(presence);
        Run(0.2);
    }
    subject.Client->Disconnect();
    Run(0.3);

    // Offline in answer to the subscription, online on connecting, then Away, Playing and Online
    // as set above, and offline on leaving.
    const std::vector<int> seen = {0, 2, 3, 6, 2, 0};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Clients()[i].Record->PresencesOf(friendPlayer.Id), seen) << "subscriber " << i;
    EXPECT_TRUE(Clients()[3].Record->Presences.empty()) << "a player who did not subscribe hears nothing";
    EXPECT_EQ(asia.Record->PresencesOf(friendPlayer.Id), std::vector<int>{0}) << "another region is another namespace";
}

TEST_F(ChatServiceTest, UnsubscribedPresenceStopsArriving) {
    auto a = Player("a"), b = Player("b");
    auto& watcher = Clients().Connect(a);
    auto& subject = Clients().Connect(b);
    Run(0.3);
    watcher.Client->AddPresenceSubscriptions({b.Id});
    Run(0.3);
    watcher.Client->RemovePresenceSubscriptions({b.Id});
    Run(0.3);
    subject.Client->SetPresence(ChatPresence::Playing);
    Run(0.3);
    // Only the answer to the subscription: neither the removal nor the later Playing is reported.
    EXPECT_EQ(watcher.Record->PresencesOf(b.Id), std::vector<int>{2});
}

TEST_F(ChatServiceTest, PrivateMessagesReachTheAddresseeInOrderAndEchoToTheSender) {
    auto a = Player("a"), b = Player("b"), c = Player("c");
    auto& sender = Clients().Connect(a);
    auto& addressee = Clients().Connect(b);
    auto& bystander = Clients().Connect(c);
    Run(0.3);
    // Sent in one frame, so that jitter would have the chance to reorder them; they must still
    // arrive in order.
    for (const char* text : {"101:Ann:lobby-1", "102:Ann:match-9", "200:Ann"}) EXPECT_TRUE(sender.Client->SendPrivateMessage(b.Id, text));
    Run(0.5);
    for (auto* record : {addressee.Record.get(), sender.Record.get()}) {
        ASSERT_EQ(record->Privates.size(), 3u);
        EXPECT_EQ(record->Privates[0].Text, "101:Ann:lobby-1");
        EXPECT_EQ(record->Privates[2].Text, "200:Ann");
        for (const auto& message : record->Privates) {
            EXPECT_EQ(message.Sender, a.Id);
            EXPECT_EQ(message.Addressee, b.Id);
        }
    }
    EXPECT_TRUE(bystander.Record->Privates.empty());
}

TEST_F(ChatServiceTest, AMessageToAnOfflineUserIsDroppedAndTheSenderIsTold) {
    auto a = Player("a"), gone = Player("gone");
    auto& sender = Clients().Connect(a);
    Run(0.3);
    sender.Client->SendPrivateMessage(gone.Id, "102:Ann:match-1");
    Run(0.3);
    EXPECT_TRUE(sender.Record->Privates.empty()) << "nothing was delivered, so nothing is echoed";
    EXPECT_EQ(sender.Record->Undelivered, std::vector<std::string>{gone.Id + ":" + ChatServer::OFFLINE_REASON});
    // Nothing is held for later either.
    auto& late = Clients().Connect(gone);
    Run(0.5);
    EXPECT_TRUE(late.Record->Privates.empty());
}

TEST_F(ChatServiceTest, TheServerNotTheClientSaysWhoSentAMessage) {
    auto victim = Player("victim"), attacker = Player("attacker"), target = Player("target");
    auto& addressee = Clients().Connect(target);
    Run(0.3);
    auto raw = Raw();
    // All three go out before the hub runs, so the server meets the later two on the same
    // connection, after the Hello has settled whose it is.
    SendRaw(*raw, ChatMessage::Kind::Hello, {attacker.Id, attacker.Session, "eu", "1"});
    // The server's own delivery layout, claiming the victim as sender, and a request with extra fields.
    SendRaw(*raw, ChatMessage::Kind::Private, {victim.Id, target.Id, "201:Victim"});
    SendRaw(*raw, ChatMessage::Kind::SendPrivate, {target.Id, "200:Mallory", victim.Id});
    Run(0.5);
    // One message, not two: the delivery layout is not accepted from a client, and the third text
    // of the request changes nothing about the sender, which comes from the Hello.
    ASSERT_EQ(addressee.Record->Privates.size(), 1u);
    EXPECT_EQ(addressee.Record->Privates[0].Sender, attacker.Id);
    EXPECT_EQ(addressee.Record->Privates[0].Text, "200:Mallory");
}

TEST_F(ChatServiceTest, AConnectionWithoutAValidSessionForItsIdIsRefused) {
    auto victim = Player("victim"), attacker = Player("attacker"), signedOut = Player("signed-out");
    ASSERT_TRUE(backend_.Service().SignOut(signedOut.Session).Ok());
    auto& watcher = Clients().Connect(Player("watcher"));
    Run(0.3);
    // The watcher is subscribed before the attempts, so even a brief online would be recorded.
    watcher.Client->AddPresenceSubscriptions({victim.Id});
    Run(0.3);
    struct Case {
        const char* Name;
        std::string UserId, Session;
    };
    const Case cases[] = {
        {"no session", victim.Id, ""},
        {"made-up session", victim.Id, "not-a-session"},
        {"another player's session", victim.Id, attacker.Session},
        {"a signed-out session", signedOut.Id, signedOut.Session},
        {"a made-up user id", "ghost", attacker.Session},
    };
    for (const auto& c : cases) {
        auto& m = Clients().Add({c.UserId, c.Session});
        // Connect succeeds, as the session is judged by the server; its refusal arrives as a
        // disconnection, without OnConnected before it.
        ASSERT_TRUE(m.Client->Connect({c.UserId, c.Session}));
        Run(0.4);
        EXPECT_EQ(m.Record->Connected, 0) << c.Name;
        EXPECT_EQ(m.Record->Disconnects, std::vector<std::string>{ChatServer::SESSION_REASON}) << c.Name;
        EXPECT_FALSE(m.Client->CanChat()) << c.Name;
    }
    EXPECT_EQ(watcher.Record->PresencesOf(victim.Id), std::vector<int>{0}) << "the victim never appeared online";
}

TEST_F(ChatServiceTest, AnExpiredSessionIsRefused) {
    auto player = Player("a");
    // The session was issued before the clock moves, so it is now 48 hours old and past its
    // lifetime.
    backend_.PassHours(24 * 2);
    auto& m = Clients().Connect(player);
    Run(0.4);
    EXPECT_EQ(m.Record->Connected, 0);
    EXPECT_EQ(m.Record->Disconnects, std::vector<std::string>{ChatServer::SESSION_REASON});
}

TEST_F(ChatServiceTest, ASecondConnectionWithTheSameIdReplacesTheFirst) {
    auto a = Player("a"), b = Player("b");
    auto& watcher = Clients().Connect(b);
    auto& first = Clients().Connect(a);
    Run(0.3);
    watcher.Client->AddPresenceSubscriptions({a.Id});
    Run(0.3);
    // The same id and the same session, so the check passes and the server has two connections for
    // one user.
    auto& second = Clients().Connect(a);
    Run(0.4);
    EXPECT_EQ(first.Record->Disconnects, std::vector<std::string>{ChatServer::REPLACED_REASON});
    EXPECT_FALSE(first.Client->CanChat());
    EXPECT_TRUE(second.Client->CanChat());
    watcher.Client->SendPrivateMessage(a.Id, "101:Bob:lobby");
    Run(0.3);
    EXPECT_TRUE(first.Record->Privates.empty());
    EXPECT_EQ(second.Record->Privates.size(), 1u);
    // Online throughout: the hand-over publishes no offline in between, only the new connection's online.
    EXPECT_EQ(watcher.Record->PresencesOf(a.Id), (std::vector<int>{2, 2}));
    second.Client->Disconnect();
    Run(0.3);
    // Exactly one offline, from the connection in use; the replaced one adds none.
    EXPECT_EQ(watcher.Record->PresencesOf(a.Id), (std::vector<int>{2, 2, 0}));
}

TEST_F(ChatServiceTest, AFloodOfMessagesIsBoundedAndTheSenderToldToWait) {
    auto a = Player("a"), b = Player("b");
    auto& flooder = Clients().Connect(a);
    auto& addressee = Clients().Connect(b);
    Run(0.3);
    for (int i = 0; i < 1000; ++i) flooder.Client->SendPrivateMessage(b.Id, "200:Flood");
    Run(1.0);
    const ChatLimits limits;
    // The burst plus what refills in 1.5 seconds, half a second more than the Run above, cut to a
    // whole number. With a burst of 10 and 5 a second, for instance, that is 10 + 7.5, so 17.
    size_t allowed = static_cast<size_t>(limits.SendBurst + limits.SendsPerSecond * 1.5);
    EXPECT_GE(addressee.Record->Privates.size(), static_cast<size_t>(limits.SendBurst));
    EXPECT_LE(addressee.Record->Privates.size(), allowed);
    EXPECT_GE(flooder.Record->Debug.size(), 1u);
    EXPECT_LE(flooder.Record->Debug.size(), 3u) << "the refusals are not a flood of their own";
    // After a quiet spell the sender is served again.
    size_t before = addressee.Record->Privates.size();
    Run(2.0);
    flooder.Client->SendPrivateMessage(b.Id, "201:Calm");
    Run(0.3);
    ASSERT_EQ(addressee.Record->Privates.size(), before + 1);
    EXPECT_EQ(addressee.Record->Privates.back().Text, "201:Calm");
}

TEST_F(ChatServiceTest, OversizedAndUnknownRequestsAreRefused) {
    auto a = Player("a"), b = Player("b");
    auto& sender = Clients().Connect(a);
    auto& other = Clients().Connect(b);
    Run(0.3);
    other.Client->AddPresenceSubscriptions({a.Id});
    Run(0.3);
    sender.Client->SendPrivateMessage(b.Id, std::string(ChatLimits{}.MaxTextBytes + 1, 'x'));
    // 4 is not a presence the service accepts: Online is 2, Away 3 and Playing 6.
    sender.Client->SetPresence(4);
    std::vector<std::string> many;
    // Counting up to and including the limit makes a list one name too long.
    for (size_t i = 0; i <= ChatLimits{}.MaxSubscriptions; ++i) many.push_back("user-" + std::to_string(i));
    sender.Client->AddPresenceSubscriptions(many);
    Run(0.5);
    EXPECT_TRUE(other.Record->Privates.empty());
    EXPECT_EQ(other.Record->PresencesOf(a.Id), std::vector<int>{2}) << "an unknown presence is not published";
    // One line for each refused request: the long text, the presence 4 and the subscription past
    // the limit.
    EXPECT_EQ(sender.Record->Debug.size(), 3u);
    // Every subscription up to the limit was served: each reported its user offline.
    EXPECT_EQ(sender.Record->Presences.size(), ChatLimits{}.MaxSubscriptions);
}

TEST_F(ChatServiceTest, MalformedMessagesAreDroppedWithARateLimitedLog) {
    LogCapture log;
    auto a = Player("a"), b = Player("b");
    auto& addressee = Clients().Connect(b);
    auto raw = Raw();
    SendRaw(*raw, ChatMessage::Kind::Hello, {a.Id, a.Session, "eu", "1"});
    Run(0.3);
    // Three bad messages in each of 200 rounds make the 600 counted below, with a single log line
    // for them all.
    for (int i = 0; i < 200; ++i) {
        raw->Send({0x05, 0xff}, true);                                       // truncated
        raw->Send(std::vector<uint8_t>(ChatMessage::MAX_WIRE_BYTES + 1, 0x05), true);  // oversized
        // A whole header with a zero number and no texts, so only the kind can be at fault.
        raw->Send({0x42, 0, 0, 0, 0, 0}, true);                             // unknown kind
    }
    SendRaw(*raw, ChatMessage::Kind::SendPrivate, {b.Id, "200:Still-here"});
    Run(0.5);
    EXPECT_EQ(log.Find("ChatServer - dropped").size(), 1u);
    ASSERT_EQ(addressee.Record->Privates.size(), 1u) << "the connection survives its bad messages";
    hub_->WithServer([](ChatServer& server) { EXPECT_GE(server.GetStats().Dropped, 600u); });
}

TEST_F(ChatServiceTest, AListenerThatThrowsIsLoggedAndTheClientCarriesOn) {
    LogCapture log;
    auto a = Player("a"), b = Player("b");
    auto& sender = Clients().Connect(a);
    auto& addressee = Clients().Connect(b);
    // Set before the first Run, so OnConnected throws too and the client must still count as
    // connected.
    addressee.Record->OnEveryCallback = [] { throw std::runtime_error("broken menu"); };
    Run(0.3);
    for (int i = 0; i < 3; ++i) sender.Client->SendPrivateMessage(b.Id, "200:Ann");
    Run(0.3);
    EXPECT_TRUE(addressee.Client->CanChat());
    // The record stores a message before the hook throws, so all three are here.
    EXPECT_EQ(addressee.Record->Privates.size(), 3u);
    EXPECT_TRUE(log.Contains("ChatClient::OnPrivateMessage - the listener failed: broken menu"));
}

TEST_F(ChatServiceTest, AListenerMayDisconnectItsClientFromInsideACallback) {
    auto a = Player("a"), b = Player("b");
    auto& sender = Clients().Connect(a);
    auto& addressee = Clients().Connect(b);
    // clients_ owns the client through the whole test, so the plain pointer in the hook stays
    // valid.
    auto* client = addressee.Client.get();
    Run(0.3);
    // Set after the connection is up, or OnConnected would disconnect at once.
    addressee.Record->OnEveryCallback = [client] { client->Disconnect(); };
    for (int i = 0; i < 3; ++i) sender.Client->SendPrivateMessage(b.Id, "200:Ann");
    Run(0.3);
    EXPECT_FALSE(client->CanChat());
    EXPECT_EQ(addressee.Record->Privates.size(), 1u) << "what came after the disconnection is dropped";
    // OnDisconnected runs the hook as well, so Disconnect is called again from within its own
    // report, and must not be reported twice.
    EXPECT_EQ(addressee.Record->Disconnects, std::vector<std::string>{""});
}

class ChatQueueLimitTest : public ChatServiceTest {
protected:
    static ChatLimits Small() {
        ChatLimits limits;
        // Small enough for the 80 short messages of the test to overflow, while the send limits
        // are too high to be met first.
        limits.MaxQueuedBytes = 1500;
        limits.SendBurst = 1000;
        limits.SendsPerSecond = 1000;
        return limits;
    }
    // Small is static because it runs before the base class is constructed.
    ChatQueueLimitTest() : ChatServiceTest(Small()) {}
};

TEST_F(ChatQueueLimitTest, AUserWhoStopsReadingGetsNoMoreThanTheLimitAndIsCutOffFromPresence) {
    auto a = Player("a"), b = Player("b");
    auto& sender = Clients().Connect(a);
    auto& stalled = Clients().Connect(b);
    Run(0.3);
    stalled.Client->AddPresenceSubscriptions({a.Id});
    Run(0.3);
    stalled.Paused = true;
    // Two a frame, so that the sender keeps up with its own echoes.
    for (int i = 0; i < 40; ++i) {
        sender.Client->SendPrivateMessage(b.Id, "200:Ann");
        sender.Client->SendPrivateMessage(b.Id, "200:Ann");
        Run(0.01);
    }
    Run(0.5);
    ASSERT_FALSE(sender.Record->Undelivered.empty());
    // A private message that does not fit is reported to its sender, with the addressee and the
    // reason.
    EXPECT_EQ(sender.Record->Undelivered.back(), b.Id + ":" + ChatServer::QUEUE_FULL_REASON);
    // A presence update that does not fit is not reported to the one who set it; it ends the slow
    // reader's connection instead.
    for (int i = 0; i < 40; ++i) {
        sender.Client->SetPresence(i % 2 ? ChatPresence::Away : ChatPresence::Online);
        Run(0.01);
    }
    Run(0.5);
    stalled.Paused = false;
    Run(0.5);
    EXPECT_LT(stalled.Record->Privates.size(), 80u);
    EXPECT_EQ(stalled.Record->Disconnects, std::vector<std::string>{ChatServer::QUEUE_FULL_REASON});
    EXPECT_TRUE(sender.Client->CanChat()) << "the sender is not punished for a slow reader";
}

}  // namespace
