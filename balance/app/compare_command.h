// tarnvale-balance compare REGISTRATIONS ROSTER: what a start-up script
// registered (the stand-in engine's record of it, STANDIN_REGISTRATIONS)
// held against the roster that is to describe it.
#pragma once

namespace tarnvale_balance {

// argv[0] is the word "compare". Exit status 0 when the script registers
// the roster's numbers, 1 when anything differs, 2 when a file cannot be
// read or the command is wrong.
int compare_command(int argc, char** argv);

}  // namespace tarnvale_balance
