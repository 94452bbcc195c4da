/*
 * Runs chat clients against an EnetChatHost over real UDP on the loopback interface. The host
 * works by itself once started, while the clients move only when a test steps them through
 * RunUntil, so what reaches them stays unread until then. The tests cover what friends see of each
 * other, a peer that vanishes without a word, and a connection whose id and session do not match.
 */
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ChatFixture.h"
#include "platform/chat/ChatMessage.h"
#include "platform/chat/EnetChatHost.h"
#include "platform/rooms/EnetRoomConnection.h"

namespace {

// The chat service on a loopback UDP port, checking sessions against a backend of its own.
class ChatEnetTest : public ::testing::Test {
protected:
    // Start comes before Port is read, as the clients connect to the port the host reports. The
    // short silence timeout lets a vanished peer be noticed inside the ten seconds of RunUntil.
    ChatEnetTest() {
        EnetChatHost::Options options;
        options.BindAddress = "127.0.0.1";
        options.Liveness.SilenceTimeout = 1;
        options.Server.CheckSession = backend_.Check();
        host_ = std::make_unique<EnetChatHost>(options);
        host_->Start();
        clients_ = std::make_unique<ChatClients>(EnetRoomConnection::Connector("127.0.0.1", host_->Port()), [](double seconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        });
    }

    // Steps the clients until `done` holds or ten seconds have passed.
    bool RunUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // A single frame of 5 ms; time is real here, so advancing it means sleeping.
            clients_->Run(0.005, 0.005);
        }
        return true;
    }

    // Declared first and so destroyed last, because the host's session check uses it.
    ChatBackend backend_;
    std::unique_ptr<EnetChatHost> host_;
    std::unique_ptr<ChatClients> clients_;
};

TEST_F(ChatEnetTest, FriendsSeePresenceAndMessagesOverUdpAndAKilledClientGoesOffline) {
    auto a = backend_.SignIn("a"), b = backend_.SignIn("b"), killed = backend_.SignIn("killed");
    auto& first = clients_->Connect(a);
    auto& second = clients_->Connect(b);
    ASSERT_TRUE(RunUntil([&] { return first.Client->CanChat() && second.Client->CanChat(); }));
    for (auto* m : {&first, &second}) m->Client->AddPresenceSubscriptions({a.Id, b.Id, killed.Id});
    // Each subscription is answered with the user's present value, so three users give three
    // reports, the absent one as offline.
    ASSERT_TRUE(RunUntil([&] { return first.Record->Presences.size() == 3 && second.Record->Presences.size() == 3; }));
    second.Client->SetPresence(ChatPresence::Away);
    second.Client->SetPresence(ChatPresence::Playing);
    second.Client->SendPrivateMessage(a.Id, "102:Bob:match-3");
    ASSERT_TRUE(RunUntil([&] { return first.Record->PresencesOf(b.Id).size() == 3 && !first.Record->Privates.empty(); }));
    // 2 is the answer to the subscription, 3 is Away and 6 is Playing.
    EXPECT_EQ(first.Record->PresencesOf(b.Id), (std::vector<int>{2, 3, 6}));
    EXPECT_EQ(first.Record->Privates[0].Sender, b.Id);
    ASSERT_TRUE(RunUntil([&] { return !second.Record->Privates.empty(); })) << "the echo";

    // A client that dies sends nothing: its ENet host goes away without a disconnection.
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    ASSERT_NE(host, nullptr);
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    address.port = host_->Port();
    ENetPeer* peer = enet_host_connect(host, &address, 2, 0);
    ENetEvent event;
    ASSERT_GT(enet_host_service(host, &event, 2000), 0);
    ASSERT_EQ(event.type, ENET_EVENT_TYPE_CONNECT);
    ChatMessage hello;
    hello.Type = ChatMessage::Kind::Hello;
    // The region is the one Add uses by default, since presence is kept apart by region.
    hello.Texts = {killed.Id, killed.Session, "eu", "1"};
    auto bytes = hello.Encode();
    enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    // enet_peer_send only queues the packet; the flush sends it.
    enet_host_flush(host);
    ASSERT_TRUE(RunUntil([&] {
        if (enet_host_service(host, &event, 0) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        return first.Record->PresencesOf(killed.Id).size() == 2;
    }));
    enet_host_destroy(host);
    // No farewell was sent, so the last offline can come only from the host noticing the silence.
    ASSERT_TRUE(RunUntil([&] { return first.Record->PresencesOf(killed.Id).size() == 3; }));
    for (auto* m : {&first, &second}) EXPECT_EQ(m->Record->PresencesOf(killed.Id), (std::vector<int>{0, 2, 0}));
}

TEST_F(ChatEnetTest, AConnectionClaimingAnotherPlayersIdIsRefusedWithTheReason) {
    auto victim = backend_.SignIn("victim"), attacker = backend_.SignIn("attacker");
    auto& m = clients_->Add(victim);
    // Connect only starts the attempt, so it succeeds here; the refusal comes later as a
    // disconnection.
    ASSERT_TRUE(m.Client->Connect({victim.Id, attacker.Session}));
    ASSERT_TRUE(RunUntil([&] { return !m.Record->Disconnects.empty(); }));
    EXPECT_EQ(m.Record->Connected, 0);
    EXPECT_EQ(m.Record->Disconnects, std::vector<std::string>{ChatServer::SESSION_REASON});
}

}  // namespace
