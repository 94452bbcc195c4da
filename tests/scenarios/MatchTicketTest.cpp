/*
 * Follows a match ticket from the room service to the backend. SignIn obtains a player id and sets
 * it as the room client's user id before connecting, joining a room yields a ticket for that id,
 * and Reward presents it under a session. Parts and Join take a ticket apart and rebuild it, so
 * the tests can read its claims or alter one. The tests also cover when there is no ticket at all,
 * and that a new room or another room service means a new match id.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/backend/BackendService.h"
#include "platform/rooms/RoomClient.h"
#include "support/ClientCluster.h"

// The room service hands each player of a room a signed ticket for the
// room's match, and the backend pays a match reward only against it.
namespace {
using json = nlohmann::json;

// Splits at each dot and keeps empty fields: "a..b" gives "a", "" and "b", and an empty text gives
// one empty part. In a ticket the tests use part 1 as the match id, 2 as the player id, 3 as the
// character limit and 6 as the signature.
std::vector<std::string> Parts(const std::string& ticket) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t dot = ticket.find('.', start);
        parts.push_back(ticket.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

// Undoes Parts as long as the first part is not empty, since no dot is written while the text is
// still empty.
std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : ".") + part;
    return text;
}

// Turns success and failure into one string, so a case table can hold either outcome in the same
// column.
std::string ErrorOf(const BackendResult<json>& result) { return result.Ok() ? "ok" : BackendErrorName(result.Error().Code); }

struct Signed {
    std::string Session, PlayerId;
};

// Signs client i in to the cluster's backend and gives its room client the player id as user id.
Signed SignIn(ClientCluster& cluster, int i) {
    // The function returns a value, so a fatal ASSERT cannot be used here; a failed sign-in is
    // recorded and gives back empty strings.
    auto result = cluster.Backend()->SignInWithDevice(DeviceSignIn{"zonefall", cluster.DeviceId(i), "test-model", true, {}});
    EXPECT_TRUE(result.Ok());
    if (!result.Ok()) return {};
    Signed s{result.Value().Session, result.Value().PlayerId};
    cluster.With(i, [&] { RoomClient::SetUserId(s.PlayerId); });
    return s;
}

std::string TicketOf(ClientCluster& cluster, int i) {
    std::string ticket;
    cluster.With(i, [&] { ticket = RoomClient::MatchTicket(); });
    return ticket;
}

// The same claim goes with each reward call, so session and ticket alone decide between the
// outcomes.
const json WIN = {{"place", 1}, {"kills", 1}, {"damage", 100}};

BackendResult<json> Reward(ClientCluster& cluster, const std::string& session, const std::string& ticket) {
    json args = WIN;
    args["matchTicket"] = ticket;
    return cluster.Backend()->CallFunction(session, "GrantMatchReward", args);
}
}  // namespace

TEST(MatchTicket, EachPlayerOfARoomGetsItsOwnTicketThatTheBackendPaysOnce) {
    ClientCluster::Options options;
    options.Latency = 0.02;
    options.SharedBackend = true;
    ClientCluster cluster(4, options);
    std::vector<Signed> players;
    // Index in players equals client index; client 3 has no entry, so the loops over players stop
    // at 2.
    for (int i = 0; i < 3; ++i) players.push_back(SignIn(cluster, i));
    // Client 3 plays without a user id.
    cluster.With(3, [] { RoomClient::SetUserId(""); });
    ASSERT_TRUE(cluster.ConnectAll());
    RoomOptions room;
    room.MaxPlayers = 4;
    ASSERT_TRUE(cluster.JoinAll("arena", room));

    std::string matchId;
    for (int i = 0; i < 3; ++i) {
        auto parts = Parts(TicketOf(cluster, i));
        ASSERT_EQ(parts.size(), 7u) << "client " << i;
        EXPECT_EQ(parts[2], players[i].PlayerId) << "client " << i;
        EXPECT_EQ(parts[3], "4") << "the room's max players";
        if (i == 0) matchId = parts[1];
        EXPECT_EQ(parts[1], matchId) << "every player of the room has the same match";
    }
    EXPECT_EQ(TicketOf(cluster, 3), "") << "a player without a user id gets no ticket";

    // A ticket names its player and match: another player's, or one with its claims changed, pays nothing.
    std::string mine = TicketOf(cluster, 0);
    std::string theirs = TicketOf(cluster, 1);
    // Each altered copy differs from the valid ticket in a single part and still has seven of
    // them, so a refusal comes from the changed part and not from a broken shape.
    auto otherPlayer = Parts(mine);
    otherPlayer[2] = players[1].PlayerId;
    auto otherMatch = Parts(mine);
    otherMatch[1] += "0";
    auto moreCharacters = Parts(mine);
    moreCharacters[3] = "100";
    auto badSignature = Parts(mine);
    // Picks a letter that is sure to differ: 'a' becomes 'b', anything else becomes 'a'.
    badSignature[6][0] = badSignature[6][0] == 'a' ? 'b' : 'a';
    struct Case {
        const char* Name;
        int Player;
        std::string Ticket;
        std::string Error;
    };
    // The order matters. The refused attempts come before "my own ticket", which shows that they
    // do not use it up, and player 1 is still paid for the ticket that player 0 tried first. Each
    // repeat must follow its successful first use.
    const Case cases[] = {
        {"another player's ticket", 0, theirs, "function-refused"},
        {"my ticket for another player", 0, Join(otherPlayer), "function-refused"},
        {"my ticket for another match", 0, Join(otherMatch), "function-refused"},
        {"my ticket for a larger match", 0, Join(moreCharacters), "function-refused"},
        {"a forged signature", 0, Join(badSignature), "function-refused"},
        {"my own ticket", 0, mine, "ok"},
        {"my own ticket again", 0, mine, "function-refused"},
        {"their own ticket", 1, theirs, "ok"},
        {"the third player's", 2, TicketOf(cluster, 2), "ok"},
        {"the third player's again", 2, TicketOf(cluster, 2), "function-refused"},
    };
    for (const auto& c : cases) {
        auto result = Reward(cluster, players[c.Player].Session, c.Ticket);
        EXPECT_EQ(ErrorOf(result), c.Error) << c.Name;
        if (result.Ok()) {
            EXPECT_GT(result.Value()["reward"].get<int>(), 0) << c.Name;
        }
    }

    // Leaving the room ends the ticket; the next room is another match.
    cluster.With(0, [] { RoomClient::LeaveRoom(); });
    // Leaving takes a few steps, and the next room is created only once the client is back at the
    // master.
    ASSERT_TRUE(cluster.RunUntil([&] {
        bool out = false;
        cluster.With(0, [&] { out = RoomClient::State() == RoomClient::ClientState::ConnectedToMaster; });
        return out;
    }));
    EXPECT_EQ(TicketOf(cluster, 0), "");
    cluster.With(0, [] { RoomClient::CreateRoom("arena-2", RoomOptions{}); });
    ASSERT_TRUE(cluster.RunUntil([&] { return TicketOf(cluster, 0) != ""; }));
    auto next = Parts(TicketOf(cluster, 0));
    EXPECT_NE(next[1], matchId);
    EXPECT_EQ(next[3], std::to_string(1000)) << "a room without a limit is signed for the most characters a ticket allows";
    // The same player is paid a second time because this ticket belongs to a different match.
    EXPECT_EQ(ErrorOf(Reward(cluster, players[0].Session, TicketOf(cluster, 0))), "ok");
}

TEST(MatchTicket, MatchIdsDifferBetweenRoomServicesAndNoneAreSignedWithoutAKey) {
    // Two services stand for one before and after a restart: their first rooms have the same serial.
    std::vector<std::string> matchIds;
    // Each pass builds a new cluster with a room service of its own, and the first one is gone
    // before the second starts.
    for (int run = 0; run < 2; ++run) {
        ClientCluster::Options options;
        options.SharedBackend = true;
        ClientCluster cluster(1, options);
        SignIn(cluster, 0);
        ASSERT_TRUE(cluster.ConnectAll());
        ASSERT_TRUE(cluster.JoinAll("arena"));
        auto parts = Parts(TicketOf(cluster, 0));
        ASSERT_EQ(parts.size(), 7u);
        matchIds.push_back(parts[1]);
    }
    EXPECT_NE(matchIds[0], matchIds[1]);

    ClientCluster unsigned_(1);
    // The user id is set, so the empty ticket below cannot be explained by a missing id; what
    // differs from the other clusters is that SharedBackend is not turned on.
    unsigned_.With(0, [] { RoomClient::SetUserId("player-1"); });
    ASSERT_TRUE(unsigned_.ConnectAll());
    ASSERT_TRUE(unsigned_.JoinAll("arena"));
    EXPECT_EQ(TicketOf(unsigned_, 0), "");
}
