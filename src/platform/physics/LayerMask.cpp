/*
 * Works from a fixed table in which the index is the layer number. GetMask sends each name through
 * NameToLayer and then Bit, and Bit turns the -1 of an unknown name into 0, so neither overload
 * needs a check of its own.
 */
#include "platform/physics/LayerMask.h"

#include <array>
#include <cstdint>

namespace {
// Project settings: fixed at build time, the same for every client.
constexpr std::array<std::string_view, LayerMask::LAYER_COUNT> LAYER_NAMES = {
    "Default", "TransparentFX", "Ignore CastRay", "", "Water", "UI", "", "",
    "", "", "MapObject", "", "", "", "", "CharacterLive",
    "CharacterHitBox", "Interaction", "", "VehicleHit", "", "", "Ladder", "",
    "", "", "Car", "Detail", "", "", "CharacterDead", "",
};
}  // namespace

int LayerMask::NameToLayer(std::string_view name) {
    if (name.empty()) return -1;
    for (int i = 0; i < LAYER_COUNT; ++i)
        if (LAYER_NAMES[static_cast<size_t>(i)] == name) return i;
    return -1;
}

std::string_view LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= LAYER_COUNT) return {};
    return LAYER_NAMES[static_cast<size_t>(layer)];
}

int LayerMask::Bit(int layer) {
    if (layer < 0 || layer >= LAYER_COUNT) return 0;
    // The shift is done unsigned so that layer 31 is well defined: it gives the top bit, which as
    // an int is negative. Layer 4 gives 16.
    return static_cast<int>(static_cast<uint32_t>(1) << layer);
}

int LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    int mask = 0;
    for (std::string_view name : names) mask |= Bit(NameToLayer(name));
    return mask;
}

int LayerMask::GetMask(std::span<const std::string> names) {
    int mask = 0;
    for (const std::string& name : names) mask |= Bit(NameToLayer(name));
    return mask;
}
