/*
 * Runs the same three-client scenario twice with one seed and compares the full callback logs,
 * then runs it with another seed and expects a different log. RunScenario points journal at a
 * local vector, fills each client's scene with Wanderers and steps the cluster, while Note appends
 * one line per recorded callback. The Wanderers draw lifetimes, delays, names and offspring from
 * Random, so one extra or reordered draw shifts what follows and shows up in the comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Random.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "support/ClientCluster.h"

namespace {

// Every callback of every client, in the order they ran.
std::vector<std::string>* journal = nullptr;

// Writes through journal unchecked, so it may run only while RunScenario has it set. The id and
// frame number are those of the client current at the call.
void Note(const Component& c, const std::string& what) {
    journal->push_back(std::to_string(ClientContext::Current().Id()) + " f" + std::to_string(Time::FrameCount()) +
                       " " + c.Owner().Name() + " " + what);
}

// Lives a random while, acts at random moments and sometimes leaves offspring.
class Wanderer : public Component {
public:
    explicit Wanderer(int generation) : generation_(generation) {}
    void OnCreate() override { Note(*this, "OnCreate"); }
    void OnBegin() override {
        Note(*this, "OnBegin");
        StartRoutine(Pace());
        CallLater(Random::Range(0.0f, 1.5f), [this] { Note(*this, "CallLater"); });
        GetScene().Destroy(&Owner(), Random::Range(1.0f, 3.0f));
    }
    void OnPhysicsStep() override {
        if (Random::Range(0, 50) == 0) Note(*this, "OnPhysicsStep");
    }
    void OnFrame() override {
        // The generation test comes first, so a Wanderer of generation 3 makes no draw here and
        // the family ends with it.
        if (generation_ < 3 && Random::Range(0, 90) == 0) {
            Note(*this, "Spawn");
            GetScene().CreateObject(Owner().Name() + "." + std::to_string(Random::Range(0, 1000)))
                ->Add<Wanderer>(generation_ + 1);
        }
    }
    void OnDestruction() override { Note(*this, "OnDestruction"); }

private:
    Routine Pace() {
        while (true) {
            co_await Seconds{Random::Range(0.05f, 0.4f)};
            Note(*this, "Routine " + std::to_string(Random::Range(0, 100)));
            if (Random::Range(0, 4) == 0)
                for (int i = Random::Range(1, 5); i > 0; --i) co_await NextPhysicsStep{};
        }
    }
    int generation_;
};

std::vector<std::string> RunScenario(uint64_t seed) {
    std::vector<std::string> log;
    journal = &log;
    {
        // The inner scope ends the cluster while journal still points at log, so a callback run
        // during its teardown has somewhere to write.
        ClientCluster cluster(3, seed);
        for (int i = 0; i < cluster.Size(); ++i)
            cluster.With(i, [&] {
                for (int n = 0; n < 4; ++n)
                    Runtime::Current().ActiveScene().CreateObject("w" + std::to_string(n))->Add<Wanderer>(0);
            });
        // Clients run at different frame rates, as real devices do.
        cluster.With(1, [] { Runtime::Current().SetFixedFrameTime(1.0 / 45); });
        cluster.With(2, [] { Runtime::Current().SetFixedFrameTime(1.0 / 90); });
        for (int frame = 0; frame < 400; ++frame) cluster.Step();
    }
    journal = nullptr;
    return log;
}

TEST(Determinism, TheSameSeedGivesTheSameCallbacksInTheSameOrder) {
    std::vector<std::string> first = RunScenario(42);
    std::vector<std::string> second = RunScenario(42);
    ASSERT_GT(first.size(), 200u) << "the scenario must do something";
    EXPECT_EQ(first, second);
    EXPECT_NE(first, RunScenario(43)) << "another seed takes another course";
}

}  // namespace
