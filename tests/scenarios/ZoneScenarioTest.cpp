/*
 * Runs several simulated clients in one process and checks two things about the battle zone: the
 * damage it deals to characters outside it, and how its angles are read from the room properties.
 * Actions go through a chosen client with With, the cluster then runs so that calls can arrive,
 * and the results are compared on every client. Both tests start from the same unmoving zone, so
 * only placement and room values decide the outcome.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <vector>

#include "character/ZoneDamageViewId.h"
#include "match/BattleRoyalZoneManager.h"
#include "menu/GameRoomOptions.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "support/ClientCluster.h"

// The zone across clients: each owner hurts its own characters outside, and every copy mirrors it.
namespace {
using Z = BattleRoyalZoneManager;

constexpr const char* ANGLES_ERROR = "BattleZoneManager:CustomRoomPropertiesException";

// A zone of 40 m around (100, 100) that never moves.
ClientCluster::MatchOptions SmallZone() {
    ClientCluster::MatchOptions o;
    o.Settings.Zone.Start = ZoneCircleSetting{100, 100, 1};
    o.Settings.Zone.Stages.clear();
    return o;
}

TEST(ZoneDamage, EachOwnerHurtsItsOwnCharactersOutsideOncePerTickAndEveryClientSeesTheSame) {
    ClientCluster::Options options;
    options.Latency = 0.05;
    options.Jitter = 0.02;
    ClientCluster cluster(3, options);
    // Clients 0 and 1 share team 1, so the character of client 1 can be knocked down instead of
    // killed while its teammate stands.
    cluster.Spawn(0, 1);
    cluster.Spawn(1, 1);
    cluster.Spawn(2, 2);
    ClientCluster::MatchOptions match = SmallZone();
    ASSERT_TRUE(cluster.OpenMatch(match));
    ASSERT_TRUE(cluster.WaitForCharacters());
    ASSERT_TRUE(cluster.RunToPhase(BRPhaseType::Delivery));
    int outside = cluster.CharacterOf(0), knocked = cluster.CharacterOf(1), inside = cluster.CharacterOf(2);
    auto place = [&](int client, int view, float x, float z) {
        float y = match.Settings.Terrain.HeightAt(x, z) + 1;
        cluster.With(client, [&] { ClientCluster::Find<Character>(view)->GetTransform().SetPosition(Vector3(x, y, z)); });
    };
    // Both outer spots are about 113 m from the centre (80 m off on each axis), far beyond the 40
    // m radius.
    place(0, outside, 180, 180);
    place(1, knocked, 20, 20);
    place(2, inside, 100, 100);
    // Knocked down by the other team while its teammate stands: it bleeds out but the zone leaves it alone.
    cluster.ChangeHealth(2, knocked, -200, inside);
    // The hit takes time to travel, so wait until every copy is knocked down before any zone hits
    // are counted.
    ASSERT_TRUE(cluster.RunUntil([&] {
        return cluster.All([&] { return ClientCluster::Find<Character>(knocked)->IsKnockedDown; });
    }));

    // Declared before the subscriptions, so it is destroyed after them: their callbacks write into
    // it by reference.
    std::map<int, std::map<int, std::vector<float>>> zoneHits;  // client -> character -> changes
    std::vector<Subscription> subs;
    for (int i = 0; i < 3; ++i)
        cluster.With(i, [&, i] {
            subs.push_back(Character::EventChangeHealth->Subscribe([&, i](Character* c, int attacker, float value, Character::DamageType) {
                if (attacker == ZoneDamageViewId) zoneHits[i][c->ViewId()].push_back(value);
            }));
        });
    // The callbacks are in place before this phase starts, so its first tick is counted too.
    ASSERT_TRUE(cluster.RunToPhase(BRPhaseType::Zone1Stay));
    cluster.Run(5.0);
    // Back inside: the ticks stop, and the last one reaches everybody.
    place(0, outside, 110, 100);
    cluster.Run(1.5);

    // This reference stays valid while the lookups below add entries, because inserting into a
    // std::map does not move existing ones.
    const std::vector<float>& seen = zoneHits[0][outside];
    ASSERT_GE(seen.size(), 5u);
    ASSERT_LE(seen.size(), 7u);
    for (float v : seen) EXPECT_EQ(v, -2);
    for (int i = 0; i < 3; ++i) {
        // Whole lists are compared: a client that added its own damage to the owner's would show
        // extra entries.
        EXPECT_EQ(zoneHits[i][outside], seen) << "client " << i << " sees one change per tick, the owner's";
        EXPECT_TRUE(zoneHits[i][knocked].empty()) << "client " << i;
        EXPECT_TRUE(zoneHits[i][inside].empty()) << "client " << i;
    }
    // Six ticks, for example, leave 150 - 12 = 138.
    float health = 150 - 2 * static_cast<float>(seen.size());
    cluster.ForEachCopy(outside, [&](int i, Character& c) { EXPECT_EQ(c.HealthCurrent, health) << "client " << i; });

    // A character hidden by its owner takes no zone damage; shown again, it does.
    cluster.With(2, [&] { ClientCluster::Find<Character>(inside)->Owner().SetActive(false); });
    place(2, inside, 20, 180);
    // Long enough for several ticks, since 5 s outside gave at least five.
    cluster.Run(3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(zoneHits[i][inside].empty()) << "client " << i;
    cluster.With(2, [&] { ClientCluster::Find<Character>(inside)->Owner().SetActive(true); });
    cluster.Run(1.5);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(zoneHits[i][inside].empty()) << "client " << i;
}

TEST(ZoneAngles, AMissingOrMalformedRoomValueIsAnErrorOnEveryClientAndAGoodOneIsTaken) {
    ClientCluster cluster(2);
    ClientCluster::MatchOptions o = SmallZone();
    o.RoomProperties = WireTable{{"rmTp", int32_t{0}}};
    // Capturing starts before the match opens, because the missing value is reported while it
    // starts.
    LogCapture log;
    ASSERT_TRUE(cluster.OpenMatch(o));
    ASSERT_TRUE(cluster.WaitForCharacters());
    EXPECT_EQ(log.Find(ANGLES_ERROR).size(), 2u) << "each client reads the missing angles at its first run";

    auto angles = [&](int i) {
        std::vector<float> a;
        cluster.With(i, [&] { a = Z::Instance->Get()->battleZonesAngles; });
        return a;
    };
    // Set before the bad values, so that there are known angles to fall back on.
    std::vector<float> good = {15, 30, 45, 60, 90};
    auto set = [&](WireValue value) {
        // Cleared on each write, so the counts below belong to that value alone.
        log.Clear();
        cluster.With(0, [&] { RoomClient::SetRoomProperties(WireTable{{GameRoomOptions::ZONE_ANGLES_KEY, std::move(value)}}); });
        cluster.Run(0.5);
    };
    set(WireValue(good));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(angles(i), good) << "client " << i;
    EXPECT_TRUE(log.Find(ANGLES_ERROR).empty());

    // Too few entries, the right count with integers for floats, and five floats with one NaN:
    // each breaks a different rule.
    for (WireValue bad : {WireValue(std::vector<float>{1, 2, 3}), WireValue(std::vector<int32_t>{1, 2, 3, 4, 5}),
                          WireValue(std::vector<float>{1, 2, std::numeric_limits<float>::quiet_NaN(), 4, 5})}) {
        SCOPED_TRACE(bad.ToString());
        set(bad);
        EXPECT_EQ(log.Find(ANGLES_ERROR).size(), 2u);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(angles(i), good) << "client " << i << " keeps the last good angles";
    }
}
}  // namespace
