/*
 * Checks the hash that turns a team name into a team id and the options a new room is created
 * with. The hash tests compare fixed results and then measure the spread over thousands of similar
 * names. The options test reads back the properties that the other clients of the room rely on.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "menu/GameRoomOptions.h"
#include "menu/MatchmakerManagerV2.h"
#include "support/TestClient.h"

namespace {
TEST(TeamIdHash, IsFixedForATextAndSpreadsNamesOverTheWholeRange) {
    // Fixed values: every client, device and run must compute these.
    EXPECT_EQ(MatchmakerManagerV2::TeamIdHash("Falcon-tbl57"), MatchmakerManagerV2::TeamIdHash(std::string("Falcon-tbl") + "57"));
    EXPECT_EQ(MatchmakerManagerV2::TeamIdHash(""), -1421968373);
    EXPECT_EQ(MatchmakerManagerV2::TeamIdHash("Falcon"), -1016139768);

    std::set<int32_t> seen;
    int negative = 0, highBitsSet[4] = {0, 0, 0, 0};
    const int count = 4000;
    for (int i = 0; i < count; ++i) {
        int32_t id = MatchmakerManagerV2::TeamIdHash("Player" + std::to_string(i));
        EXPECT_NE(id, 0) << "0 reads as no team";
        seen.insert(id);
        negative += id < 0;
        auto bits = static_cast<uint32_t>(id);
        // Counts how often bits 28 to 31 are set, since a weak hash of short, similar names tends
        // to leave the high bits uneven.
        for (int b = 0; b < 4; ++b) highBitsSet[b] += (bits >> (28 + b)) & 1u;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(count)) << "neighbouring names do not collide";
    // With 4000 names a bit should be set about 2000 times, and 1600 to 2400 is accepted.
    for (int b = 0; b < 4; ++b) EXPECT_NEAR(highBitsSet[b], count / 2, count / 10) << "bit " << 28 + b;
    EXPECT_NEAR(negative, count / 2, count / 10);
}

TEST(GameRoomOptions, CarryTheRoomTypeTheStartTimeAndFiveZoneAngles) {
    TestClient client;
    RoomOptions options = GameRoomOptions::Make(RoomType::BattleRoyalTeamGame, 16);
    EXPECT_EQ(options.Properties.at("rmTp"), WireValue(int32_t{1}));
    // The stored type matters too: the start time has to be a double.
    EXPECT_TRUE(options.Properties.at("gmSt").Is<double>());
    const auto& angles = options.Properties.at("gmBz").As<std::vector<float>>();
    ASSERT_EQ(angles.size(), 5u);
    for (float a : angles) EXPECT_TRUE(a >= 0 && a <= 180) << a;
    // Only the room type is listed; the start time and the angles are properties but not listed
    // ones.
    EXPECT_EQ(options.ListedProperties, std::vector<std::string>{"rmTp"});
    EXPECT_FALSE(options.RemoveLeaversObjects) << "a leaver's character stays in the match";
    EXPECT_FALSE(GameRoomOptions::Make(RoomType::BattleRoyalVsAISoloGame, 16).Visible);
}
}  // namespace
