#pragma once

#include "platform/engine/Component.h"

// A building of the map. The room system lists the map's buildings and the
// bots' key points; until it does, the zone finds none inside it.
class MapBuilding : public Component {};
