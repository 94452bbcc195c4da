/*
 * Chooses touch controls for the phone platforms and desktop controls for the others.
 */
#pragma once

#include "platform/engine/PlatformKind.h"

// Which controls the game shows on a platform.
enum class InputKind { Desktop, Touch };

constexpr InputKind InputKindFor(PlatformKind platform) {
    switch (platform) {
        case PlatformKind::Android:
        case PlatformKind::IPhonePlayer: return InputKind::Touch;
        case PlatformKind::LinuxPlayer:
        case PlatformKind::WindowsPlayer:
        case PlatformKind::OSXPlayer:
        case PlatformKind::Editor: return InputKind::Desktop;
    }
    // Reached for a value outside the listed cases. Having no default label lets compilers warn
    // about an enumerator left out.
    return InputKind::Desktop;
}
