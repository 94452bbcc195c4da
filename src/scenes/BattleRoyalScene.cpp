#include "scenes/BattleRoyalScene.h"

#include <mutex>
#include <string>

#include "character/Character.h"
#include "character/EffectsManager.h"
#include "match/BattleRoyalGameManager.h"
#include "match/BattleRoyalSpawnManager.h"
#include "match/CharacterMatch.h"
#include "match/GameCharacterManager.h"
#include "match/SpawnPoint.h"
#include "match/TeamsManager.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/TerrainCollider.h"
#include "platform/rooms/NetworkView.h"
#include "scenes/PlayerCharacterTemplate.h"

PerClient<std::optional<MatchSettings>> BattleRoyalScene::SettingsOverride;

const MatchSettings& BattleRoyalScene::DefaultSettings() {
    static const MatchSettings settings = DataFile::Load<MatchSettings>("match.json");
    return settings;
}

void BattleRoyalScene::Register() {
    static std::once_flag once;
    std::call_once(once, [] {
        PlayerCharacterTemplate::Register();
        SceneLoader::Register(BUILD_INDEX, NAME, [](Scene& scene) {
            const std::optional<MatchSettings>& custom = *SettingsOverride;
            Build(scene, custom ? *custom : DefaultSettings());
        });
    });
}

void BattleRoyalScene::Build(Scene& scene, const MatchSettings& settings) {
    const TerrainSetting& terrain = settings.Terrain;
    SceneObject* ground = scene.CreateObject("MainTerrain");
    ground->SetLayer(MAP_LAYER);
    std::vector<float> heights(static_cast<size_t>(terrain.Samples) * static_cast<size_t>(terrain.Samples));
    float step = terrain.Size / static_cast<float>(terrain.Samples - 1);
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
        building->GetTransform().SetPosition(Vector3(b.X, terrain.HeightAt(b.X, b.Z) + b.SizeY / 2, b.Z));
        building->Add<BoxCollider>()->SetSize(Vector3(b.SizeX, b.SizeY, b.SizeZ));
    }

    SceneObject* managers = scene.CreateObject("GameManagers");
    managers->Add<NetworkView>()->SetViewId(GAME_MANAGER_VIEW_ID);
    auto* clock = managers->Add<BattleRoyalGameManager>();
    clock->startMode = settings.ModeType();
    clock->phaseDurations = settings.Phases;
    managers->Add<TeamsManager>();
    auto* registry = managers->Add<GameCharacterManager>();
    registry->PlayerCharacterPrefab = PlayerCharacterTemplate::NAME;
    auto* spawns = managers->Add<BattleRoyalSpawnManager>();
    Character::Match->Set(managers->Add<CharacterMatch>());

    SceneObject* effects = scene.CreateObject("Effects");
    auto* effectsManager = effects->Add<EffectsManager>();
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
        point->GetTransform().SetPosition(Vector3(p.X, terrain.HeightAt(p.X, p.Z) + 1, p.Z));
        spawns->spawnPoints.emplace_back(point->Add<SpawnPoint>());
    }
}
