/*
 * Checks how Event treats its listeners: the order they run in, changes to the list during a
 * raise, a listener that throws, and subscriptions whose owner or event goes first. Subscribe
 * hands back a Subscription that keeps the listener attached, so the tests hold it in a variable
 * for as long as they want calls, and count calls or collect strings to see who ran.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/engine/Log.h"

namespace {

TEST(Event, ListenersRunInSubscriptionOrderWithTheRaisedArguments) {
    Event<int, const std::string&> event;
    std::vector<std::string> seen;
    auto a = event.Subscribe([&](int n, const std::string& s) { seen.push_back("a" + std::to_string(n) + s); });
    auto b = event.Subscribe([&](int n, const std::string& s) { seen.push_back("b" + std::to_string(n) + s); });
    event.Raise(7, "x");
    EXPECT_EQ(seen, (std::vector<std::string>{"a7x", "b7x"}));
    Event<> empty;
    empty.Raise();  // raising an empty list does nothing
}

TEST(Event, UnsubscribingWhileRaisingTakesEffectAtOnce) {
    Event<> event;
    std::vector<std::string> seen;
    // Declared ahead of the Subscribe calls because the first lambda captures first and third by
    // reference and resets them while the raise is running.
    Subscription first, second, third;
    first = event.Subscribe([&] {
        seen.push_back("first");
        first.Reset();   // removes itself
        third.Reset();   // removes a listener that has not run yet
    });
    second = event.Subscribe([&] {
        seen.push_back("second");
        // A listener added during the raise runs from the next raise on.
        static_cast<void>(event.Subscribe([&] { seen.push_back("late"); }));
    });
    third = event.Subscribe([&] { seen.push_back("third"); });
    event.Raise();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    seen.clear();
    event.Raise();
    EXPECT_EQ(seen, (std::vector<std::string>{"second"})) << "the late listener's subscription was dropped at once";
    // first and third were reset and both late subscriptions were discarded, which leaves second
    // alone.
    EXPECT_EQ(event.ListenerCount(), 1u);
}

TEST(Event, AThrowingListenerIsLoggedAndTheOthersStillRun) {
    LogCapture log;
    Event<int> event;
    int calls = 0;
    auto a = event.Subscribe([&](int) { ++calls; });
    auto b = event.Subscribe([&](int) { throw std::runtime_error("listener broke"); });
    auto c = event.Subscribe([&](int) { ++calls; });
    event.Raise(1);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(log.Contains("listener broke"));
}

TEST(Event, SubscriptionsEndWithTheirOwnerAndOutliveTheirEventSafely) {
    auto event = std::make_unique<Event<>>();
    int calls = 0;
    {
        Subscriptions owned;
        owned += event->Subscribe([&] { ++calls; });
        // Moving hands the listener on without doubling or dropping it: one raise gives 2 calls,
        // one through owned and one through target.
        Subscription moved = event->Subscribe([&] { ++calls; });
        Subscription target = std::move(moved);
        event->Raise();
        EXPECT_EQ(calls, 2);
    }
    event->Raise();
    EXPECT_EQ(calls, 2);
    Subscription dangling = event->Subscribe([&] { ++calls; });
    event.reset();
    dangling.Reset();  // the event is gone; nothing happens
    EXPECT_FALSE(dangling.Active());
}

}  // namespace
