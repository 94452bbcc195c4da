#pragma once

// What the game runs on: the operating-system layer reports it, and the
// input layer chooses the controls from it.
enum class PlatformKind { LinuxPlayer, WindowsPlayer, OSXPlayer, Editor, Android, IPhonePlayer };
