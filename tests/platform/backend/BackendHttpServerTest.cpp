#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendHttpServer.h"
#include "platform/backend/BackendService.h"
#include "platform/backend/SqliteDatabase.h"
#include "platform/engine/Log.h"
#include "support/TestClient.h"

namespace {

using json = nlohmann::json;

class BackendHttpServerTest : public ::testing::Test {
protected:
    BackendHttpServerTest() { Serve(5000); }

    void Serve(int busyTimeoutMs) {
        server_.reset();
        service_ = std::make_shared<BackendService>(BackendService::Options{folder_.Path() / "b.db", nullptr, "s", {}, busyTimeoutMs});
        server_ = std::make_unique<BackendHttpServer>(service_);
        port_ = server_->Start(0);
    }

    // A raw request: the method, the target, the body (none when empty) and the Authorization header (none when empty).
    httplib::Result Send(const std::string& method, const std::string& target, const std::string& body = "",
                         const std::string& authorization = "") {
        httplib::Client client("127.0.0.1", port_);
        client.set_url_encode(false);
        httplib::Headers headers;
        if (!authorization.empty()) headers.emplace("Authorization", authorization);
        if (method == "GET") return client.Get(target, headers);
        if (method == "DELETE") return client.Delete(target, headers);
        if (method == "PUT") return client.Put(target, headers, body, "application/json");
        if (method == "PATCH") return client.Patch(target, headers, body, "application/json");
        return client.Post(target, headers, body, "application/json");
    }

    std::string SignIn(const std::string& device) {
        auto answer = Send("POST", "/v1/sign-in/device", json{{"titleId", "zonefall"}, {"deviceId", device}}.dump());
        EXPECT_TRUE(answer && answer->status == 200);
        return answer ? json::parse(answer->body).value("session", "") : "";
    }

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
    for (const char* envelope : {"code", "status", "data"}) EXPECT_FALSE(answer.contains(envelope)) << envelope;
    EXPECT_TRUE(answer["newAccount"].get<bool>());
    EXPECT_EQ(answer["profile"]["balances"]["BC"], 1000);
    EXPECT_EQ(answer["profile"]["account"]["playerId"], answer["playerId"]);
    std::string bearer = "Bearer " + answer["session"].get<std::string>();

