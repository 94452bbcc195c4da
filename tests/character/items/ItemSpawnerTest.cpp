/*
 * Checks the odds of ItemSpawner::SpawnItem by calling it 40000 times on one spot and counting
 * which groups it switched on. The first test fills the spot's three lists, hides every group
 * before a draw, reads the active flags back after it and compares the totals with fractions of
 * 101. The second test gives the spot no groups and asks only that the call does not throw.
 */
#include <gtest/gtest.h>

#include <array>

#include "match/ItemSpawner.h"
#include "platform/engine/Random.h"
#include "support/TestClient.h"

// The roll of one loot spot, over many draws.
namespace {
TEST(ItemSpawner, ShowsGroupsWithTheRollsProbabilities) {
    TestClient client(42);
    Scene& scene = client.GetScene();
    ItemSpawner* spawner = scene.CreateObject("Spot")->Add<ItemSpawner>();
    auto group = [&](std::vector<Ref<SceneObject>>& into, int count) {
        for (int i = 0; i < count; ++i) {
            SceneObject* g = scene.CreateObject("Group");
            g->SetActive(false);
            into.emplace_back(g);
        }
    };
    group(spawner->WeaponsAndAmmo, 3);
    group(spawner->MedicalsAndAmmo1, 2);
    group(spawner->MedicalsAndAmmo2, 2);

    const int draws = 40000;
    int empty = 0, weapon = 0, medical = 0, second = 0;
    std::array<int, 3> weaponPicks{};
    for (int n = 0; n < draws; ++n) {
        // Each draw starts from hidden groups, so that the flags read afterwards belong to this
        // draw alone.
        for (auto* list : {&spawner->WeaponsAndAmmo, &spawner->MedicalsAndAmmo1, &spawner->MedicalsAndAmmo2})
            for (auto& g : *list) g->SetActive(false);
        spawner->SpawnItem();
        auto shown = [](const std::vector<Ref<SceneObject>>& list) {
            int count = 0;
            for (auto& g : list) count += g->IsActive();
            return count;
        };
        int w = shown(spawner->WeaponsAndAmmo), m1 = shown(spawner->MedicalsAndAmmo1), m2 = shown(spawner->MedicalsAndAmmo2);
        ASSERT_LE(w + m1, 1) << "one weapon group or one first medical group at most";
        ASSERT_LE(m2, m1) << "a second medical group only with a first";
        if (w + m1 == 0) ++empty;
        weapon += w;
        medical += m1;
        second += m2;
        for (size_t i = 0; i < 3; ++i) weaponPicks[i] += spawner->WeaponsAndAmmo[i]->IsActive();
    }
    auto share = [&](int count) { return static_cast<double>(count) / draws; };
    EXPECT_NEAR(share(empty), 41.0 / 101, 0.01);
    // 60/101 for showing something times 70/101 for a weapon is 4200/10201, about 0.412 or 16470
    // of the 40000 draws. The standard deviation of such a share is about 0.0025, so 0.01 leaves
    // room for chance; fewer draws would need a wider tolerance.
    EXPECT_NEAR(share(weapon), 60.0 / 101 * 70.0 / 101, 0.01);
    EXPECT_NEAR(share(medical), 60.0 / 101 * 31.0 / 101, 0.01);
    EXPECT_NEAR(share(second), 60.0 / 101 * 31.0 / 101 * 70.0 / 101, 0.01);
    for (int picks : weaponPicks) EXPECT_NEAR(static_cast<double>(picks) / weapon, 1.0 / 3, 0.02) << "groups are chosen uniformly";
}

TEST(ItemSpawner, ASpotWithoutGroupsStaysEmpty) {
    TestClient client;
    ItemSpawner* spawner = client.GetScene().CreateObject("Spot")->Add<ItemSpawner>();
    for (int n = 0; n < 200; ++n) EXPECT_NO_THROW(spawner->SpawnItem());
}
}  // namespace
