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
    for (int i = 0; i < 3; ++i) cluster.With(i, [&] { EXPECT_EQ(Prefs::GetInt("entr_atp"), i); });
    ClientCluster again(3, 42);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(again.DeviceId(i), cluster.DeviceId(i)) << "the same seed gives the same devices";
}