    auto inventory = Send("GET", "/v1/inventory", "", bearer);
    ASSERT_TRUE(inventory);
    EXPECT_EQ(inventory->status, 200);
    EXPECT_EQ(json::parse(inventory->body), json::parse(R"({"items":[],"balances":{"BC":1000,"PC":0}})"));
    auto renamed = Send("PUT", "/v1/profile/display-name", R"({"displayName":"Night Owl"})", bearer);
    EXPECT_EQ(json::parse(renamed->body), json::parse(R"({"displayName":"Night Owl"})"));
    auto found = Send("GET", "/v1/accounts?displayName=night%20owl", "", bearer);
    EXPECT_EQ(json::parse(found->body)["displayName"], "Night Owl");
    auto board = Send("GET", "/v1/leaderboards/DayLeaderBoard?start=0&count=10", "", "bearer " + answer["session"].get<std::string>());
    EXPECT_EQ(board->status, 200);
    EXPECT_EQ(json::parse(board->body), json::parse(R"({"entries":[]})"));
    auto signOut = Send("POST", "/v1/sign-out", "", bearer);
    EXPECT_EQ(signOut->status, 204);
    EXPECT_TRUE(signOut->body.empty());
    EXPECT_EQ(Send("GET", "/v1/inventory", "", bearer)->status, 401);  // the session ended
}

TEST_F(BackendHttpServerTest, RefusalsCarryTheirStatusAndASmallErrorBody) {
    LogCapture log;
    std::string session = SignIn("dev");
    std::string bearer = "Bearer " + session;
    ASSERT_EQ(Send("PUT", "/v1/profile/display-name", R"({"displayName":"Taken"})", "Bearer " + SignIn("other"))->status, 200);

    struct Case {
        std::string Method, Target, Body, Authorization;
        int Status;
        std::string Error;
    };
    const Case cases[] = {
        {"GET", "/v1/inventory", "", "", 401, "not-signed-in"},
        {"GET", "/v1/inventory", "", session, 401, "not-signed-in"},             // the scheme is missing
        {"GET", "/v1/inventory", "", "Basic " + session, 401, "not-signed-in"},
        {"GET", "/v1/inventory", "", "Bearer " + std::string(300, 'x'), 401, "not-signed-in"},
        {"GET", "/v1/inventory", "", "Bearer 0123abcd", 401, "not-signed-in"},   // not a session of this service
        {"POST", "/v1/balances/BC/add", "{not json", bearer, 400, "malformed-request"},
        {"POST", "/v1/balances/BC/add", "[]", bearer, 400, "malformed-request"},
        {"POST", "/v1/balances/BC/add", R"({"amount":"5"})", bearer, 400, "malformed-request"},
        {"POST", "/v1/balances/BC/add", R"({"amount":0})", bearer, 400, "amount-not-allowed"},
        {"GET", "/v1/leaderboards/DayLeaderBoard?count=1000", "", bearer, 400, "malformed-request"},
        {"GET", "/v1/nothing-here", "", bearer, 404, "no-such-route"},
        {"GET", "/v1/leaderboards/MonthLeaderBoard", "", bearer, 404, "no-such-leaderboard"},
        {"POST", "/v1/functions/GiveMeEverything", "{}", bearer, 404, "no-such-function"},
        {"POST", "/Client/GetUserInventory", "{}", bearer, 404, "no-such-route"},
        {"DELETE", "/v1/inventory", "", bearer, 405, "method-not-allowed"},
        {"PUT", "/v1/profile/display-name", R"({"displayName":"taken"})", bearer, 409, "name-taken"},
        {"POST", "/v1/store/purchases", R"({"itemId":"Skin-00","price":1000,"currency":"BC"})", bearer, 200, ""},
        {"POST", "/v1/store/purchases", R"({"itemId":"Skin-00","price":1000,"currency":"BC"})", bearer, 409, "already-owned"},
        {"POST", "/v1/store/purchases", R"({"itemId":"Skin-04","price":1000,"currency":"BC"})", bearer, 409, "not-enough-currency"},
        {"POST", "/v1/balances/BC/add", std::string(BackendHttpServer::MAX_BODY_BYTES + 1, ' '), bearer, 413, "too-large"},
    };
    for (const auto& c : cases) {
        auto result = Send(c.Method, c.Target, c.Body, c.Authorization);
        ASSERT_TRUE(result) << c.Target;
        std::string what = c.Method + " " + c.Target + " " + c.Body.substr(0, 40);
        EXPECT_EQ(result->status, c.Status) << what;
        if (c.Error.empty()) continue;
        json error = json::parse(result->body, nullptr, false);
        EXPECT_EQ(error.value("error", ""), c.Error) << what << " " << result->body.substr(0, 200);
        EXPECT_TRUE(error.contains("message") && error.contains("details")) << what;
        EXPECT_LE(error.size(), 3u) << what;
        if (c.Status == 401) {
            EXPECT_EQ(result->get_header_value("WWW-Authenticate"), "Bearer") << what;
        }
    }
    EXPECT_EQ(json::parse(Send("GET", "/v1/inventory", "", bearer)->body)["balances"]["BC"], 0);
    for (const auto& line : log.Lines()) EXPECT_EQ(line.Text.find(session), std::string::npos) << line.Text;
}

TEST_F(BackendHttpServerTest, ABusyStoreAnswers503) {
    std::string bearer = "Bearer " + SignIn("dev");
    Serve(1);  // gives up waiting for the lock at once, so only its own retries carry it
    auto other = std::make_shared<SqliteDatabase>(folder_.Path() / "b.db", SqliteDatabase::Options{});
    other->Exec("BEGIN IMMEDIATE");
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        other->Exec("COMMIT");
    });
    auto answer = Send("POST", "/v1/balances/BC/add", R"({"amount":5})", bearer);
    release.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    EXPECT_EQ(json::parse(answer->body).value("error", ""), "busy");
}

TEST_F(BackendHttpServerTest, AStoppedServerTurnsCallsIntoUnreachableErrors) {
    TestClient client;
    BackendClient::Current().UseHttp("127.0.0.1", port_);
    server_->Stop();
    EXPECT_FALSE(server_->Running());
    std::optional<BackendError> error;
    BackendClient::Current().SignInWithDevice(DeviceSignIn{"zonefall", "dev", "", true, {}}, {},
                                              [&](const BackendError& e) { error = e; });
    for (int i = 0; i < 2000 && !error; ++i) {
        client.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Code, BackendErrorCode::Unreachable);
    EXPECT_THROW(BackendHttpServer(service_).Start(70000), std::invalid_argument);
}

}  // namespace
