/*
 * Checks that PerClient statics, the runtime and time belong to whichever client is current, and
 * that they come down in a usable order when a client goes. A static is reached through the
 * current client, which a ClientContext::Scope, a cluster's With or a TestClient sets up. The
 * teardown tests build objects that touch other statics while being destroyed and then look at
 * what was recorded or simply get through it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Event.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Time.h"
#include "support/ClientCluster.h"
#include "support/TestClient.h"

namespace {

// Stands for a game manager's statics: an Instance and a static callback list.
struct Manager {
    static PerClient<int> Score;
    static PerClient<Event<int>> EventScored;
};
PerClient<int> Manager::Score;
PerClient<Event<int>> Manager::EventScored;

class Scorer : public Component {
public:
    explicit Scorer(int points) : points_(points) {}
    void OnCreate() override {
        // The callback captures nothing and finds Score through the current client, so points go
        // to the client whose event was raised. The subscription is kept in a member so that it
        // lasts as long as the component.
        subscription_ = Manager::EventScored->Subscribe([](int points) { *Manager::Score += points; });
    }
    void OnFrame() override { Manager::EventScored->Raise(points_); }

private:
    int points_;
    Subscription subscription_;
};

TEST(ClientContext, ClientsSteppedInTurnKeepTheirOwnStaticsRuntimesAndTime) {
    ClientCluster cluster(3);
    // The lambda takes i by reference, so this relies on With running it before the loop moves on.
    for (int i = 0; i < cluster.Size(); ++i)
        cluster.With(i, [&] { Runtime::Current().ActiveScene().CreateObject("scorer")->Add<Scorer>(i + 1); });
    // Set before the first step, so all ten frames of client 2 last 1/30 s while client 0 stays at
    // 1/60 s.
    cluster.With(2, [] { Runtime::Current().SetFixedFrameTime(1.0 / 30); });
    for (int frame = 0; frame < 10; ++frame) cluster.Step();
    for (int i = 0; i < cluster.Size(); ++i)
        cluster.With(i, [&] {
            // One raise of i + 1 points per frame over ten frames gives 10, 20 and 30. A shared
            // event would reach three listeners per raise, and a shared score would add the
            // clients together.
            EXPECT_EQ(*Manager::Score, (i + 1) * 10) << "client " << i;
            EXPECT_EQ(Manager::EventScored->ListenerCount(), 1u);
            EXPECT_EQ(Time::FrameCount(), 10);
            EXPECT_EQ(ClientContext::Current().Id(), i);
        });
    cluster.With(0, [] { EXPECT_NEAR(Time::GameTime(), 10.0 / 60, 1e-9); });
    cluster.With(2, [] { EXPECT_NEAR(Time::GameTime(), 10.0 / 30, 1e-9); });
}

TEST(ClientContext, NoCurrentClientIsAClearError) {
    // A client left current by an earlier test would make the next line succeed, so this is
    // checked first.
    ASSERT_EQ(ClientContext::CurrentOrNull(), nullptr);
    EXPECT_THROW(*Manager::Score, std::logic_error);
}

TEST(ClientContext, ScopesNestAndRestoreThePreviousClient) {
    ClientContext a({1, "a", 1, {}});
    ClientContext b({2, "b", 2, {}});
    ClientContext::Scope outer(a);
    {
        ClientContext::Scope inner(b);
        EXPECT_EQ(ClientContext::Current().Id(), 2);
    }
    // Closing the inner scope must bring back client 1 and not leave the thread without a client.
    EXPECT_EQ(ClientContext::Current().Id(), 1);
}

}  // namespace

namespace {

// Reaches another client static while it goes, as a component's OnDestruction may.
struct ReachesOthersWhenGone {
    static PerClient<int> Other;
    // Runs while its own client is being destroyed, so Other has to be reachable at that moment.
    ~ReachesOthersWhenGone() { ++*Other; }
};
PerClient<int> ReachesOthersWhenGone::Other;
PerClient<ReachesOthersWhenGone> reacher;

TEST(ClientContext, AStaticReachedWhileTheClientGoesIsSafe) {
    auto context = std::make_unique<ClientContext>(ClientContext::Options{7, "going", 1, {}});
    {
        ClientContext::Scope scope(*context);
        reacher.Get();  // made first, so the int it reaches has gone before it
        *ReachesOthersWhenGone::Other = 1;
    }
    // The scope has already closed, so destroying the context must itself make the client current
    // for the destructor's use of Other. Otherwise the access would throw, as it does with no
    // client.
    context.reset();  // must not touch freed memory (the sanitizers watch)
    SUCCEED();
}

}  // namespace

namespace {

// What happened as a client went, recorded outside any client.
std::vector<std::string> teardown;

// A manager's statics made after the runtime: its Instance-like value and a static callback list.
struct Tracked {
    int Value = 0;
    // Marks the moment the statics go, so its place in the list shows whether the callbacks ran
    // before it.
    ~Tracked() { teardown.push_back("statics gone"); }
};
PerClient<Tracked> tracked;
PerClient<Event<>> trackedEvent;

class ReadsStaticsAtDestruction : public Component {
public:
    void OnCreate() override { subscription_ = trackedEvent->Subscribe([] {}); }
    void OnDestruction() override {
        // Reads the scene, a value and an event in one line, so the text changes if one of them
        // has gone or was made anew. The component still holds its subscription here and therefore
        // counts as a listener.
        teardown.push_back("OnDestruction in " + Runtime::Current().ActiveScene().Name() + ": value " +
                           std::to_string(tracked->Value) +
                           (trackedEvent->ListenerCount() > 0 ? ", still listening" : ", not listening"));
    }

private:
    Subscription subscription_;
};

TEST(ClientContext, TeardownRunsDestructionCallbacksWhileTheSceneAndStaticsStandThenTheStaticsGo) {
    // The list is a plain global that outlives a test run, so old entries are dropped in case the
    // test is repeated.
    teardown.clear();
    {
        // The statics are first touched after this, so destroying strictly in reverse order of
        // creation would drop them before the scene. The expected order requires the callbacks to
        // come first.
        TestClient client;  // makes the runtime first
        client.GetRuntime().LoadSceneNow({"Going", 3, [](Scene& s) {
                                              s.CreateObject("a")->Add<ReadsStaticsAtDestruction>();
                                              s.CreateObject("b")->Add<ReadsStaticsAtDestruction>();
                                          }});
        tracked->Value = 5;
        client.Step();
    }
    // Compared only after the block has destroyed the client. The two equal entries come from
    // objects a and b.
    EXPECT_EQ(teardown, (std::vector<std::string>{"OnDestruction in Going: value 5, still listening",
                                                  "OnDestruction in Going: value 5, still listening",
                                                  "statics gone"}));
}

}  // namespace
