/*
 * Checks the random numbers drawn by the current client: seeds repeat, clients do not disturb one
 * another, and ranges, values and points keep their bounds and spread. A ClientContext carries the
 * seed and a Scope makes it current; the static Random calls then draw from that client's
 * generator. Each draw moves the sequence on, so the order of calls within a test matters. The
 * statistical tests start from the fixture's fixed seed, so their results repeat from run to run
 * and the tolerances do not cause occasional failures.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <ostream>
#include <vector>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Random.h"

namespace {

ClientContext::Options ClientOptions(int id, uint64_t seed) {
    ClientContext::Options options;
    options.Id = id;
    options.Name = "client" + std::to_string(id);
    options.Seed = seed;
    return options;
}

// Takes its values from whichever client is current and moves that generator on by count draws, so
// two calls in a row give different stretches of one sequence.
std::vector<int> Draws(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) values.push_back(Random::Range(0, 1000000));
    return values;
}

// A fresh client with its own generator, current for the test.
class RandomTest : public ::testing::Test {
protected:
    // Declared before the scope because members are destroyed in reverse order: the scope ends
    // while its context still exists.
    ClientContext context{ClientOptions(0, 7)};
    ClientContext::Scope scope{context};
};

TEST_F(RandomTest, SameSeedGivesSameSequence) {
    Random::InitState(99);
    const std::vector<int> first = Draws(50);
    Random::InitState(99);
    EXPECT_EQ(Draws(50), first);
    Random::InitState(100);
    EXPECT_NE(Draws(50), first);
}

TEST_F(RandomTest, FirstUseIsSeededFromTheClientSeed) {
    // These must be the test's first draws, with no InitState before them. The 7 below has to
    // match the seed the fixture gives its context.
    const std::vector<int> fromContext = Draws(20);
    Random::InitState(7);
    EXPECT_EQ(Draws(20), fromContext);
}

// The low 30 bits of xoshiro256** seeded by SplitMix64 (the published algorithms);
// a range of 2^30 needs no rejection, so these are the generator's raw output.
// A different value here means another machine or library would see other games.
TEST_F(RandomTest, SequenceMatchesTheReferenceGenerator) {
    Random::InitState(12345);
    const std::vector<int> expected{23123099, 933660870, 424989576, 244768819, 760333896};
    for (int value : expected) EXPECT_EQ(Random::Range(0, 1 << 30), value);
}

TEST(RandomClients, ClientsSteppedInTurnKeepTheirOwnSequences) {
    // Neither client draws before the loop. The reference clients below share their ids and seeds
    // but are separate contexts, so drawing from them does not use up these sequences.
    ClientContext a(ClientOptions(1, 1001));
    ClientContext b(ClientOptions(2, 2002));
    std::vector<int> aliceAlone, bobAlone;
    {
        ClientContext referenceA(ClientOptions(1, 1001));
        ClientContext::Scope scope(referenceA);
        aliceAlone = Draws(30);
    }
    {
        ClientContext referenceB(ClientOptions(2, 2002));
        ClientContext::Scope scope(referenceB);
        bobAlone = Draws(30);
    }
    // If both seeds gave the same sequence, the checks below could not notice one client drawing
    // the other's numbers.
    ASSERT_NE(aliceAlone, bobAlone);

    std::vector<int> aliceInTurn, bobInTurn;
    for (int i = 0; i < 30; ++i) {
        {
            ClientContext::Scope scope(a);
            aliceInTurn.push_back(Random::Range(0, 1000000));
        }
        {
            ClientContext::Scope scope(b);
            bobInTurn.push_back(Random::Range(0, 1000000));
            // Re-seeding one client leaves the other where it was.
            if (i == 9) Random::InitState(2002);
        }
    }
    EXPECT_EQ(aliceInTurn, aliceAlone);
    // Bob's draws for i = 0 to 9 are the start of his sequence. The re-seed after the tenth draw
    // goes back to the beginning, so the remaining 20 draws repeat bobAlone[0] to bobAlone[19],
    // not bobAlone[10] onwards.
    std::vector<int> bobExpected(bobAlone.begin(), bobAlone.begin() + 10);
    bobExpected.insert(bobExpected.end(), bobAlone.begin(), bobAlone.begin() + 20);
    EXPECT_EQ(bobInTurn, bobExpected);
}

struct IntRangeCase {
    int Min;
    int MaxExclusive;
};

// GoogleTest finds this through the argument's namespace and prints a failing case as "[0, 10)"
// instead of raw bytes. It must stay in the same namespace as the struct.
void PrintTo(const IntRangeCase& c, std::ostream* out) { *out << "[" << c.Min << ", " << c.MaxExclusive << ")"; }

class RandomIntRange : public RandomTest, public ::testing::WithParamInterface<IntRangeCase> {};

TEST_P(RandomIntRange, ExcludesTheTopAndReachesEveryOtherValue) {
    const auto [min, max] = GetParam();
    std::map<int, int> seen;
    for (int i = 0; i < 4000; ++i) {
        int value = Random::Range(min, max);
        ASSERT_GE(value, min);
        ASSERT_LT(value, max);
        ++seen[value];
    }
    // The widest range in the list has 10 values, so 4000 draws expect about 400 of each and a
    // missing value means it cannot be reached. The ranges must stay narrow: max - min is computed
    // as int and would overflow for the full range.
    EXPECT_EQ(seen.size(), static_cast<size_t>(max - min));
}

INSTANTIATE_TEST_SUITE_P(Ranges, RandomIntRange,
                         ::testing::Values(IntRangeCase{0, 2}, IntRangeCase{0, 10}, IntRangeCase{-5, 0},
                                           IntRangeCase{-3, 4}, IntRangeCase{-20, -13}, IntRangeCase{100, 101},
                                           IntRangeCase{INT_MAX - 3, INT_MAX}, IntRangeCase{INT_MIN, INT_MIN + 3}));

// A range whose top is at or below its bottom is not an error and its ends are not swapped: the
// first argument comes back.
TEST_F(RandomTest, EmptyIntRangeGivesItsMinimum) {
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(7, 3), 7);
    EXPECT_EQ(Random::Range(-1, -8), -1);
    EXPECT_EQ(Random::Range(INT_MAX, INT_MIN), INT_MAX);
}

TEST_F(RandomTest, FullIntRangeStaysInsideAndUsesBothSigns) {
    bool negative = false, positive = false;
    for (int i = 0; i < 200; ++i) {
        // The width of this range is 2^32 - 1, which does not fit in an int, so a generator that
        // subtracts the ends as ints would fail here.
        int value = Random::Range(INT_MIN, INT_MAX);
        EXPECT_LT(value, INT_MAX);
        negative |= value < 0;
        positive |= value > 0;
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
}

TEST_F(RandomTest, IntRangeIsEvenlySpread) {
    constexpr int DRAWS = 60000;
    int counts[6] = {};
    // The draw is used directly as an index, so this relies on the top, 6, being excluded.
    for (int i = 0; i < DRAWS; ++i) ++counts[Random::Range(0, 6)];
    // About 7 standard deviations of a fair die's count.
    for (int count : counts) EXPECT_NEAR(count, DRAWS / 6, 650);
}

// Unlike the int ranges, both ends belong to the range, and Max may be below Min, as in {5, -5}.
struct FloatRangeCase {
    float Min;
    float Max;
};

void PrintTo(const FloatRangeCase& c, std::ostream* out) { *out << "[" << c.Min << ", " << c.Max << "]"; }

class RandomFloatRange : public RandomTest, public ::testing::WithParamInterface<FloatRangeCase> {};

TEST_P(RandomFloatRange, StaysInsideAndReachesBothEnds) {
    const auto [a, b] = GetParam();
    const float low = std::min(a, b), high = std::max(a, b);
    // Scaling before subtracting gives 6e35 for the range of -3e38 to 3e38, while high - low would
    // be 6e38, above the largest float. For 0 to 1 the tolerance is 0.001, which 20000 draws
    // should come within about 20 times at each end.
    const float tolerance = high * 1e-3f - low * 1e-3f;  // no overflow for huge ranges
    // Each starts at the opposite end, so the first draw replaces both and an end never approached
    // shows up as a failure.
    float smallest = high, largest = low;
    for (int i = 0; i < 20000; ++i) {
        float value = Random::Range(a, b);
        ASSERT_GE(value, low);
        ASSERT_LE(value, high);
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
    }
    EXPECT_NEAR(smallest, low, tolerance);
    EXPECT_NEAR(largest, high, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Ranges, RandomFloatRange,
                         ::testing::Values(FloatRangeCase{0, 1}, FloatRangeCase{-2.5f, 2.5f},
                                           FloatRangeCase{10, 10.5f}, FloatRangeCase{-300, -100},
                                           FloatRangeCase{5, -5}, FloatRangeCase{-3e38f, 3e38f}));

TEST_F(RandomTest, FloatRangeOfOneValueGivesThatValue) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Random::Range(2.5f, 2.5f), 2.5f);
}

TEST_F(RandomTest, ValueCoversZeroToOneWithAMidpointMean) {
    double sum = 0;
    float smallest = 1, largest = 0;
    constexpr int DRAWS = 20000;
    for (int i = 0; i < DRAWS; ++i) {
        float value = Random::Value();
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        sum += value;
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
    }
    // The mean of 20000 even draws has a standard deviation of about 0.002, so 0.01 allows nearly
    // five of them.
    EXPECT_NEAR(sum / DRAWS, 0.5, 0.01);
    EXPECT_LT(smallest, 1e-3f);
    EXPECT_GT(largest, 1 - 1e-3f);
}

TEST_F(RandomTest, CirclePointsFillTheDiscEvenly) {
    constexpr int DRAWS = 20000;
    int innerHalf = 0;
    int quadrants[4] = {};
    for (int i = 0; i < DRAWS; ++i) {
        Vector2 p = Random::InsideUnitCircle();
        ASSERT_LE(glm::length(p), 1.0f + 1e-6f);
        innerHalf += glm::length(p) < 0.5f;
        // The two signs form a number from 0 to 3: a point with x and y both negative counts in
        // quadrant 1 + 2 = 3.
        ++quadrants[(p.x < 0 ? 1 : 0) + (p.y < 0 ? 2 : 0)];
    }
    // A radius of 0.5 holds a quarter of the area; a generator biased to the centre would put more there.
    EXPECT_NEAR(innerHalf, DRAWS / 4, 400);
    // Catches a generator that has the right radii but favours some directions. The standard
    // deviation of a quarter share is about 61, so 400 allows more than six.
    for (int count : quadrants) EXPECT_NEAR(count, DRAWS / 4, 400);
}

TEST_F(RandomTest, SpherePointsFillTheBallEvenly) {
    constexpr int DRAWS = 20000;
    int innerHalf = 0;
    int octants[8] = {};
    for (int i = 0; i < DRAWS; ++i) {
        Vector3 p = Random::InsideUnitSphere();
        ASSERT_LE(glm::length(p), 1.0f + 1e-6f);
        innerHalf += glm::length(p) < 0.5f;
        ++octants[(p.x < 0 ? 1 : 0) + (p.y < 0 ? 2 : 0) + (p.z < 0 ? 4 : 0)];
    }
    // A radius of 0.5 holds an eighth of the volume.
    EXPECT_NEAR(innerHalf, DRAWS / 8, 300);
    // The standard deviation here is about 47 around an expected 2500. Choosing the radius evenly
    // between 0 and 1 would put about 10000 points in the inner half instead.
    for (int count : octants) EXPECT_NEAR(count, DRAWS / 8, 300);
}

TEST_F(RandomTest, SphereSurfacePointsAreUnitDirectionsInEveryOctant) {
    constexpr int DRAWS = 20000;
    int octants[8] = {};
    Vector3 mean(0);
    for (int i = 0; i < DRAWS; ++i) {
        Vector3 p = Random::OnUnitSphere();
        ASSERT_NEAR(glm::length(p), 1.0f, 1e-5f);
        mean += p / static_cast<float>(DRAWS);
        ++octants[(p.x < 0 ? 1 : 0) + (p.y < 0 ? 2 : 0) + (p.z < 0 ? 4 : 0)];
    }
    for (int count : octants) EXPECT_NEAR(count, DRAWS / 8, 300);
    // Even directions cancel out: the mean of 20000 of them has a typical length of about 0.007,
    // so 0.03 leaves room for chance but not for a lean to one side.
    EXPECT_LT(glm::length(mean), 0.03f);
}

}  // namespace
