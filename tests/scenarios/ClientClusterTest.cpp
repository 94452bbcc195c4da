/*
 * Checks the support class that runs several simulated clients in one process: each has its own
 * identity and stored preferences, and characters placed with Spawn can share a team. Code passed
 * to With(i) runs as client i. Spawn has to come before the match is opened.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/prefs/Prefs.h"
#include "platform/rooms/RoomClient.h"
#include "platform/services/OperatingSystem.h"
#include "support/ClientCluster.h"

TEST(ClientCluster, EachClientHasItsOwnDeviceIdPreferencesAndRoomClient) {
    ClientCluster cluster(3, 42);
    std::set<std::string> ids;
    for (int i = 0; i < 3; ++i)
        cluster.With(i, [&] {
            EXPECT_EQ(OperatingSystem::DeviceUniqueIdentifier(), cluster.DeviceId(i));
            ids.insert(cluster.DeviceId(i));
            Prefs::SetInt("entr_atp", i);
            EXPECT_EQ(RoomClient::Nickname(), "Player" + std::to_string(i));
        });
    EXPECT_EQ(ids.size(), 3u);
    // Read back in a second loop, after each client has written the same key: a shared store would
    // return 2 for all three.
    for (int i = 0; i < 3; ++i) cluster.With(i, [&] { EXPECT_EQ(Prefs::GetInt("entr_atp"), i); });
    ClientCluster again(3, 42);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(again.DeviceId(i), cluster.DeviceId(i)) << "the same seed gives the same devices";
}

// Client 0 hits its copy of a character that client 1 owns. Client 2 holds the victim's standing
// teammate, so the result is a knock-down and not a death.
TEST(ClientCluster, ASpawnedTeamKnocksDownWhereTheOwnerDecidesAndEveryClientMirrors) {
    ClientCluster cluster(3);
    auto victim = cluster.Spawn(/*owner*/ 1, /*team*/ 7);
    auto teammate = cluster.Spawn(/*owner*/ 2, /*team*/ 7);
    ASSERT_TRUE(cluster.StartBattle());
    cluster.With(0, [&] {
        EXPECT_EQ(cluster.Find<Character>(victim)->TeamId, cluster.Find<Character>(teammate)->TeamId);
        EXPECT_NE(cluster.Find<Character>(victim)->TeamId, cluster.Find<Character>(ClientCluster::Player{0})->TeamId)
            << "a client not spawned plays alone";
        cluster.Find<Character>(victim)->ChangeHealth(-200, 3001, Character::DamageType::Weapon);
    });
    cluster.Run(0.2);
    for (int i = 0; i < cluster.Size(); ++i)
        cluster.With(i, [&] {
            EXPECT_TRUE(cluster.Find<Character>(victim)->IsKnockedDown) << "client " << i;
            EXPECT_TRUE(cluster.Find<Character>(victim)->IsLive) << "client " << i;
        });
}

// With two clients the valid owners are 0 and 1. Once the match is open even owner 0 is refused.
TEST(ClientCluster, SpawningAfterTheMatchOpenedOrForAMissingClientIsRefused) {
    ClientCluster cluster(2);
    EXPECT_THROW(cluster.Spawn(2, 1), std::out_of_range);
    EXPECT_THROW(cluster.Spawn(-1, 1), std::out_of_range);
    ASSERT_TRUE(cluster.OpenMatch());
    EXPECT_THROW(cluster.Spawn(0, 1), std::logic_error);
}
