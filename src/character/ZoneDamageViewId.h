#pragma once

// The attacker id that marks zone damage and the removal of a surplus bot;
// 0 means no attacker. Every other attacker id is a character's view id.
inline constexpr int ZoneDamageViewId = -5;
