/*
 * Makes callbacks throw on purpose and checks that the harm stays with the one that threw. SetUp
 * joins three clients to one room and has client 0 create a probe, whose copies record the calls
 * and events they receive. Each test provokes a failure on all three clients, then sends something
 * harmless, and compares who logged the failure and what still arrived. Log lines name senders by
 * actor number, here one more than the client index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendCodec.h"
#include "platform/backend/BackendTransport.h"
#include "platform/engine/Log.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "support/ClientCluster.h"
#include "support/RoomProbe.h"

// A remote-call handler, a room-event listener or a backend answer that
// throws loses only itself: every client, the thrower's own included, logs
// it with what failed and from whom, and goes on receiving what comes later.
namespace {
constexpr int CLIENTS = 3;

// Three clients in one room, each with a copy of a probe that client 0 made.
class FaultyHandler : public ::testing::Test {
protected:
    void SetUp() override {
        RoomProbe::RegisterContent();
        ASSERT_TRUE(cluster.ConnectAll());
        ASSERT_TRUE(cluster.JoinAll("arena"));
        cluster.With(0, [&] { probe = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity())->Get<NetworkView>()->ViewId(); });
        // Note and the tests dereference FindView(probe) as any client, so set-up ends only once
        // each one has its copy.
        ASSERT_TRUE(cluster.RunUntil([&] { return cluster.All([&] { return RoomClient::FindView(probe) != nullptr; }); }));
    }

    void Note(int from, const std::string& text) {
        cluster.With(from, [&] { RoomClient::FindView(probe)->Call(RoomProbe::NOTE_CALL, ToAll, text); });
    }
    // The probe's journal belongs to the current client, so it is copied inside With and handed
    // out by value.
    std::vector<std::string> Journal(int i) {
        std::vector<std::string> journal;
        cluster.With(i, [&] { journal = *RoomProbe::Journal; });
        return journal;
    }
    bool Journaled(int i, const std::string& entry) {
        auto journal = Journal(i);
        return std::find(journal.begin(), journal.end(), entry) != journal.end();
    }
    // The clients that wrote a line containing `text`, by client id.
    static std::vector<int> WhoLogged(const LogCapture& log, const std::string& text) {
        // Duplicates are kept, so a client that logged the same failure twice makes the comparison
        // with Everyone fail.
        std::vector<int> ids;
        for (auto& line : log.Find(text)) ids.push_back(line.ClientId);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Compared with the sorted list from WhoLogged, so the ids have to rise with the client index.
    std::vector<int> Everyone() {
        std::vector<int> ids;
        for (int i = 0; i < CLIENTS; ++i) ids.push_back(cluster.Context(i).Id());
        return ids;
    }

    ClientCluster cluster{CLIENTS};
    int probe = 0;
};

// Answers every request with a refusal, as a backend that is down would.
class RefusingBackend : public BackendTransport {
public:
    // Calls `done` before Send returns. The callback given to BackendClient still runs later, when
    // the client's callback queue is drained, and that is where its exception is caught and
    // logged.
    void Send(BackendRequest request, Done done) override {
        done(BackendCodec::Failure(BackendError{BackendErrorCode::Busy, request.Path + " is unavailable", ""}));
    }
};
}  // namespace

TEST_F(FaultyHandler, ARemoteCallHandlerThatThrowsIsLoggedOnEveryClientWhichAllGoOn) {
    LogCapture log;
    Note(1, "throw:out of ammo");
    cluster.Run(0.3);
    Note(2, "after");
    cluster.With(1, [&] { RoomClient::FindView(probe)->Call(RoomProbe::SEQ_CALL, ToOthers, 5); });
    cluster.Run(0.3);

    std::string id = std::to_string(probe);
    EXPECT_EQ(WhoLogged(log, "NetworkView::RunCall - \"Note\" on view " + id + " from actor 2 failed: out of ammo"), Everyone());
    for (int i = 0; i < CLIENTS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Journaled(i, id + ":Note:throw:out of ammo")) << "the handler ran before it threw";
        EXPECT_TRUE(Journaled(i, id + ":Note:after"));
        // Client 1 sent this call ToOthers, so its own journal must not contain it.
        EXPECT_EQ(Journaled(i, id + ":Seq:5"), i != 1);
    }
}

TEST_F(FaultyHandler, AnEventListenerThatThrowsIsLoggedWithTheEventAndSenderAndTheOthersStillHearIt) {
    std::vector<Subscription> faulty;
    for (int i = 0; i < CLIENTS; ++i)
        cluster.With(i, [&] {
            faulty.push_back(RoomClient::EventReceived->Subscribe([](uint8_t code, const WireValue&, int) {
                // Event 10 passes through this same listener without a throw, so one failure per
                // client is expected in the log.
                if (code == 9) throw std::runtime_error("no such effect");
            }));
        });
    LogCapture log;
    cluster.With(2, [] { RoomClient::SendEvent(9, WireValue(std::string("smoke")), ToAll); });
    cluster.Run(0.3);
    cluster.With(1, [] { RoomClient::SendEvent(10, WireValue(int32_t{4}), ToAll); });
    cluster.Run(0.3);

    EXPECT_EQ(WhoLogged(log, "RoomClient::EventReceived - event 9 from actor 3 - a listener failed: no such effect"), Everyone());
    for (int i = 0; i < CLIENTS; ++i)
        cluster.With(i, [&] {
            SCOPED_TRACE(i);
            auto& events = RoomClient::FindView(probe)->Get<RoomProbe>()->Events;
            ASSERT_EQ(events.size(), 2u) << "the probe's own listener heard both events";
            EXPECT_EQ(events[0].Code, 9);
            EXPECT_EQ(events[1].Code, 10);
            // Actor 2 is client 1, the sender of event 10.
            EXPECT_EQ(events[1].Sender, 2);
        });
}

TEST_F(FaultyHandler, ABackendAnswerThatThrowsIsLoggedWithItsOperationAndLaterAnswersAndCallsArrive) {
    std::vector<int> later(CLIENTS, 0);
    LogCapture log;
    for (int i = 0; i < CLIENTS; ++i)
        cluster.With(i, [&, i] {
            BackendClient& backend = BackendClient::Current();
            backend.UseTransport(std::make_shared<RefusingBackend>());
            backend.GetTitleData({"Prices"}, {}, [](const BackendError&) { throw std::runtime_error("cannot show the prices"); });
            // `i` is captured by value because the callback runs during cluster.Run, after this
            // loop has ended; `later` is captured by reference and outlives it.
            backend.GetPlayerData({"Skins"}, {}, [&later, i](const BackendError&) { ++later[static_cast<size_t>(i)]; });
        });
    cluster.Run(0.2);
    // A room call made after the failed answer checks that the throw did not stop the room traffic
    // either.
    Note(0, "still here");
    cluster.Run(0.3);

    EXPECT_EQ(WhoLogged(log, "CallbackQueue::Drain - the answer to GET /v1/title-data failed: cannot show the prices"),
              Everyone());
    for (int i = 0; i < CLIENTS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(later[static_cast<size_t>(i)], 1) << "the answer queued after the failing one still ran";
        EXPECT_TRUE(Journaled(i, std::to_string(probe) + ":Note:still here"));
    }
}
