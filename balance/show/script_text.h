// The registration part of a start-up script, written from a roster: the
// lines that register its characters, weapons and moves with the numbers
// the roster gives them, so that a designer who tunes the roster can paste
// them into the script (tarnvale-balance script ROSTER).
//
//   call stat_register_a 10 12 8
//   aldric = call stat_register_b 6 14 9  # level 5 in the roster
//   longsword = call weapon_register "models/longsword.mdl" 10
//   slash = call move_register "Slash" "slash_action" 15 0
//   call move_set_magnitude slash 3
//   call move_set_mastery slash 80 120
//
// Every entry in the roster's order, which gives the ids; each id kept in
// a name after its entry ("Quick Strike" in quick_strike), no two alike. A
// number is the var the roster reads, written as the script writes it. A
// weapon without a file gets "models/NAME.mdl" (spaces as '_'), a move
// without an action the name its id is kept in and "_action"
// (quick_strike_action): a comment says so. A mastery is set where
// the roster gives one, an effect where it names one. Levels are no
// registration: a comment gives each character's.
#pragma once

#include <string>

#include "compute/roster.h"

namespace tarnvale_balance {

// A roster string that no script string can hold (a double quote, a line
// break or NUL) is a tool_error naming its entry.
std::string registration_script(const roster& r);

}  // namespace tarnvale_balance
