#include <gtest/gtest.h>

#include "soak/SoakReport.h"

// The soak's bookkeeping: what was due where, what got lost, duplicated or
// reordered, and how long the others took to notice a killed client.
TEST(SoakReport, CountsDueLostDuplicatedAndReorderedCallsPerReceiver) {
    SoakReport report;
    for (const char* line : {"J 10 1", "S 11 0", "S 12 1", "S 13 2", "S 14 3", "D 20 lost", "J 25 3", "S 26 4"})
        ASSERT_TRUE(report.Add(0, line)) << line;
    // Client 1 joined after call 0 was sent, so that one was not due there; call 3 is lost.
    for (const char* line : {"J 11.5 2", "C 12.2 0 1 12", "C 13.5 0 2 13", "C 13.6 0 2 13", "C 26.5 0 4 26"})
        ASSERT_TRUE(report.Add(1, line)) << line;
    // Client 2 was in throughout and got 0 and 1 the wrong way round, and never call 4.
    for (const char* line : {"J 1 4", "C 12.5 0 1 12", "C 12.6 0 0 11", "C 13.1 0 2 13", "C 14.2 0 3 14", "U 30 50"})
        ASSERT_TRUE(report.Add(2, line)) << line;
    EXPECT_FALSE(report.Add(2, "what is this"));
    EXPECT_FALSE(report.Add(2, "C 12"));

    auto s = report.Summarise(40);
    EXPECT_EQ(s.Due, 4 + 5);
    EXPECT_EQ(s.Lost, 1 + 1);
    EXPECT_EQ(s.Duplicated, 1);
    EXPECT_EQ(s.Reordered, 1);
    EXPECT_EQ(s.Disconnects, 1);
    EXPECT_NEAR(s.Max, 1.6, 1e-9);
    EXPECT_NEAR(s.P50, 0.5, 1e-9);
    EXPECT_NEAR(s.OverOneSecond, 1.0 / 7, 1e-9);
}

TEST(SoakReport, AKilledClientsLastCallsAreNotDueAndEachOtherClientsNoticeIsTimed) {
    SoakReport report;
    for (const char* line : {"J 0 1", "S 50 0", "S 99 1"}) report.Add(0, line);
    for (const char* line : {"J 0 2", "C 50.2 0 0 50", "L 104.5 1"}) report.Add(1, line);
    for (const char* line : {"J 0 3", "C 50.3 0 0 50"}) report.Add(2, line);
    report.Killed(0, 100);
    auto s = report.Summarise(120);
    EXPECT_EQ(s.Due, 2) << "call 1 went out within the kill margin";
    EXPECT_EQ(s.Lost, 0);
    ASSERT_EQ(s.KillNotices.size(), 2u);
    EXPECT_EQ(s.KillNotices[0].Client, 1);
    EXPECT_NEAR(s.KillNotices[0].Seconds, 4.5, 1e-9);
    EXPECT_EQ(s.KillNotices[1].Client, 2);
    EXPECT_LT(s.KillNotices[1].Seconds, 0) << "never noticed";
    EXPECT_NE(SoakReport::Describe(s).find("client 2 never noticed"), std::string::npos);
}
