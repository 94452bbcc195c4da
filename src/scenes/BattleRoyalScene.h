#pragma once

#include <optional>

#include "platform/engine/ClientContext.h"
#include "scenes/MatchSettings.h"

class Scene;

// The battle-royale match scene "BattleRoyal": the terrain "MainTerrain" and
// the buildings on the map layer (10), the match managers with the clock's
// fixed view id, and the spawn points, all from data/match.json.
class BattleRoyalScene {
public:
    static constexpr const char* NAME = "BattleRoyal";
    static constexpr int BUILD_INDEX = 1;
    static constexpr int MAP_LAYER = 10;
    static constexpr int GAME_MANAGER_VIEW_ID = 1;

    // Registers the scene and the player character template once.
    static void Register();
    // Per client: settings that replace data/match.json in the next build (tools, tests).
    static PerClient<std::optional<MatchSettings>> SettingsOverride;
    // data/match.json, read once.
    static const MatchSettings& DefaultSettings();

    static void Build(Scene& scene, const MatchSettings& settings);
};
