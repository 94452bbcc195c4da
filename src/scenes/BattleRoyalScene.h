#pragma once

#include <optional>

#include "platform/engine/ClientContext.h"
#include "scenes/MatchSettings.h"

class Scene;
class SceneObject;

// The battle-royale match scene "BattleRoyal": the terrain "MainTerrain" and
// the buildings on the map layer (10), the ladders on the ladder layer (22), the match managers with their fixed
// view ids, the loot spots with their hidden item groups, the battle zone with its targets, and the spawn
// points, all from data/match.json.
class BattleRoyalScene {
public:
    static constexpr const char* NAME = "BattleRoyal";
    static constexpr int BUILD_INDEX = 1;
    static constexpr int MAP_LAYER = 10;
    static constexpr int LADDER_LAYER = 22;
    // Metres of a ladder's volume across its face and through it (half in front of its line, half behind).
    static constexpr float LADDER_WIDTH = 0.8f;
    static constexpr float LADDER_DEPTH = 1.0f;
    static constexpr int GAME_MANAGER_VIEW_ID = 1;
    static constexpr int ITEMS_MANAGER_VIEW_ID = 2;
    // The camera object the interaction scan looks through.
    static constexpr const char* MATCH_CAMERA = "MatchCamera";
    // Where the item registry keeps items that are held or not yet shown: out of sight, under the map.
    static constexpr float ITEMS_STORE_DEPTH = -500;
    // Items of one loot group lie this far apart.
    static constexpr float LOOT_ITEM_SPACING = 0.5f;

    // Registers the scene and the player character template once.
    static void Register();
    // Per client: settings that replace data/match.json in the next build (tools, tests).
    static PerClient<std::optional<MatchSettings>> SettingsOverride;
    // data/match.json, read once.
    static const MatchSettings& DefaultSettings();

    static void Build(Scene& scene, const MatchSettings& settings);

private:
    // The zone manager beside the other managers, the zone object and its stage targets.
    static void BuildZone(Scene& scene, SceneObject& managers, const MatchSettings& settings);
    // The item and container registries and the loot spots.
    static void BuildLoot(Scene& scene, const MatchSettings& settings);
};
