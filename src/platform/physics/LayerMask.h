#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// The 32 numbered physics layers and their names (the project's settings).
// Masks are 32-bit ints with bit n for layer n.
class LayerMask {
public:
    static constexpr int LAYER_COUNT = 32;

    // The layer with this name, or -1 when no layer has it.
    static int NameToLayer(std::string_view name);
    // The name of a layer, empty for an unnamed layer or one outside 0..31.
    static std::string_view LayerToName(int layer);
    // The mask of the named layers; unknown names add nothing.
    static int GetMask(std::initializer_list<std::string_view> names);
    static int GetMask(std::span<const std::string> names);
    // The mask bit of one layer (0 for a layer outside 0..31).
    static int Bit(int layer);
};
