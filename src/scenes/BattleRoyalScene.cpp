/*
 * Builds the match scene in code from a MatchSettings value. Register makes the templates known
 * and gives the scene loader a callback; when that runs, it picks the settings and calls Build,
 * which creates the ground first and then what stands on it, the managers, zone, loot, screens,
 * effects and spawn points. Heights of placed objects come from the same terrain function that
 * fills the collider, so they agree with the ground. Build and BuildLoot also hand the match and
 * the item registry to Character::Match and CharacterInventorySystem::Registry, through which code
 * outside the scene reaches them.
 */
#include "scenes/BattleRoyalScene.h"

#include <mutex>
#include <string>

#include "character/Character.h"
#include "character/EffectsManager.h"
#include "character/items/CharacterInventorySystem.h"
#include "match/BattleRoyalContainersManager.h"
#include "match/BattleRoyalItemsManager.h"
#include "match/BattleRoyalGameManager.h"
#include "match/BattleRoyalSpawnManager.h"
#include "match/BattleRoyalZoneManager.h"
#include "match/CharacterMatch.h"
#include "match/GameCharacterManager.h"
#include "match/ItemSpawner.h"
#include "match/SpawnPoint.h"
#include "match/TeamsManager.h"
#include "platform/engine/Camera.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/rooms/NetworkView.h"
#include "scenes/ItemTemplates.h"
#include "scenes/MatchScreens.h"
#include "scenes/PlayerCharacterTemplate.h"

PerClient<std::optional<MatchSettings>> BattleRoyalScene::SettingsOverride;

const MatchSettings& BattleRoyalScene::DefaultSettings() {
    // Loaded on the first call and kept until the program ends, so the returned reference stays
    // valid; a client with an override does not cause the file to be read here.
    static const MatchSettings settings = DataFile::Load<MatchSettings>("match.json");
    return settings;
}

void BattleRoyalScene::Register() {
    static std::once_flag once;
    // Concurrent callers wait until the first one has finished, so none returns with the templates
    // half registered.
    std::call_once(once, [] {
        // The templates come before the scene because Build refers to them by name.
        PlayerCharacterTemplate::Register();
        ItemTemplates::Register();
        SceneLoader::Register(BUILD_INDEX, NAME, [](Scene& scene) {
            // Looked up when the scene is built, not when it is registered, so an override set
            // after Register still takes effect. An empty optional means the default settings.
            const std::optional<MatchSettings>& custom = *SettingsOverride;
            Build(scene, custom ? *custom : DefaultSettings());
        });
    });
}

