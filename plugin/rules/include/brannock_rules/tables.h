// The sizes of the plug-in's record tables: a registration beyond them
// stores nothing, so a set of fighters that needs more cannot be played.
#pragma once

namespace brannock {

inline constexpr int character_capacity = 256;
inline constexpr int weapon_capacity = 256;
inline constexpr int move_capacity = 512;

}  // namespace brannock
