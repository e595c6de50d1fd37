// The damage log "log.txt": one 25-line account of every attack, in the game's
// working directory, so that designers can see how each damage came about.
#pragma once

#include "damage/damage.h"

namespace brannock::damage_log {

// Opens "log.txt" afresh, emptied and held exclusively. A log this plug-in
// already holds is closed first, so opening again keeps logging instead of
// failing against our own handle. False when the file cannot be opened; the
// log is then closed.
bool open();

// Writes one account and hands it to the file at once, so that a completed
// account survives an abnormal end of the game. Nothing happens while the log
// is closed.
void write_account(int weapon_index, int move_index, const attack_result& r);

}  // namespace brannock::damage_log
