#pragma once

#include "platform/engine/Component.h"

// Base of every interaction marker: the scan finds a marker by this base on
// a collider of the interaction layer, then looks at its concrete kind.
class CharacterInteraction : public Component {};
