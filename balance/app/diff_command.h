// tarnvale-balance diff OLD NEW [options]: two rosters compared, as a
// command of its own.
#pragma once

namespace tarnvale_balance {

// argv[0] is the word "diff". Exit status 0 when no input of the rosters
// and no number shown of any matchup or fight differs (none appeared or
// disappeared), 1 when any does, 2 when a roster cannot be read or the
// command is wrong.
int diff_command(int argc, char** argv);

}  // namespace tarnvale_balance