void BattleRoyalScene::Build(Scene& scene, const MatchSettings& settings) {
    const TerrainSetting& terrain = settings.Terrain;
    SceneObject* ground = scene.CreateObject("MainTerrain");
    ground->SetLayer(MAP_LAYER);
    // Each factor is widened before the multiplication, so the product is not computed in int.
    std::vector<float> heights(static_cast<size_t>(terrain.Samples) * static_cast<size_t>(terrain.Samples));
    // Samples points span Samples - 1 gaps, so the last point lies on the far edge: 5 samples over
    // a size of 100 give a step of 25, at 0, 25, 50, 75 and 100. Samples must be at least 2, or
    // the divisor is 0.
    float step = terrain.Size / static_cast<float>(terrain.Samples - 1);
    // Rows run along x and follow each other in z: with 5 samples, the point x = 2, z = 1 is
    // stored at 1 * 5 + 2 = 7.
    for (int z = 0; z < terrain.Samples; ++z)
        for (int x = 0; x < terrain.Samples; ++x)
            heights[static_cast<size_t>(z) * static_cast<size_t>(terrain.Samples) + static_cast<size_t>(x)] =
                terrain.HeightAt(static_cast<float>(x) * step, static_cast<float>(z) * step);
    ground->Add<TerrainCollider>()->SetHeights(terrain.Samples, terrain.Samples, terrain.Size, terrain.Size,
                                               std::move(heights));

    SceneObject* map = scene.CreateObject("MapBuildings");
    for (size_t i = 0; i < settings.Buildings.size(); ++i) {
        const BuildingSetting& b = settings.Buildings[i];
        SceneObject* building = scene.CreateObject("Building" + std::to_string(i), &map->GetTransform());
        building->SetLayer(MAP_LAYER);
        // The box is centred on its object, so it is raised by half its height to stand on the
        // ground: ground at 10 and SizeY 6 put the middle at 13 and the base at 10. The ground is
        // sampled only under the middle, so on a slope one side sinks in and the other may hang
        // free.
        building->GetTransform().SetPosition(Vector3(b.X, terrain.HeightAt(b.X, b.Z) + b.SizeY / 2, b.Z));
        building->Add<BoxCollider>()->SetSize(Vector3(b.SizeX, b.SizeY, b.SizeZ));
    }

    SceneObject* ladders = scene.CreateObject("Ladders");
    for (size_t i = 0; i < settings.Ladders.size(); ++i) {
        const LadderSetting& l = settings.Ladders[i];
        SceneObject* ladder = scene.CreateObject("Ladder" + std::to_string(i), &ladders->GetTransform());
        ladder->SetLayer(LADDER_LAYER);
        // Raised by half its height like a building, then turned by its yaw about the vertical
        // axis.
        ladder->GetTransform().SetPositionAndRotation(Vector3(l.X, terrain.HeightAt(l.X, l.Z) + l.Height / 2, l.Z),
                                                      Math::Euler(0, l.Yaw, 0));
        auto* volume = ladder->Add<BoxCollider>();
        volume->SetSize(Vector3(LADDER_WIDTH, l.Height, LADDER_DEPTH));
        // Walked into, not against: a character in front of it finds it with its ladder check.
        volume->SetIsTrigger(true);
    }

    SceneObject* managers = scene.CreateObject("GameManagers");
    managers->Add<NetworkView>()->SetViewId(GAME_MANAGER_VIEW_ID);
    auto* clock = managers->Add<BattleRoyalGameManager>();
    clock->startMode = settings.ModeType();
    clock->phaseDurations = settings.Phases;
    managers->Add<TeamsManager>();
    auto* registry = managers->Add<GameCharacterManager>();
    // The prefab is given by name, so it has to be registered before a character is made from it.
    registry->PlayerCharacterPrefab = PlayerCharacterTemplate::NAME;
    // Kept for the end of this method, where the spawn points are added to its list.
    auto* spawns = managers->Add<BattleRoyalSpawnManager>();
    auto* characterMatch = managers->Add<CharacterMatch>();
    characterMatch->matchCamera = scene.CreateObject(MATCH_CAMERA)->Add<Camera>();
    Character::Match->Set(characterMatch);
    // Adds the zone manager to this same object, beside the managers above.
    BuildZone(scene, *managers, settings);

    BuildLoot(scene, settings);
    MatchScreens::Build(scene, MatchScreens::DefaultSettings());

    SceneObject* effects = scene.CreateObject("Effects");
    auto* effectsManager = effects->Add<EffectsManager>();
    // Makes one effect object under "Effects" and returns a reference to its particle system for
    // the manager's field.
    auto particles = [&](const char* name) {
        SceneObject* o = scene.CreateObject(name, &effects->GetTransform());
        auto* system = o->Add<ParticleSystem>();
        // Burst effects: emitted by hand where something is hit, never on their own.
        system->PlayOnCreate = false;
        system->Loop = false;
        system->RateOverTime = 0;
        system->Duration = 1;
        system->StartLifetime = 0.5f;
        return Ref<ParticleSystem>(system);
    };
    effectsManager->ShotsCollisionsFx = particles("ShotsCollisionsFx");
    effectsManager->ShotsBloodFx = particles("ShotsBloodFx");
    effectsManager->ShotsMetalFx = particles("ShotsMetalFx");
    effectsManager->MedicalFx = particles("MedicalFx");

    SceneObject* points = scene.CreateObject("SpawnPoints");
    for (size_t i = 0; i < settings.SpawnPoints.size(); ++i) {
        const SpawnPointSetting& p = settings.SpawnPoints[i];
        SceneObject* point = scene.CreateObject("SpawnPoint" + std::to_string(i), &points->GetTransform());
        // One unit above the ground, so a point over terrain at 12 sits at 13.
        point->GetTransform().SetPosition(Vector3(p.X, terrain.HeightAt(p.X, p.Z) + 1, p.Z));
        // The list keeps the order of the settings: entry i is the object "SpawnPoint" + i.
        spawns->spawnPoints.emplace_back(point->Add<SpawnPoint>());
    }
}

