/*
 * Checks the evaluation of keyed curves and the rules for their keys. A table of named cases
 * compares single evaluations with values worked out by hand, covering smooth segments, steps,
 * clamping and curves with one key or none. The remaining tests build curves through AddKey or the
 * constructor and check order, replacement, refusal and odd times.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Curve.h"

namespace {

// As a tangent this marks a step: the segment holds its left value until the right key. It works
// from either side, as the left key's out tangent or the right key's in tangent. As a time or
// value it is refused.
constexpr float INF = std::numeric_limits<float>::infinity();

struct CurveCase {
    std::string Name;
    Curve Shape;
    float Time;
    float Expected;
};

// Lets GoogleTest print a failing case by name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const CurveCase& c) { return out << c.Name; }

// Left key leaves with slope 2, right key arrives with slope -1, over a
// segment of length 2. The unused tangents are large so that taking the
// wrong one shows.
Curve HermiteSegment() { return Curve({{0, 0, 100, 2}, {2, 4, -1, 100}}); }

// Rises 0 -> 10 over [1, 3], then holds 10 until jumping to 2 at time 5.
Curve RiseThenStep() { return Curve({{1, 0, 0, 5}, {3, 10, 5, INF}, {5, 2, 0, 0}}); }

class CurveEvaluate : public ::testing::TestWithParam<CurveCase> {};

// Key fields are time, value, in tangent and out tangent. In the smooth part of RiseThenStep both
// tangents are 5, the slope of the straight line, so at time 2 their terms cancel (1.25 - 1.25)
// and 0.5 * 10 = 5 remains.
TEST_P(CurveEvaluate, GivesTheExpectedValue) {
    const CurveCase& c = GetParam();
    EXPECT_NEAR(c.Shape.Evaluate(c.Time), c.Expected, 1e-5f);
}

// Hermite values by hand: h00 = 2s^3-3s^2+1, h10 = s^3-2s^2+s, h01 = -2s^3+3s^2,
// h11 = s^3-s^2, value = h00*v0 + h10*out0*len + h01*v1 + h11*in1*len.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurveEvaluate,
    ::testing::Values(
        CurveCase{"LinearMidpoint", Curve::Linear(0, 0, 1, 1), 0.5f, 0.5f},
        CurveCase{"LinearQuarterOfOffsetSegment", Curve::Linear(2, 10, 6, -10), 3, 5},
        CurveCase{"LinearReversedArguments", Curve::Linear(6, -10, 2, 10), 3, 5},
        CurveCase{"EaseMidpointIsAverage", Curve({{0, 2}, {4, 6}}), 2, 4},
        // s = 0.25: 0.84375*2 + 0.15625*6 = 2.625; zero tangents ease out of the first key.
        CurveCase{"EaseQuarter", Curve({{0, 2}, {4, 6}}), 1, 2.625f},
        // s = 0.25: 0.140625*4 + 0.15625*4 + (-0.046875)*(-2) = 1.28125
        CurveCase{"HermiteQuarter", HermiteSegment(), 0.5f, 1.28125f},
        // s = 0.5: 0.125*4 + 0.5*4 + (-0.125)*(-2) = 2.75
        CurveCase{"HermiteHalf", HermiteSegment(), 1, 2.75f},
        CurveCase{"HermiteAtLeftKey", HermiteSegment(), 0, 0},
        CurveCase{"HermiteAtRightKey", HermiteSegment(), 2, 4},
        CurveCase{"ClampedBeforeFirstKey", HermiteSegment(), -50, 0},
        CurveCase{"ClampedAfterLastKey", HermiteSegment(), 50, 4},
        CurveCase{"StepHoldsLeftValue", RiseThenStep(), 4.99f, 10},
        CurveCase{"StepJumpsAtRightKey", RiseThenStep(), 5, 2},
        CurveCase{"SegmentBeforeStepIsSmooth", RiseThenStep(), 2, 5},
        CurveCase{"StepFromInfiniteInTangent", Curve({{0, 1, 0, 0}, {1, 3, -INF, 0}}), 0.9f, 1},
        CurveCase{"UnsortedKeysAreSorted", Curve({{4, 6}, {0, 2}, {2, 4}}), 3, 5},
        CurveCase{"ConstantEverywhere", Curve::Constant(7.5f), -1000, 7.5f},
        CurveCase{"SingleKey", Curve({{3, -2, 5, 5}}), 10, -2},
        CurveCase{"EmptyCurve", Curve(), 1, 0}),
    [](const ::testing::TestParamInfo<CurveCase>& info) { return info.param.Name; });

TEST(Curve, KeysStaySortedAsTheyAreAdded) {
    Curve curve;
    // The order makes keys land at the front (-1), in the middle (2 and 0) and at the end (10).
    for (float time : {3.0f, -1.0f, 2.0f, 0.0f, 10.0f}) curve.AddKey({time, time * 2});
    ASSERT_EQ(curve.KeyCount(), 5u);
    // Strictly less, so two keys sharing a time would fail as well.
    for (size_t i = 1; i < curve.KeyCount(); ++i) EXPECT_LT(curve.Keys()[i - 1].Time, curve.Keys()[i].Time);
    EXPECT_FLOAT_EQ(curve.Evaluate(2), 4);
}

TEST(Curve, KeyAtAnExistingTimeReplacesIt) {
    Curve curve({{0, 0}, {1, 1}, {1, 9}});
    ASSERT_EQ(curve.KeyCount(), 2u);
    EXPECT_FLOAT_EQ(curve.Evaluate(1), 9);
    // Omitted tangents are zero, so the midpoint is the average of 0 and 9. Had the first key at
    // time 1 survived, this would be 0.5.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 4.5f);
}

TEST(Curve, RefusesKeysThatCannotBeOrdered) {
    Curve curve({{0, 1}});
    // NaN compares false with every number, so it has no place in a sorted list.
    EXPECT_THROW(curve.AddKey({std::numeric_limits<float>::quiet_NaN(), 0}), std::invalid_argument);
    EXPECT_THROW(curve.AddKey({INF, 0}), std::invalid_argument);
    EXPECT_THROW(curve.AddKey({1, INF}), std::invalid_argument);
    // A refused key must leave the curve as it was, with its single key.
    EXPECT_EQ(curve.KeyCount(), 1u);
}

// A NaN time is neither before, after nor between keys, so the result must be fixed by rule and
// not by how the comparisons happen to fall.
TEST(Curve, NanTimeEvaluatesToTheFirstKey) {
    EXPECT_FLOAT_EQ(Curve::Linear(0, 3, 1, 5).Evaluate(std::numeric_limits<float>::quiet_NaN()), 3);
}

TEST(Curve, LinearCurveOfOneInstantIsThatValue) {
    // Both ends share time 2, so a slope of (8 - 1) / 0 must not be computed. The second key
    // replaces the first, leaving 8 everywhere.
    Curve curve = Curve::Linear(2, 1, 2, 8);
    EXPECT_EQ(curve.KeyCount(), 1u);
    EXPECT_FLOAT_EQ(curve.Evaluate(0), 8);
}

}  // namespace
