// tarnvale-balance script ROSTER: the registration part of a start-up
// script for a roster (show/script_text.h), on standard output.
#pragma once

namespace tarnvale_balance {

// argv[0] is the word "script". Exit status 0 when the lines are written,
// 2 when the roster cannot be read or written as a script, the command is
// wrong or the output cannot be written.
int script_command(int argc, char** argv);

}  // namespace tarnvale_balance