void BattleRoyalScene::BuildZone(Scene& scene, SceneObject& managers, const MatchSettings& settings) {
    const ZoneSetting& zone = settings.Zone;
    SceneObject* zones = scene.CreateObject("BattleZones");
    // Puts a circle's centre on the terrain and applies its one Scale value to all three axes. The
    // start zone and the stage targets both go through here, so their places and scales are
    // directly comparable.
    auto place = [&](const std::string& name, const ZoneCircleSetting& circle) {
        SceneObject* o = scene.CreateObject(name, &zones->GetTransform());
        o->GetTransform().SetPosition(Vector3(circle.X, settings.Terrain.HeightAt(circle.X, circle.Z), circle.Z));
        o->GetTransform().SetLocalScale(Vector3(circle.Scale));
        return o;
    };
    auto* manager = managers.Add<BattleRoyalZoneManager>();
    manager->battleZone = place("BattleZone", zone.Start);
    // Hidden until the delivery phase.
    manager->battleZone->SetActive(false);
    // The targets only lend their place and scale.
    for (size_t i = 0; i < zone.Stages.size(); ++i) {
        // Names count from 1 while the list counts from 0: stage 0 is "BattleZoneTarget1" and
        // lands in battleZones[0].
        SceneObject* target = place("BattleZoneTarget" + std::to_string(i + 1), zone.Stages[i]);
        target->SetActive(false);
        manager->battleZones.emplace_back(target);
    }
    manager->damageBase = zone.DamageBase;
    manager->damageAdding = zone.DamageAdding;
}

void BattleRoyalScene::BuildLoot(Scene& scene, const MatchSettings& settings) {
    SceneObject* itemsObject = scene.CreateObject("ItemsManager");
    itemsObject->GetTransform().SetPosition(Vector3(0, ITEMS_STORE_DEPTH, 0));
    itemsObject->Add<NetworkView>()->SetViewId(ITEMS_MANAGER_VIEW_ID);
    itemsObject->Add<BattleRoyalContainersManager>();

    // Spots, groups and items are made in the file's order, so every client numbers the scene items alike.
    SceneObject* spots = scene.CreateObject("LootSpots");
    for (size_t i = 0; i < settings.LootSpots.size(); ++i) {
        const LootSpotSetting& spot = settings.LootSpots[i];
        SceneObject* spotObject = scene.CreateObject("LootSpot" + std::to_string(i), &spots->GetTransform());
        spotObject->GetTransform().SetPosition(Vector3(spot.X, settings.Terrain.HeightAt(spot.X, spot.Z), spot.Z));
        auto* spawner = spotObject->Add<ItemSpawner>();
        // Makes one child object per group with the group's items under it, and records the group
        // in the list passed as into. The three calls below differ only in the source list, the
        // name and that target list.
        auto groups = [&](const std::vector<LootGroupSetting>& list, const char* name, std::vector<Ref<SceneObject>>& into) {
            for (size_t g = 0; g < list.size(); ++g) {
                SceneObject* group = scene.CreateObject(name + std::to_string(g), &spotObject->GetTransform());
                // Turned off before its items are created, so they come in under a parent that is
                // already inactive.
                group->SetActive(false);
                for (size_t k = 0; k < list[g].Items.size(); ++k) {
                    // Items lie in a row along x from the spot: item 0 on it, item 3 at 3 * 0.5 =
                    // 1.5. They all keep the spot's height, as the ground is not sampled again for
                    // each.
                    Vector3 at = spotObject->GetTransform().Position() + Vector3(LOOT_ITEM_SPACING * static_cast<float>(k), 0, 0);
                    SceneObject* item = scene.Instantiate(ItemTemplates::Name(static_cast<ItemId>(list[g].Items[k])), at,
                                                          Quaternion(1, 0, 0, 0), &group->GetTransform());
                    // AllItems gathers the items of all three kinds of group, in the order they
                    // are made, while the group lists hold only the group objects.
                    spawner->AllItems.emplace_back(item);
                }
                into.emplace_back(group);
            }
        };
        groups(spot.WeaponsAndAmmo, "WeaponsAndAmmo", spawner->WeaponsAndAmmo);
        groups(spot.MedicalsAndAmmo1, "MedicalsAndAmmo1", spawner->MedicalsAndAmmo1);
        groups(spot.MedicalsAndAmmo2, "MedicalsAndAmmo2", spawner->MedicalsAndAmmo2);
    }

    auto* registry = itemsObject->Add<BattleRoyalItemsManager>();
    // Indexed directly by item id, so it has ITEM_ID_COUNT entries. The loop starts at 1 and id 0
    // keeps its empty name.
    registry->itemsInstancies.assign(ITEM_ID_COUNT, std::string());
    for (int id = 1; id < ITEM_ID_COUNT; ++id) registry->itemsInstancies[static_cast<size_t>(id)] = ItemTemplates::Name(static_cast<ItemId>(id));
    // Called once the name table is complete, and before the registry is handed over, so whoever
    // fetches it finds it initialised.
    registry->InitItemsList();
    CharacterInventorySystem::Registry->Set(registry);
}
