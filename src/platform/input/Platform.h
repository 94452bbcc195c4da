#pragma once

// What the game runs on, and so which controls it shows.
enum class PlatformKind { WindowsPlayer, Editor, Android, LinuxPlayer };

enum class InputKind { Desktop, Touch };

constexpr InputKind InputKindFor(PlatformKind platform) {
    switch (platform) {
        case PlatformKind::Android: return InputKind::Touch;
        case PlatformKind::WindowsPlayer:
        case PlatformKind::Editor:
        case PlatformKind::LinuxPlayer: return InputKind::Desktop;
    }
    return InputKind::Desktop;
}
