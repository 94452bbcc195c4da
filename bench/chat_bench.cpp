// What the chat service costs: private messages per second through the
// server core alone, through the in-process hub and over ENet on loopback
// (beside bare ENet forwarding the same bytes the same way), and one
// presence change fanned out to 100 subscribers.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/chat/ChatClient.h"
#include "platform/chat/ChatServer.h"
#include "platform/chat/EnetChatHost.h"
#include "platform/chat/InProcessChatHub.h"
#include "platform/engine/Log.h"
#include "platform/rooms/EnetRoomConnection.h"

namespace {
// The same command text travels through one layer more each time: the server core with a counting
// transport, two real clients on the in-process hub, then the same two over ENet. CountedCore
// feeds the server encoded requests directly, while Pair drives its clients with a step function
// suited to the transport. The bare ENet run comes last because it divides the rate that the
// chat's ENet run left in enetChatRate by its own.
const std::string COMMAND = "102:PlayerNickname:match-room-0042";

// Limits lifted so that the benchmark measures the work, not the rate limit.
ChatServer::Options Unbounded() {
    ChatServer::Options options;
    options.Limits.SendsPerSecond = 1e12;
    options.Limits.SendBurst = 1e12;
    options.Limits.MaxQueuedBytes = size_t{1} << 40;
    // Accepts any session, so the fixed text "session" that the sign-ins here use will pass.
    options.CheckSession = [](const std::string&, const std::string&) { return true; };
    return options;
}

// The number stays 0 for the requests that carry only texts; SetPresence passes its value there
// and no texts.
std::vector<uint8_t> Encode(ChatMessage::Kind kind, std::vector<std::string> texts, int number = 0) {
    ChatMessage message;
    message.Type = kind;
    message.Number = number;
    message.Texts = std::move(texts);
    return message.Encode();
}

// The core with a transport that only counts what it is handed.
struct CountedCore {
    uint64_t Delivered = 0;
    // The callback captures this, so the struct must stay where it was built. The other callbacks
    // ignore disconnects, report an empty queue for each peer and hold the clock at 0.
    ChatServer Server{Unbounded(), ChatServer::Transport{[this](ChatServer::PeerId, const std::vector<uint8_t>&) { ++Delivered; },
                                                         [](ChatServer::PeerId) {}, [](ChatServer::PeerId) { return size_t{0}; },
                                                         [] { return 0.0; }}};
    // The server has to know the peer before its Hello arrives. The caller picks the peer ids and
    // must keep them distinct.
    void SignIn(ChatServer::PeerId peer, const std::string& user) {
        Server.PeerConnected(peer);
        Server.PeerMessage(peer, Encode(ChatMessage::Kind::Hello, {user, "session", "eu", "1"}));
    }
};

void BM_PrivateMessageThroughTheCore(benchmark::State& state) {
    CountedCore core;
    core.SignIn(1, "sender");
    core.SignIn(2, "addressee");
    // Encoded once outside the loop, so the time is that of the server's handling and not of
    // building the request.
    auto request = Encode(ChatMessage::Kind::SendPrivate, {"addressee", COMMAND});
    for (auto _ : state) core.Server.PeerMessage(1, request);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrivateMessageThroughTheCore);

void BM_PresenceFanOutToSubscribers(benchmark::State& state) {
    auto subscribers = static_cast<ChatServer::PeerId>(state.range(0));
    CountedCore core;
    core.SignIn(1, "subject");
    // Peer 1 is the subject, so the watchers start at 2; with 100 subscribers they are peers 2 to
    // 101.
    for (ChatServer::PeerId peer = 2; peer < subscribers + 2; ++peer) {
        core.SignIn(peer, "watcher-" + std::to_string(peer));
        core.Server.PeerMessage(peer, Encode(ChatMessage::Kind::Subscribe, {"subject"}));
    }
    // Read after the setup, to keep what the sign-ins and subscriptions delivered out of the
    // count.
    uint64_t before = core.Delivered;
    int presence = 3;
    for (auto _ : state) {
        core.Server.PeerMessage(1, Encode(ChatMessage::Kind::SetPresence, {}, presence));
        // Alternates between 3 and 6 so that each request differs from the one before and is a
        // real change.
        presence = presence == 3 ? 6 : 3;
    }
    state.counters["deliveries_per_change"] = static_cast<double>(core.Delivered - before) / static_cast<double>(state.iterations());
    // One item is one subscriber reached, not one change: 10 changes with 100 subscribers are
    // 1,000 items.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(subscribers));
}
BENCHMARK(BM_PresenceFanOutToSubscribers)->Arg(100);

// Two signed-in clients on a transport; messages go from the first to the second and echo back.
struct Pair {
    std::shared_ptr<ChatListener> Quiet = std::make_shared<ChatListener>();
    struct Counter : ChatListener {
        uint64_t Received = 0;
        void OnPrivateMessage(const std::string&, const std::string&, const std::string&) override { ++Received; }
    };
    // Counts the echoes of the sender's own messages; AddresseeSide counts the deliveries.
    std::shared_ptr<Counter> SenderSide = std::make_shared<Counter>();
    std::shared_ptr<Counter> AddresseeSide = std::make_shared<Counter>();
    std::unique_ptr<ChatClient> Sender, Addressee;

