#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/backend/BackendClient.h"
#include "platform/backend/BackendHttpServer.h"
#include "platform/backend/BackendService.h"
#include "support/TestClient.h"

namespace {

using json = nlohmann::json;

class BackendHttpServerTest : public ::testing::Test {
protected:
    BackendHttpServerTest() {
        service_ = std::make_shared<BackendService>(BackendService::Options{folder_.Path() / "b.db", nullptr, "s", {}, 5000});
        server_ = std::make_unique<BackendHttpServer>(service_);
        port_ = server_->Start(0);
    }
    httplib::Result Post(const std::string& path, const std::string& body, const std::string& ticket = "") {
        httplib::Client client("127.0.0.1", port_);
        httplib::Headers headers;
        if (!ticket.empty()) headers.emplace("X-Authorization", ticket);
        return client.Post(path.c_str(), headers, body, "application/json");
    }

    TempFolder folder_{"zonefall-http"};
    std::shared_ptr<BackendService> service_;
    std::unique_ptr<BackendHttpServer> server_;
    int port_ = 0;
};

TEST_F(BackendHttpServerTest, AnswersEveryRequestWithAnEnvelopeAndRefusesWhatDoesNotRead) {
    EXPECT_GT(port_, 0);
    EXPECT_TRUE(server_->Running());
    auto login = Post("/Client/LoginWithDeviceId", R"({"TitleId":"zonefall","AndroidDeviceId":"dev","CreateAccount":true})");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 200);
    json answer = json::parse(login->body);
    ASSERT_EQ(answer["code"], 200);
    std::string ticket = answer["data"]["SessionTicket"];

    struct Case {
        std::string Path, Body, Ticket;
        int Status;
        std::string Error;
    };
    const Case cases[] = {
        {"/Client/GetUserInventory", "{}", "", 200, "NotAuthenticated"},
        {"/Client/GetUserInventory", "{}", std::string(300, 'x'), 200, "NotAuthenticated"},
        {"/Client/GetUserInventory", "{not json", ticket, 400, "InvalidArguments"},
        {"/Client/GetUserInventory", "[]", ticket, 200, "InvalidArguments"},
        {"/Client/NoSuchThing", "{}", ticket, 200, "UnknownOperation"},
        {"/Admin/GetUserInventory", "{}", ticket, 404, "UnknownOperation"},
        {"/Client/AddUserVirtualCurrency", std::string(300000, ' '), ticket, 413, ""},
    };
    for (const auto& c : cases) {
        auto result = Post(c.Path, c.Body, c.Ticket);
        ASSERT_TRUE(result) << c.Path;
        EXPECT_EQ(result->status, c.Status) << c.Path << " " << c.Body.substr(0, 20);
        if (!c.Error.empty()) {
            EXPECT_EQ(json::parse(result->body, nullptr, false).value("error", ""), c.Error) << c.Path;
        }
    }
    auto inventory = Post("/Client/GetUserInventory", "{}", ticket);
    EXPECT_EQ(json::parse(inventory->body)["data"]["VirtualCurrency"]["BC"], 1000);
}

TEST_F(BackendHttpServerTest, AStoppedServerTurnsCallsIntoConnectionErrors) {
    TestClient client;
    BackendClient::Current().UseHttp("127.0.0.1", port_);
    server_->Stop();
    EXPECT_FALSE(server_->Running());
    std::optional<BackendError> error;
    BackendClient::Current().LoginWithDeviceId(DeviceLoginRequest{"zonefall", "dev", "", true, {}}, {},
                                               [&](const BackendError& e) { error = e; });
    for (int i = 0; i < 2000 && !error; ++i) {
        client.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Error, BackendErrors::CONNECTION_ERROR);
    EXPECT_THROW(BackendHttpServer(service_).Start(70000), std::invalid_argument);
}

}  // namespace
