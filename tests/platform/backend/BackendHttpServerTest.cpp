/*
 * Runs the real HTTP server on a loopback port and checks it from outside, down to how it treats
 * slow, oversized and badly framed requests. Ordinary calls go through an HTTP library, while raw
 * sockets are used where a test needs control over the bytes, the timing or the source address.
 * The fixture keeps one database file for the length of a test, so a test can restart the server
 * with other options and go on with its accounts and sessions. Several tests hold a write lock on
 * that file from a second connection to make the store busy.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendHttpServer.h"
#include "platform/backend/BackendService.h"
#include "platform/backend/SqliteDatabase.h"
#include "platform/engine/Log.h"
#include "support/TestClient.h"

namespace {

using json = nlohmann::json;

// A TCP connection from a chosen loopback address, as a hostile client would hold one.
class RawConnection {
public:
    RawConnection(int port, const char* from = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        // A read that gets nothing for ten seconds fails, so a silent server ends in a failed
        // check and not in a hanging test.
        timeval timeout{10, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        connected_ = bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                     connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~RawConnection() { close(fd_); }
    bool Connected() const { return connected_; }
    // Loops because send may take only part of the bytes. False means that the connection no
    // longer accepts data, which some tests expect.
    bool Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
            // SIGPIPE and end the whole test process.
            ssize_t sent = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }
    // Everything the server sends until it closes the connection or a whole answer has arrived.
    std::string Answer() {
        std::string got;
        char buffer[4096];
        while (true) {
            // The blank line ends the headers. Until it has arrived, a Content-Length may be cut
            // in the middle and must not be read.
            size_t head = got.find("\r\n\r\n");
            if (head != std::string::npos) {
                size_t length = got.find("Content-Length: ");
                // "Content-Length: " is 16 characters long, and stoul stops at the line end. With
                // the blank line at 100 and a length of 50, the answer is whole at 100 + 4 + 50 =
                // 154 bytes. Without the header the body counts as empty.
                size_t want = length == std::string::npos ? 0 : std::stoul(got.substr(length + 16));
                if (got.size() >= head + 4 + want) return got;
            }
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            // On a close or a timeout the caller gets what has arrived so far, which may be an
            // empty string.
            if (n <= 0) return got;
            got.append(buffer, static_cast<size_t>(n));
        }
    }
    int Status() {
        std::string answer = Answer();
        // The code starts after the nine characters of "HTTP/1.1 ". Anything too short to hold a
        // status line gives 0, which matches no expected status.
        return answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
    }
    // True once the server has closed the connection.
    bool Closed() {
        char byte;
        // A byte still waiting makes this false, so an expected answer has to be read in full
        // before asking.
        return recv(fd_, &byte, 1, 0) <= 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// The length is taken from the finished body, so the text can be joined directly to another
// request on the same connection.
std::string SignInRequest(const std::string& device) {
    std::string body = json{{"titleId", "zonefall"}, {"deviceId", device}, {"createAccount", true}}.dump();
    return "POST /v1/sign-in/device HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

class BackendHttpServerTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so each starts with an empty database
    // and a running server.
    BackendHttpServerTest() { Serve(5000); }

    // Starts the server, or replaces the running one with other settings. The busy timeout and the
    // account limit go to the service, the options to the HTTP layer. The database path and the
    // remaining service options stay the same, so a session issued before the call is still
    // accepted after it.
    void Serve(int busyTimeoutMs, BackendHttpServer::Options options = {}, int accountsPerAddress = 20) {
        // The old server goes first, so it no longer takes requests while the service is being
        // replaced.
        server_.reset();
        service_ = std::make_shared<BackendService>(
            BackendService::Options{folder_.Path() / "b.db", nullptr, "s", {}, busyTimeoutMs, {}, {}, accountsPerAddress});
        server_ = std::make_unique<BackendHttpServer>(service_, options);
        // Port 0 lets the system choose a free port. It can differ after each start, so tests read
        // port_ after calling Serve.
        port_ = server_->Start(0);
    }

    // A raw request: the method, the target, the body (none when empty) and the Authorization header (none when empty).
    httplib::Result Send(const std::string& method, const std::string& target, const std::string& body = "",
                         const std::string& authorization = "") {
        httplib::Client client("127.0.0.1", port_);
        // Targets go out exactly as written. Encoding them again would turn the %20 and %FF in the
        // tests into other paths.
        client.set_url_encode(false);
        httplib::Headers headers;
        if (!authorization.empty()) headers.emplace("Authorization", authorization);
        // GET and DELETE drop the body, and a method not named here is sent as POST. The result is
        // empty when no answer came, so tests check it before reading the status.
        if (method == "GET") return client.Get(target, headers);
        if (method == "DELETE") return client.Delete(target, headers);
        if (method == "PUT") return client.Put(target, headers, body, "application/json");
        if (method == "PATCH") return client.Patch(target, headers, body, "application/json");
        return client.Post(target, headers, body, "application/json");
    }

    // Signs in and returns the session. createAccount is left out, and a device not seen before
    // still gets an account.
    std::string SignIn(const std::string& device) {
        auto answer = Send("POST", "/v1/sign-in/device", json{{"titleId", "zonefall"}, {"deviceId", device}}.dump());
        EXPECT_TRUE(answer && answer->status == 200);
        return answer ? json::parse(answer->body).value("session", "") : "";
    }

    // Members are destroyed in reverse order, so the folder outlives the server and the service
    // that keep their database in it.
    TempFolder folder_{"zonefall-http"};
    std::shared_ptr<BackendService> service_;
    std::unique_ptr<BackendHttpServer> server_;
    int port_ = 0;
};

TEST_F(BackendHttpServerTest, SuccessAnswersCarryTheirDataWithoutAnEnvelope) {
    EXPECT_GT(port_, 0);
    EXPECT_TRUE(server_->Running());
    auto signIn = Send("POST", "/v1/sign-in/device",
                       R"({"titleId":"zonefall","deviceId":"dev","createAccount":true,"include":["account","balances"]})");
    ASSERT_TRUE(signIn);
    EXPECT_EQ(signIn->status, 200);
    EXPECT_EQ(signIn->get_header_value("Content-Type"), "application/json");
    json answer = json::parse(signIn->body);
    // The data sits at the top level of the body, so none of the usual wrapper fields may appear
    // there.
    for (const char* envelope : {"code", "status", "data"}) EXPECT_FALSE(answer.contains(envelope)) << envelope;
    EXPECT_TRUE(answer["newAccount"].get<bool>());
    EXPECT_EQ(answer["profile"]["balances"]["BC"], 1000);
    EXPECT_EQ(answer["profile"]["account"]["playerId"], answer["playerId"]);
    std::string bearer = "Bearer " + answer["session"].get<std::string>();

    auto inventory = Send("GET", "/v1/inventory", "", bearer);
    ASSERT_TRUE(inventory);
    EXPECT_EQ(inventory->status, 200);
    // Both sides are parsed before comparing, so the order of fields and the spacing do not
    // matter.
    EXPECT_EQ(json::parse(inventory->body), json::parse(R"({"items":[],"balances":{"BC":1000,"PC":0}})"));
    auto renamed = Send("PUT", "/v1/profile/display-name", R"({"displayName":"Night Owl"})", bearer);
    EXPECT_EQ(json::parse(renamed->body), json::parse(R"({"displayName":"Night Owl"})"));
    // The name was set as "Night Owl" and is searched in lower case with an escaped space: the
    // search ignores case, and the query is unescaped.
    auto found = Send("GET", "/v1/accounts?displayName=night%20owl", "", bearer);
    EXPECT_EQ(json::parse(found->body)["displayName"], "Night Owl");
    // The scheme is written in lower case here on purpose, as HTTP treats its name without regard
    // to case.
    auto board = Send("GET", "/v1/leaderboards/DayLeaderBoard?start=0&count=10", "", "bearer " + answer["session"].get<std::string>());
    EXPECT_EQ(board->status, 200);
    EXPECT_EQ(json::parse(board->body), json::parse(R"({"entries":[]})"));
    auto signOut = Send("POST", "/v1/sign-out", "", bearer);
    EXPECT_EQ(signOut->status, 204);
    EXPECT_TRUE(signOut->body.empty());
    EXPECT_EQ(Send("GET", "/v1/inventory", "", bearer)->status, 401);  // the session ended
}

TEST_F(BackendHttpServerTest, RefusalsCarryTheirStatusAndASmallErrorBody) {
    // Capturing starts before the first sign-in, so that the lines written while the session is
    // issued are searched as well.
    LogCapture log;
    std::string session = SignIn("dev");
    std::string bearer = "Bearer " + session;
    // A second account takes the name, so that the rename to "taken" below collides although it
    // differs in case.
    ASSERT_EQ(Send("PUT", "/v1/profile/display-name", R"({"displayName":"Taken"})", "Bearer " + SignIn("other"))->status, 200);

    struct Case {
        std::string Method, Target, Body, Authorization;
        int Status;
        std::string Error;
    };
    // The order matters for the purchases. The first spends all 1000 BC, the second finds the item
    // already owned, and only the third, for another item, fails for lack of money. The second
    // also shows that ownership is checked before the balance, which is 0 by then. An amount of 0
    // is well formed, so it is refused by its own rule and not as malformed.
    const Case cases[] = {
        {"GET", "/v1/inventory", "", "", 401, "not-signed-in"},
        {"GET", "/v1/inventory", "", session, 401, "not-signed-in"},             // the scheme is missing
        {"GET", "/v1/inventory", "", "Basic " + session, 401, "not-signed-in"},
        {"GET", "/v1/inventory", "", "Bearer " + std::string(300, 'x'), 401, "not-signed-in"},
        {"GET", "/v1/inventory", "", "Bearer 0123abcd", 401, "not-signed-in"},   // not a session of this service
        {"POST", "/v1/balances/BC/subtract", "{not json", bearer, 400, "malformed-request"},
        {"POST", "/v1/balances/BC/subtract", "[]", bearer, 400, "malformed-request"},
        {"POST", "/v1/balances/BC/subtract", R"({"amount":"5"})", bearer, 400, "malformed-request"},
        {"POST", "/v1/balances/BC/subtract", R"({"amount":0})", bearer, 400, "amount-not-allowed"},
        {"GET", "/v1/leaderboards/DayLeaderBoard?count=1000", "", bearer, 400, "malformed-request"},
        {"GET", "/v1/nothing-here", "", bearer, 404, "no-such-route"},
        {"GET", "/v1/leaderboards/MonthLeaderBoard", "", bearer, 404, "no-such-leaderboard"},
        {"POST", "/v1/functions/GiveMeEverything", "{}", bearer, 404, "no-such-function"},
        {"POST", "/v1/functions/%FF%FEbroken", "{}", bearer, 404, "no-such-function"},  // not UTF-8, echoed in the details
        {"POST", "/Client/GetUserInventory", "{}", bearer, 404, "no-such-route"},
        {"DELETE", "/v1/inventory", "", bearer, 405, "method-not-allowed"},
        {"PUT", "/v1/profile/display-name", R"({"displayName":"taken"})", bearer, 409, "name-taken"},
        {"POST", "/v1/store/purchases", R"({"itemId":"Skin-00","price":1000,"currency":"BC"})", bearer, 200, ""},
        {"POST", "/v1/store/purchases", R"({"itemId":"Skin-00","price":1000,"currency":"BC"})", bearer, 409, "already-owned"},
        {"POST", "/v1/store/purchases", R"({"itemId":"Skin-04","price":1000,"currency":"BC"})", bearer, 409, "not-enough-currency"},
        {"POST", "/v1/balances/BC/subtract", std::string(BackendHttpServer::MAX_BODY_BYTES + 1, ' '), bearer, 413, "too-large"},
    };
    for (const auto& c : cases) {
        auto result = Send(c.Method, c.Target, c.Body, c.Authorization);
        ASSERT_TRUE(result) << c.Target;
        std::string what = c.Method + " " + c.Target + " " + c.Body.substr(0, 40);
        EXPECT_EQ(result->status, c.Status) << what;
        // The one successful purchase has no error body to check.
        if (c.Error.empty()) continue;
        json error = json::parse(result->body, nullptr, false);
        EXPECT_EQ(error.value("error", ""), c.Error) << what << " " << result->body.substr(0, 200);
        EXPECT_TRUE(error.contains("message") && error.contains("details")) << what;
        // Together with the check above, this allows error, message and details and nothing else.
        EXPECT_LE(error.size(), 3u) << what;
        if (c.Status == 401) {
            // HTTP requires a 401 to name the scheme the client should use.
            EXPECT_EQ(result->get_header_value("WWW-Authenticate"), "Bearer") << what;
        }
    }
    // Only the successful purchase took money: 1000 - 1000 = 0.
    EXPECT_EQ(json::parse(Send("GET", "/v1/inventory", "", bearer)->body)["balances"]["BC"], 0);
    // A session is as good as a password while it lasts, so it must not show up in any log line,
    // not even for requests that were refused.
    for (const auto& line : log.Lines()) EXPECT_EQ(line.Text.find(session), std::string::npos) << line.Text;
}

TEST_F(BackendHttpServerTest, ABusyStoreAnswers503) {
    std::string bearer = "Bearer " + SignIn("dev");
    Serve(1);  // gives up waiting for the lock at once, so only its own retries carry it
    auto other = std::make_shared<SqliteDatabase>(folder_.Path() / "b.db", SqliteDatabase::Options{});
    // BEGIN IMMEDIATE takes SQLite's write lock at once, before anything is written, so the
    // request below cannot start a write.
    other->Exec("BEGIN IMMEDIATE");
    std::thread release([other] {
        // The lock is held longer than the server's retries are expected to last. A shorter hold
        // would let the payment go through with 200.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        other->Exec("COMMIT");
    });
    auto answer = Send("POST", "/v1/balances/BC/subtract", R"({"amount":5})", bearer);
    // Joined before the first ASSERT, because a failed one leaves the function, and destroying a
    // thread that can still be joined ends the process.
    release.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(json::parse(answer->body).value("error", ""), "busy");
}

TEST_F(BackendHttpServerTest, RequestsSentTogetherOnOneConnectionAreAnsweredInTurn) {
    RawConnection connection(port_);
    // All three requests go out in one piece, before any answer is read. The last asks the server
    // to close the connection, which ends the reading loop below.
    ASSERT_TRUE(connection.Send(SignInRequest("first") + SignInRequest("second") +
                                "GET /v1/inventory HTTP/1.1\r\nConnection: close\r\n\r\n"));
    std::string all;
    while (true) {
        // One read can bring several answers or only part of one, so the pieces are joined first
        // and then split at their status lines.
        std::string more = connection.Answer();
        if (more.empty()) break;
        all += more;
    }
    std::vector<int> statuses;
    for (size_t at = all.find("HTTP/1.1 "); at != std::string::npos; at = all.find("HTTP/1.1 ", at + 1))
        statuses.push_back(std::atoi(all.c_str() + at + 9));
    // The order of the statuses proves the order of the answers: two sign-ins, then an inventory
    // request without a session.
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 401})) << all.substr(0, 300);
}

TEST_F(BackendHttpServerTest, ParallelLootBoxesOverHttpPayOnceForEachDraw) {
    std::string session = SignIn("dev");
    std::string playerId = json::parse(Send("GET", "/v1/profile?include=account", "", "Bearer " + session)->body)["account"]["playerId"];
    // The account already has 1000 BC, so the grant brings it to 100000, and at 5000 a box that
    // pays for twenty.
    ASSERT_TRUE(service_->GrantCurrency(playerId, "BC", 99000).Ok());  // 100000: twenty boxes
    const std::string open = "POST /v1/functions/LootBoxGiveCharacterSkin HTTP/1.1\r\nAuthorization: Bearer " + session +
                             "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    std::mutex mutex;
    std::vector<json> draws;
    int refused = 0;
    std::vector<std::thread> clients;
    // Thirty clients start at about the same time, fifteen from each of two addresses, so no
    // single address holds them all.
    for (int i = 0; i < 30; ++i)
        clients.emplace_back([&, i] {
            RawConnection connection(port_, i % 2 ? "127.0.0.2" : "127.0.0.3");
            ASSERT_TRUE(connection.Send(open));
            std::string answer = connection.Answer();
            // Guards both draws and refused, which the client threads share.
            std::lock_guard lock(mutex);
            if (answer.substr(0, 12) == "HTTP/1.1 200") draws.push_back(json::parse(answer.substr(answer.find("\r\n\r\n") + 4)));
            else if (answer.substr(0, 12) == "HTTP/1.1 409") ++refused;
        });
    for (auto& client : clients) client.join();
    // Each client must end with 200 or 409. Any other status, or no answer at all, makes the sum
    // too small.
    EXPECT_EQ(static_cast<int>(draws.size()) + refused, 30);
    // The number can go above twenty, because a box may give money that pays for another one.
    EXPECT_GE(draws.size(), 20u);
    // Every answered box was paid once and gave exactly what it said.
    int64_t money = 100000 - 5000 * static_cast<int64_t>(draws.size()), gems = 0;
    size_t items = 0;
    for (const auto& draw : draws) {
        // The expected balances are rebuilt from the answers. With 21 boxes answered, money starts
        // at 100000 - 105000 = -5000, and the money drawn has to bring it back to the stored
        // balance.
        if (draw["type"] == "Money") money += draw["count"].get<int>();
        else if (draw["type"] == "Gems") gems += draw["count"].get<int>();
        else ++items;
    }
    auto inventory = json::parse(Send("GET", "/v1/inventory", "", "Bearer " + session)->body);
    EXPECT_EQ(inventory["balances"]["BC"], money);
    EXPECT_EQ(inventory["balances"]["PC"], gems);
    // A draw that is neither money nor gems must appear in the inventory exactly once. A lost or
    // doubled item shows up as a different count.
    EXPECT_EQ(inventory["items"].size(), items);
}

TEST_F(BackendHttpServerTest, AChunkedBodyPastTheLimitIsRefusedWithoutReadingTheRest) {
    RawConnection connection(port_);
    // A chunked request does not state its size in advance, so the server can only find out by
    // counting while it reads.
    ASSERT_TRUE(connection.Send("POST /v1/sign-in/device HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // Up to 100 MB in 64 KB chunks; the server answers once the limit is passed and stops reading soon after.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    size_t sent = 0;
    while (sent < 100u * 1024 * 1024 && connection.Send(chunk)) sent += chunk.size();
    // Falling short of 100 MB means that a Send failed, so the server stopped taking data before
    // the client was done.
    EXPECT_LT(sent, 100u * 1024 * 1024);
    std::string answer = connection.Answer();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer.substr(0, 200);
    EXPECT_NE(answer.find("\"too-large\""), std::string::npos);
}

TEST_F(BackendHttpServerTest, ConflictingOrMalformedLengthsAreRefusedWith400) {
    const std::string post = "POST /v1/sign-in/device HTTP/1.1\r\n";
    // The cases are two different lengths, a length together with chunked encoding, a hex length,
    // a negative length, and a chunk size that is not hex. In each, the end of the body cannot be
    // told.
    for (const std::string& head : {post + "Content-Length: 5\r\nContent-Length: 50\r\n\r\n",
                                    post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
                                    post + "Content-Length: 0x10\r\n\r\n", post + "Content-Length: -1\r\n\r\n",
                                    post + "Transfer-Encoding: chunked\r\n\r\nnot-hex\r\n"}) {
        RawConnection connection(port_);
        ASSERT_TRUE(connection.Send(head));
        std::string answer = connection.Answer();
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << head;
        EXPECT_NE(answer.find("\"malformed-request\""), std::string::npos) << head;
        // The connection has to end as well: with the end of the body unknown, bytes that follow
        // could be taken for a new request.
        EXPECT_TRUE(connection.Closed()) << head;
    }
}

TEST_F(BackendHttpServerTest, ParachuteZeroBelongsToEveryPlayerAndCannotBeBought) {
    std::string bearer = "Bearer " + SignIn("buyer");
    std::string playerId = json::parse(Send("GET", "/v1/profile?include=account", "", bearer)->body)["account"]["playerId"];
    // New accounts have no PC, so the grant is the whole balance for the purchases below.
    ASSERT_TRUE(service_->GrantCurrency(playerId, "PC", 1000).Ok());
    // Only the item changes between the calls. The price and currency are those of a catalogue
    // entry at 160 PC, so a refusal depends on the item alone.
    auto buy = [&](const char* item) {
        return Send("POST", "/v1/store/purchases", json{{"itemId", item}, {"catalogue", "Skins"}, {"price", 160}, {"currency", "PC"}}.dump(),
                    bearer);
    };
    auto owned = buy("Parachute-00");
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->status, 409);
    EXPECT_EQ(json::parse(owned->body).value("error", ""), "already-owned");
    EXPECT_EQ(buy("Parachute-01")->status, 200);
    json inventory = json::parse(Send("GET", "/v1/inventory", "", bearer)->body);
    // 1000 - 160 = 840. A charge for the refused purchase would leave 680.
    EXPECT_EQ(inventory["balances"]["PC"], 840);  // only the second purchase was paid
    // Parachute-00 counts as owned but is not listed among the items, so the bought one stands
    // alone.
    ASSERT_EQ(inventory["items"].size(), 1u);
    EXPECT_EQ(inventory["items"][0]["itemId"], "Parachute-01");
}

TEST_F(BackendHttpServerTest, AReferrerAtTheBalanceLimitStillLetsTheNewPlayerBeRewarded) {
    constexpr int LIMIT = std::numeric_limits<int>::max();
    std::string referrer = "Bearer " + SignIn("referrer");
    // A referral names the player by display name, so the referrer needs one first.
    ASSERT_EQ(Send("PUT", "/v1/profile/display-name", R"({"displayName":"Recruiter"})", referrer)->status, 200);
    std::string referrerId = json::parse(Send("GET", "/v1/profile?include=account", "", referrer)->body)["account"]["playerId"];
    // With the 1000 BC from sign-in, the balance is 2147483647 - 5 = 2147483642. A reward above 5
    // would overflow a 32-bit integer if it were simply added.
    ASSERT_TRUE(service_->GrantCurrency(referrerId, "BC", LIMIT - 1000 - 5).Ok());  // 5 below the limit

    std::string newcomer = "Bearer " + SignIn("newcomer");
    auto referral = Send("POST", "/v1/functions/EnterReferalCode", R"({"referalPlayerName":"Recruiter"})", newcomer);
    ASSERT_TRUE(referral);
    EXPECT_EQ(referral->status, 200) << referral->body;
    EXPECT_EQ(json::parse(referral->body).value("Code", ""), "CODE1");
    EXPECT_EQ(json::parse(Send("GET", "/v1/inventory", "", newcomer)->body)["balances"]["BC"], 1000 + 2000);
    // The referrer's reward is cut to what still fits, and the newcomer gets the full 2000 all the
    // same. An error on one side must not undo the other.
    EXPECT_EQ(json::parse(Send("GET", "/v1/inventory", "", referrer)->body)["balances"]["BC"], LIMIT);
    // The referral is used up, so it pays nobody twice.
    EXPECT_EQ(json::parse(Send("POST", "/v1/functions/EnterReferalCode", R"({"referalPlayerName":"Recruiter"})", newcomer)->body)
                  .value("Code", ""),
              "CODE4");
}

TEST_F(BackendHttpServerTest, IntegersPastTheirFieldsRangeAreRefusedInsteadOfWrapping) {
    std::string bearer = "Bearer " + SignIn("counter");
    // Cast to 32 bits, 4294967296 would turn into 0 and 18446744073709551615 into -1, both of
    // which look like ordinary numbers. The last three values fit no 64-bit integer, and the JSON
    // library reads them as floating point, so the range check has to cover that form too.
    const std::string huge[] = {"4294967296", "9223372036854775808", "18446744073709551615", "18446744073709551616",
                                "340282366920938463463374607431768211456", "-9223372036854775809"};
    for (const auto& number : huge) {
        // The same numbers go through three kinds of fields: a payment, a function argument, and a
        // value nested in a list.
        for (const auto& [target, body] : {std::pair<std::string, std::string>{"/v1/balances/BC/subtract", R"({"amount":)" + number + "}"},
                                           {"/v1/functions/ExchangeCurrency", R"({"packNumber":)" + number + "}"},
                                           {"/v1/statistics", R"({"statistics":[{"name":"DayLeaderBoard","value":)" + number + "}]}"}}) {
            auto answer = Send("POST", target, body, bearer);
            ASSERT_TRUE(answer) << body;
            EXPECT_EQ(answer->status, 400) << body;
            EXPECT_EQ(json::parse(answer->body).value("error", ""), "malformed-request") << body << " " << answer->body;
        }
    }
    // The message has to name the range as the reason, not just a wrong type.
    EXPECT_NE(Send("POST", "/v1/balances/BC/subtract", R"({"amount":18446744073709551615})", bearer)->body.find("out of range"),
              std::string::npos);
    // A wrapped amount that was accepted would have changed the balance of 1000.
    EXPECT_EQ(json::parse(Send("GET", "/v1/inventory", "", bearer)->body)["balances"]["BC"], 1000);
}

TEST_F(BackendHttpServerTest, ABodyMustBeDeclaredAsJson) {
    const std::string body = json{{"titleId", "zonefall"}, {"deviceId", "typed"}}.dump();
    struct Case {
        std::string ContentTypeLine;
        int Status;
    };
    // The type is compared without regard to case, and parameters such as charset are ignored. The
    // jsonp case shows that matching only the beginning of the type is not enough.
    const Case cases[] = {
        {"Content-Type: application/json\r\n", 200},
        {"Content-Type: Application/JSON; charset=utf-8\r\n", 200},
        {"", 415},
        {"Content-Type: text/plain\r\n", 415},
        {"Content-Type: application/x-www-form-urlencoded\r\n", 415},
        {"Content-Type: application/jsonp\r\n", 415},
    };
    for (const auto& c : cases) {
        // A new connection for each case, so a refusal cannot affect the next one. All cases use
        // the same device, so the second accepted one signs in to the account the first created.
        RawConnection connection(port_);
        ASSERT_TRUE(connection.Send("POST /v1/sign-in/device HTTP/1.1\r\n" + c.ContentTypeLine +
                                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
        std::string answer = connection.Answer();
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + std::to_string(c.Status)) << c.ContentTypeLine << answer.substr(0, 300);
        if (c.Status == 415) {
            EXPECT_NE(answer.find("\"not-json\""), std::string::npos) << answer;
            EXPECT_NE(answer.find("application/json"), std::string::npos) << answer;  // the message says what to send
        }
    }
    // A call without a body needs no type.
    RawConnection bare(port_);
    ASSERT_TRUE(bare.Send("GET /v1/inventory HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(bare.Status(), 401);
}

TEST_F(BackendHttpServerTest, SlowAndIdleConnectionsDoNotDelayOtherClients) {
    BackendHttpServer::Options options;
    // The deadline is set far beyond the length of the test, so the slow clients stay connected
    // throughout and are not simply cut off.
    options.RequestDeadlineMs = 60000;
    // A hundred idle connections come from one address, so the limit has to be higher than that.
    options.MaxConnectionsPerAddress = 200;
    Serve(5000, options);
    // Twenty clients sending a header line every 50 ms, and a hundred that send nothing.
    std::vector<std::unique_ptr<RawConnection>> slow, idle;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port_, "127.0.0.2"));
        ASSERT_TRUE(slow.back()->Send("POST /v1/sign-in/device HTTP/1.1\r\n"));
    }
    for (int i = 0; i < 100; ++i) idle.push_back(std::make_unique<RawConnection>(port_, "127.0.0.3"));
    // Written here and read by the sending thread, hence atomic.
    std::atomic<bool> done{false};
    std::thread dribble([&] {
        for (int line = 0; !done; ++line) {
            for (auto& c : slow) c->Send("X-Line-" + std::to_string(line) + ": slow\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Gives the server time to take in all the connections before anything is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double slowest = 0;
    for (int i = 0; i < 10; ++i) {
        auto start = std::chrono::steady_clock::now();
        RawConnection normal(port_);
        ASSERT_TRUE(normal.Send(SignInRequest("normal-" + std::to_string(i))));
        EXPECT_EQ(normal.Status(), 200);
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    done = true;
    dribble.join();
    // The time is printed and not checked. What the test demands is the 200 above: an answer that
    // takes longer than the ten-second read timeout would read as status 0.
    std::printf("a request beside 20 slow and 100 idle connections: slowest answer of 10 in %.1f ms\n", slowest);
}

TEST_F(BackendHttpServerTest, ARequestThatDoesNotArriveInTimeIsAnswered408AndIdleConnectionsAreClosed) {
    BackendHttpServer::Options options;
    // Long enough for about ten lines at one every 30 ms, so the client is clearly still sending
    // when the deadline passes.
    options.RequestDeadlineMs = 300;
    Serve(5000, options);
    RawConnection slow(port_), idle(port_);
    ASSERT_TRUE(slow.Send("POST /v1/sign-in/device HTTP/1.1\r\n"));
    std::atomic<bool> done{false};
    // Each line comes well within any per-read timeout; only the deadline of the whole request ends it.
    std::thread dribble([&] {
        while (!done && slow.Send("X: y\r\n")) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    });
    // Reads while the other thread goes on writing, which a socket allows. The answer has to come
    // although the request never ends.
    std::string answer = slow.Answer();
    done = true;
    dribble.join();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 408") << answer;
    EXPECT_NE(answer.find("\"too-slow\""), std::string::npos);
    // A connection that sent nothing is closed without an answer. A 408 here would leave a byte to
    // read and make Closed return false.
    EXPECT_TRUE(idle.Closed());
    // The server must still serve others after it has cut these two off.
    RawConnection normal(port_);
    ASSERT_TRUE(normal.Send(SignInRequest("normal")));
    EXPECT_EQ(normal.Status(), 200);
}

TEST_F(BackendHttpServerTest, OneAddressHoldsAtMostItsShareOfConnections) {
    BackendHttpServer::Options options;
    options.MaxConnectionsPerAddress = 3;
    Serve(5000, options);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<RawConnection>(port_, "127.0.0.2"));
    // Connecting succeeds before the server has counted the connection, so it gets a moment to
    // count all three.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RawConnection extra(port_, "127.0.0.2");
    // The extra connection has sent nothing, so the refusal depends on the connection itself and
    // not on a request.
    std::string refused = extra.Answer();
    EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 503") << refused;
    EXPECT_NE(refused.find("\"busy\""), std::string::npos);
    // Another address has its own share and is not affected by the full one.
    RawConnection other(port_, "127.0.0.1");
    ASSERT_TRUE(other.Send(SignInRequest("other")));
    EXPECT_EQ(other.Status(), 200);
    // Destroying the object closes the socket. Two connections remain, so the next one is the
    // third and fits the limit again once the server has noticed the close.
    held.pop_back();  // a closed connection frees its place
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RawConnection again(port_, "127.0.0.2");
    ASSERT_TRUE(again.Send(SignInRequest("again")));
    EXPECT_EQ(again.Status(), 200);
}

TEST_F(BackendHttpServerTest, AFullQueueAnswers503AtOnce) {
    std::string session = SignIn("dev");
    BackendHttpServer::Options options;
    options.Workers = 1;
    options.QueueLength = 1;
    Serve(5000, options);
    // The one worker waits on a locked store, one request waits in the queue, and the next finds it full.
    auto other = std::make_shared<SqliteDatabase>(folder_.Path() / "b.db", SqliteDatabase::Options{});
    // The worker cannot write while this lock is held, so the first payment occupies it until the
    // COMMIT below.
    other->Exec("BEGIN IMMEDIATE");
    // The length of 12 is that of {"amount":1} and has to change with the body.
    std::string pay = "POST /v1/balances/BC/subtract HTTP/1.1\r\nAuthorization: Bearer " + session +
                      "\r\nContent-Type: application/json\r\nContent-Length: 12\r\n\r\n{\"amount\":1}";
    RawConnection running(port_), waiting(port_), refused(port_);
    ASSERT_TRUE(running.Send(pay));
    // The pauses set the order: the first payment has to reach the worker before the second is
    // sent, or the second would find the only queue place still taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(waiting.Send(pay));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(refused.Send(pay));
    // Read while the lock is still held, so the refusal cannot have waited for the worker.
    std::string answer = refused.Answer();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 503") << answer;
    // The lock is released well within the 5000 ms busy timeout, so both accepted payments can
    // still finish.
    other->Exec("COMMIT");
    EXPECT_EQ(running.Status(), 200);
    EXPECT_EQ(waiting.Status(), 200);
    // Two payments of 1 leave 1000 - 2 = 998. The refused one was not charged.
    EXPECT_EQ(json::parse(Send("GET", "/v1/inventory", "", "Bearer " + session)->body)["balances"]["BC"], 998);
}

TEST_F(BackendHttpServerTest, AccountCreationIsLimitedPerClientAddress) {
    // The limit of 3 matches the loop below, which uses up the whole share of one address.
    Serve(5000, {}, 3);
    for (int i = 0; i < 3; ++i) {
        RawConnection connection(port_, "127.0.0.2");
        ASSERT_TRUE(connection.Send(SignInRequest("device-" + std::to_string(i))));
        EXPECT_EQ(connection.Status(), 200) << i;
    }
    RawConnection fourth(port_, "127.0.0.2");
    ASSERT_TRUE(fourth.Send(SignInRequest("device-3")));
    std::string answer = fourth.Answer();
    // The refusal is a 409 from the account rules, while too many connections would give 503.
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 409") << answer;
    EXPECT_NE(answer.find("\"limit-reached\""), std::string::npos);
    RawConnection known(port_, "127.0.0.2");  // signing in to an existing account is not creation
    ASSERT_TRUE(known.Send(SignInRequest("device-0")));
    EXPECT_EQ(known.Status(), 200);
    // The device refused above is accepted from another address, so the limit belongs to the
    // address and the refusal left no mark on the device.
    RawConnection elsewhere(port_, "127.0.0.3");
    ASSERT_TRUE(elsewhere.Send(SignInRequest("device-3")));
    EXPECT_EQ(elsewhere.Status(), 200);
}

TEST_F(BackendHttpServerTest, AStoppedServerTurnsCallsIntoUnreachableErrors) {
    TestClient client;
    // The port is handed over while the server still runs. Stopping it afterwards leaves the
    // client with an address where nothing listens.
    BackendClient::Current().UseHttp("127.0.0.1", port_);
    server_->Stop();
    EXPECT_FALSE(server_->Running());
    std::optional<BackendError> error;
    BackendClient::Current().SignInWithDevice(DeviceSignIn{"zonefall", "dev", "", true, {}}, {},
                                              [&](const BackendError& e) { error = e; });
    // The result comes through a callback, so the client is stepped until error is set. The limit
    // of 2000 rounds, each with a pause of 1 ms, ends the wait if no callback comes.
    for (int i = 0; i < 2000 && !error; ++i) {
        client.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code, BackendErrorCode::Unreachable);
    // Ports end at 65535. A larger number has to be refused, since cut to 16 bits 70000 would
    // become 4464.
    EXPECT_THROW(BackendHttpServer(service_).Start(70000), std::invalid_argument);
}

}  // namespace