    // Returns only when both clients can chat, so connecting stays out of any batch.
    Pair(const RoomConnector& connector, const std::function<void()>& step) {
        Sender = std::make_unique<ChatClient>(connector, SenderSide);
        Addressee = std::make_unique<ChatClient>(connector, AddresseeSide);
        Sender->Connect({"sender", "session"});
        Addressee->Connect({"addressee", "session"});
        while (!Sender->CanChat() || !Addressee->CanChat()) Pump(step);
    }
    // The transport moves first, then each client takes in what has arrived, which is where the
    // counters go up.
    void Pump(const std::function<void()>& step) {
        step();
        Sender->Service();
        Addressee->Service();
    }
    // Sends a batch and waits for every delivery and echo.
    void Batch(int count, const std::function<void()>& step) {
        // The counters are never reset, so the target builds on the total so far: after two
        // batches of 100 the third waits for 300. One target serves both sides because each
        // message counts once on each.
        uint64_t target = AddresseeSide->Received + static_cast<uint64_t>(count);
        for (int i = 0; i < count; ++i) Sender->SendPrivateMessage("addressee", COMMAND);
        while (AddresseeSide->Received < target || SenderSide->Received < target) Pump(step);
    }
};

constexpr int BATCH = 100;

void BM_PrivateMessageInProcess(benchmark::State& state) {
    InProcessChatHub::Options options;
    options.Server = Unbounded();
    InProcessChatHub hub(options);
    auto step = [&] { hub.Advance(0.001); };
    Pair pair(hub.Connector(), step);
    for (auto _ : state) pair.Batch(BATCH, step);
    state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_PrivateMessageInProcess);

// Messages per second of the latest chat run over ENet; 0 until one has run, and then no ratio is
// reported.
double enetChatRate = 0;

void BM_PrivateMessageOverEnet(benchmark::State& state) {
    EnetChatHost::Options options;
    options.BindAddress = "127.0.0.1";
    options.Server = Unbounded();
    EnetChatHost host(options);
    host.Start();
    // The host runs by itself once started, so a step has nothing to advance and just gives up the
    // processor.
    auto step = [] { std::this_thread::yield(); };
    Pair pair(EnetRoomConnection::Connector("127.0.0.1", host.Port()), step);
    // Started after the pair has connected. 50 iterations of 100 messages in 0.5 s give a rate of
    // 10,000.
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) pair.Batch(BATCH, step);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    enetChatRate = static_cast<double>(state.iterations() * BATCH) / seconds;
    state.SetItemsProcessed(state.iterations() * BATCH);
}
// Much of the work happens outside this thread, whose CPU time would miss it.
BENCHMARK(BM_PrivateMessageOverEnet)->UseRealTime();

// Bare ENet on the same path: a host thread forwards each packet to the other peer and back to its sender.
void BM_BareEnetForwarding(benchmark::State& state) {
    EnsureEnetInitialized();
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    // Port 0 lets the system choose a free port; the real one is read back from the socket below.
    address.port = 0;
    ENetHost* server = enet_host_create(&address, 4, 1, 0, 0);
    ENetAddress bound;
    enet_socket_get_address(server->socket, &bound);
    std::atomic<bool> running{true};
    std::thread thread([&] {
        // Belongs to the host thread alone. An ENet host is not made for use by several threads at
        // once, so this thread is the only one to service it until the join.
        std::vector<ENetPeer*> peers;
        ENetEvent event;
        while (running.load()) {
            // Waits up to 2 ms for a first event; the inner loop then drains the rest without
            // waiting.
            int result = enet_host_service(server, &event, 2);
            while (result > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) peers.push_back(event.peer);
                if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    // Each peer gets a packet of its own, the sender included, which matches the
                    // delivery and the echo of a chat message. ENet takes over the packets it
                    // sends, but the received one is destroyed here.
                    for (ENetPeer* peer : peers)
                        enet_peer_send(peer, 0, enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
                    enet_packet_destroy(event.packet);
                }
                result = enet_host_service(server, &event, 0);
            }
            // Sends the forwarded packets now instead of at the next service call.
            enet_host_flush(server);
        }
    });
    auto sender = std::make_unique<EnetRoomConnection>("127.0.0.1", bound.port);
    auto addressee = std::make_unique<EnetRoomConnection>("127.0.0.1", bound.port);
    std::vector<std::vector<uint8_t>> received;
    // A batch sent before both are connected could miss one of them, and the wait for its packets
    // would not end.
    while (sender->GetState() != RoomConnection::State::Open || addressee->GetState() != RoomConnection::State::Open) {
        sender->Poll(received);
        addressee->Poll(received);
    }
    auto bytes = Encode(ChatMessage::Kind::SendPrivate, {"addressee", COMMAND});
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < BATCH; ++i) sender->Send(bytes, true);
        size_t got[2] = {0, 0};
        while (got[0] < BATCH || got[1] < BATCH) {
            // Emptied before each poll so that its size is the number of packets from that poll
            // alone.
            received.clear();
            sender->Poll(received);
            got[0] += received.size();
            received.clear();
            addressee->Poll(received);
            got[1] += received.size();
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double bareRate = static_cast<double>(state.iterations() * BATCH) / seconds;
    state.SetItemsProcessed(state.iterations() * BATCH);
    // A value of 0.5 means that chat reaches half the message rate of bare forwarding.
    if (enetChatRate > 0) state.counters["chat_over_bare"] = enetChatRate / bareRate;
    // The connections close while the host thread is still running. The thread must then be joined
    // before the host it uses is destroyed.
    sender.reset();
    addressee.reset();
    running.store(false);
    thread.join();
    enet_host_destroy(server);
}
BENCHMARK(BM_BareEnetForwarding)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    Log::SetPrintLevel(Log::Level::Error);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
