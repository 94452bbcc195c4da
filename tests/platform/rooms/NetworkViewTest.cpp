#include <gtest/gtest.h>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "support/RoomProbe.h"
#include "support/TestClient.h"

TEST(NetworkView, ACallRunsOnlyWithTheHandlersExactTypesAndCount) {
    TestClient client;
    RoomProbe::RegisterContent();
    ASSERT_TRUE(RoomClient::SetOfflineMode(true));
    SceneObject* object = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity());
    ASSERT_NE(object, nullptr);
    NetworkView* view = object->Get<NetworkView>();
    RoomProbe* probe = object->Get<RoomProbe>();
    struct Case {
        const char* Name;
        std::string Method;
        WireArray Args;
        bool Runs;
        const char* Log;
    } cases[] = {
        {"exact types", "Hit", {int32_t{3001}, -20.0f}, true, nullptr},
        {"a float where an int goes", "Hit", {3001.0f, -20.0f}, false, "argument 0 is float, expected int"},
        {"a double where a float goes", "Hit", {int32_t{3001}, -20.0}, false, "argument 1 is double, expected float"},
        {"too few", "Hit", {int32_t{3001}}, false, "takes 2 arguments, got 1"},
        {"too many", "Note", {std::string("a"), std::string("b")}, false, "takes 1 arguments, got 2"},
        {"null for a string", "Note", {WireValue()}, false, "is null, expected string"},
        {"unknown handler", "Nope", {}, false, "no such handler"},
    };
    for (auto& c : cases) {
        LogCapture log;
        size_t before = probe->Calls.size();
        bool ran = view->RunCall(c.Method, c.Args, CallInfo{2, false, false, 1.0, view->ViewId()});
        EXPECT_EQ(ran, c.Runs) << c.Name;
        EXPECT_EQ(probe->Calls.size(), before + (c.Runs ? 1 : 0)) << c.Name;
        if (c.Log) {
            EXPECT_TRUE(log.Contains(c.Log)) << c.Name;
        }
    }
    ASSERT_EQ(probe->Calls.size(), 1u);
    EXPECT_EQ(probe->Calls[0].Number, 3001);
    EXPECT_EQ(probe->Calls[0].Info.SenderActor, 2);
}

TEST(NetworkView, ViewIdsFollowTheRangesOfPlayersSceneAndRoom) {
    TestClient client;
    RoomProbe::RegisterContent();
    ASSERT_TRUE(RoomClient::SetOfflineMode(true));
    SceneObject* pair = RoomClient::Instantiate("RoomProbePair", Vector3(0), Math::Identity());
    auto views = pair->GetAllInChildren<NetworkView>(true);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->ViewId(), 1001);
    EXPECT_EQ(views[1]->ViewId(), 1002);
    EXPECT_EQ(RoomClient::FindView(1002), views[1]);
    SceneObject* crate = RoomClient::InstantiateRoomObject("RoomProbe", Vector3(0), Math::Identity());
    EXPECT_EQ(crate->Get<NetworkView>()->ViewId(), ROOM_OBJECT_VIEW_ID_MIN);
    EXPECT_TRUE(crate->Get<NetworkView>()->IsRoomObject());

    // A scene view takes its fixed id; a second view with the same id is refused.
    SceneObject* manager = Runtime::Current().ActiveScene().CreateObject("Manager");
    manager->Add<NetworkView>()->SetViewId(7);
    EXPECT_EQ(RoomClient::FindView(7), manager->Get<NetworkView>());
    LogCapture log;
    SceneObject* twin = Runtime::Current().ActiveScene().CreateObject("Twin");
    twin->Add<NetworkView>()->SetViewId(7);
    EXPECT_EQ(RoomClient::FindView(7), manager->Get<NetworkView>());
    EXPECT_TRUE(log.Contains("view id 7 is taken"));

    RoomClient::Destroy(pair);
    client.Step();
    EXPECT_EQ(RoomClient::FindView(1001), nullptr);
    EXPECT_EQ(RoomClient::FindView(1002), nullptr);
}

TEST(NetworkView, TheSenderRefusesACallThatDoesNotFitItsOwnHandler) {
    TestClient client;
    RoomProbe::RegisterContent();
    ASSERT_TRUE(RoomClient::SetOfflineMode(true));
    SceneObject* object = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity());
    LogCapture log;
    object->Get<NetworkView>()->Call("Hit", ToOthers, 3001, 2.5);  // a double for the float
    EXPECT_TRUE(log.Contains("not sent on view 1001"));
}
