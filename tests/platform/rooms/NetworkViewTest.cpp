/*
 * Checks how a NetworkView accepts, refuses and sends calls, how view ids are assigned, and how a
 * view carries on after a handler throws. Tests that instantiate objects first create a
 * TestClient, register the RoomProbe content and turn on offline mode. RunCall and Serialize are
 * fed hand-made input in place of a remote sender, while Call exercises the sending side.
 * RoomProbe records the calls that reach it, and LogCapture shows why the others were refused. The
 * concepts and static_asserts check the typed interface at compile time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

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
    // The first object instantiated here gets view id 1001, which the expected log texts quote.
    SceneObject* object = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity());
    ASSERT_NE(object, nullptr);
    NetworkView* view = object->Get<NetworkView>();
    RoomProbe* probe = object->Get<RoomProbe>();
    // Each argument's C++ type is part of the case: -20.0f is sent as a float and -20.0 as a
    // double. The range limits themselves are allowed: -1000 runs and 1000.5 does not, and a text
    // of 256 bytes runs while 257 is refused.
    struct Case {
        const char* Name;
        std::string Method;
        WireArray Args;
        bool Runs;
        // A fragment expected in the log, or nullptr when the case checks no log text.
        const char* Log;
    } cases[] = {
        {"exact types", "Hit", {int32_t{3001}, -20.0f}, true, nullptr},
        {"a float where an int goes", "Hit", {3001.0f, -20.0f}, false, "argument 0 is float, expected int"},
        {"a double where a float goes", "Hit", {int32_t{3001}, -20.0}, false, "argument 1 is double, expected float"},
        {"too few", "Hit", {int32_t{3001}}, false, "takes 2 arguments, got 1"},
        {"too many", "Note", {std::string("a"), std::string("b")}, false, "takes 1 arguments, got 2"},
        {"null for a string", "Note", {WireValue()}, false, "is null, expected string"},
        {"unknown handler", "Nope", {}, false, "no such handler"},
        // The declared ranges, refused with the call's name and sender before the handler runs.
        {"an attacker below its range", "Hit", {int32_t{-1}, -20.0f}, false,
         "dropped \"Hit\" on view 1001 from actor 2: argument 0 is -1, outside 0 .. 1000000"},
        {"NaN damage", "Hit", {int32_t{3001}, std::nanf("")}, false, "dropped \"Hit\" on view 1001 from actor 2: argument 1 is nan"},
        {"infinite damage", "Hit", {int32_t{3001}, -INFINITY}, false, "argument 1 is -inf"},
        {"damage beyond its range", "Hit", {int32_t{3001}, 1000.5f}, false, "argument 1 is 1000.5"},
        {"damage at its bound", "Hit", {int32_t{0}, -1000.0f}, true, nullptr},
        {"a text over its length", "Note", {std::string(257, 'x')}, false, "outside at most 256 bytes"},
        {"a text at its length", "Note", {std::string(256, 'x')}, true, nullptr},
    };
    for (auto& c : cases) {
        // A fresh capture for each case keeps an earlier message from satisfying a later check.
        LogCapture log;
        // The cases share one probe whose list keeps growing, so each compares with the size just
        // before its own call.
        size_t before = probe->Calls.size();
        bool ran = view->RunCall(c.Method, c.Args, CallInfo{2, false, false, 1.0, view->ViewId()});
        EXPECT_EQ(ran, c.Runs) << c.Name;
        EXPECT_EQ(probe->Calls.size(), before + (c.Runs ? 1 : 0)) << c.Name;
        if (c.Log) {
            EXPECT_TRUE(log.Contains(c.Log)) << c.Name;
        }
    }
    // Three cases are expected to run: the exact types, the damage at its bound and the text at
    // its length.
    ASSERT_EQ(probe->Calls.size(), 3u);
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
    // One instantiation numbers both views in a row, in the order the search returns them.
    EXPECT_EQ(views[0]->ViewId(), 1001);
    EXPECT_EQ(views[1]->ViewId(), 1002);
    EXPECT_EQ(RoomClient::FindView(1002), views[1]);
    SceneObject* crate = RoomClient::InstantiateRoomObject("RoomProbe", Vector3(0), Math::Identity());
    // Room objects draw from their own range, so the ids already given to the pair do not shift
    // this one.
    EXPECT_EQ(crate->Get<NetworkView>()->ViewId(), ROOM_OBJECT_VIEW_ID_MIN);
    EXPECT_TRUE(crate->Get<NetworkView>()->IsRoomObject());

    // A scene view takes its fixed id; a second view with the same id is refused.
    SceneObject* manager = Runtime::Current().ActiveScene().CreateObject("Manager");
    manager->Add<NetworkView>()->SetViewId(7);
    EXPECT_EQ(RoomClient::FindView(7), manager->Get<NetworkView>());
    LogCapture log;
    SceneObject* twin = Runtime::Current().ActiveScene().CreateObject("Twin");
    twin->Add<NetworkView>()->SetViewId(7);
    // The first holder keeps the id: the lookup still finds the manager's view after the twin
    // asked for 7.
    EXPECT_EQ(RoomClient::FindView(7), manager->Get<NetworkView>());
    EXPECT_TRUE(log.Contains("view id 7 is taken"));

    RoomClient::Destroy(pair);
    // The lookups come after a step, so the test does not promise that the ids are gone right
    // after Destroy.
    client.Step();
    EXPECT_EQ(RoomClient::FindView(1001), nullptr);
    EXPECT_EQ(RoomClient::FindView(1002), nullptr);
}

// A send compiles only with the declared call and arguments that convert to
// its parameter types without narrowing; a registration only with a handler
// of the call's own shape.
template <class Call, class... Given>
concept Sendable = requires(NetworkView& view, const Call& call, Given&&... given) {
    // The expression is checked but not run. Call must reject bad arguments through its
    // constraints, because an error inside its body would stop the build and not just make the
    // concept false.
    view.Call(call, ToOthers, std::forward<Given>(given)...);
};
template <class Call, class Method>
concept Registrable = requires(NetworkView& view, const Call& call, RoomProbe* probe, Method method) {
    // The handler's full member pointer type is tested, so the order and number of its parameters
    // count.
    view.Register(call, probe, method);
};
using HitCall = decltype(RoomProbe::HIT_CALL);
using NoteCall = decltype(RoomProbe::NOTE_CALL);
static_assert(Sendable<HitCall, int, float>);
static_assert(Sendable<HitCall, int16_t, float>, "a short widens to an int");
static_assert(!Sendable<HitCall, int, double>, "a double for the float");
static_assert(!Sendable<HitCall, float, float>, "a float for the int");
// Converting int to float counts as narrowing, since a float cannot hold every int: 16777217 would
// become 16777216.
static_assert(!Sendable<HitCall, int, int>, "an int for the float");
static_assert(!Sendable<HitCall, int>, "too few");
static_assert(!Sendable<HitCall, int, float, float>, "too many");
static_assert(Sendable<NoteCall, const char*>);
static_assert(Sendable<NoteCall, std::string>);
static_assert(!Sendable<NoteCall, int>);
// A plain brace initialization check would let bool and char through, because std::string{c}
// builds a one-character string from a char, and a bool fits a char without narrowing.
static_assert(!Sendable<NoteCall, bool>);
static_assert(!Sendable<NoteCall, char>);
static_assert(!Sendable<const char*, std::string>, "a bare name is no call");
static_assert(Registrable<HitCall, void (RoomProbe::*)(const CallInfo&, int, float)>);
// Parameters taken by const reference match the same call as those taken by value.
static_assert(Registrable<HitCall, void (RoomProbe::*)(const CallInfo&, const int&, const float&)>);
static_assert(!Registrable<HitCall, void (RoomProbe::*)(const CallInfo&, float, int)>);
// The CallInfo parameter is required, even for a handler that has no use for the sender.
static_assert(!Registrable<HitCall, void (RoomProbe::*)(int, float)>);
static_assert(!Registrable<HitCall, void (RoomProbe::*)(const CallInfo&, int)>);

TEST(NetworkView, TheSenderRefusesValuesOutsideTheCallsRanges) {
    TestClient client;
    RoomProbe::RegisterContent();
    ASSERT_TRUE(RoomClient::SetOfflineMode(true));
    SceneObject* object = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity());
    LogCapture log;
    // 3001 is within its range, so only the NaN can cause the refusal. Arguments are counted from
    // zero, which makes it argument 1. The refusal reaches the caller as a log entry, not an
    // exception.
    object->Get<NetworkView>()->Call(RoomProbe::HIT_CALL, ToAll, 3001, std::nanf(""));
    EXPECT_TRUE(log.Contains("NetworkView::Call - \"Hit\" not sent on view 1001: argument 1 is nan"));
    // The text itself is within its limit. What is refused is the combination of a single target
    // with keeping the call for late joiners.
    object->Get<NetworkView>()->Call(RoomProbe::NOTE_CALL, ToPlayer(2), Keep::ForLateJoiners, "kept");
    EXPECT_TRUE(log.Contains("\"Note\" not sent on view 1001: a call to one player is not kept for late joiners"));
}

TEST(NetworkView, AHandlerThatThrowsIsLoggedWithTheCallAndSenderAndTheViewGoesOn) {
    TestClient client;
    RoomProbe::RegisterContent();
    ASSERT_TRUE(RoomClient::SetOfflineMode(true));
    SceneObject* object = RoomClient::Instantiate("RoomProbe", Vector3(0), Math::Identity());
    NetworkView* view = object->Get<NetworkView>();
    LogCapture log;
    // The probe throws the text that follows "throw:". RunCall catches it, logs it with the sender
    // and returns false, so the exception does not reach the caller.
    EXPECT_FALSE(view->RunCall("Note", {std::string("throw:out of ammo")}, CallInfo{3, false, false, 1.0, view->ViewId()}));
    EXPECT_TRUE(log.Contains("NetworkView::RunCall - \"Note\" on view 1001 from actor 3 failed: out of ammo"));
    // The same view must still deliver the next call after the failure.
    EXPECT_TRUE(view->RunCall("Seq", {int32_t{4}}, CallInfo{3, false, false, 1.0, view->ViewId()}));
    EXPECT_EQ(object->Get<RoomProbe>()->Calls.back().Number, 4);
}

namespace {
// Reads its state badly: throws on every update it receives.
class FaultyStream : public Component, public StreamObserver {
public:
    // Counts the writes, so the first update sent carries 1.
    int Written = 0;
    // Only the reading side throws. Writing keeps working, which lets the test check that the view
    // is still usable afterwards.
    void StreamState(ViewStream& stream, const CallInfo&) override {
        if (stream.IsWriting()) {
            stream.Write(++Written);
            return;
        }
        throw std::runtime_error("no such animation");
    }
};
}  // namespace

TEST(NetworkView, AStreamHandlerThatThrowsLosesOnlyThatUpdate) {
    TestClient client;
    // No id is set on this view, which is why the log below speaks of view 0.
    SceneObject* object = Runtime::Current().ActiveScene().CreateObject("Streamed");
    auto* view = object->Add<NetworkView>();
    view->Observe(object->Add<FaultyStream>());
    LogCapture log;
    ViewStream incoming = ViewStream::ForReading({int32_t{1}});
    view->Serialize(incoming, CallInfo{4, false, true, 1.0, 0});
    EXPECT_TRUE(log.Contains("NetworkView::Serialize - the stream of view 0 from actor 4 failed: no such animation"));
    ViewStream outgoing = ViewStream::ForWriting();
    view->Serialize(outgoing, CallInfo{});
    // Exactly one value is expected: the failed read neither advanced Written nor left its
    // incoming value in the new stream.
    EXPECT_EQ(outgoing.Values(), (WireArray{int32_t{1}}));
}
