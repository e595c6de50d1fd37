// tarnvale-balance audit LOG [options]: the audit of a damage log, as a
// command of its own.
#pragma once

namespace tarnvale_balance {

// argv[0] is the word "audit". Exit status 0 when every account follows the
// rules (and matches the roster, when one is given), 1 when anything was
// found, 2 when the log cannot be read or the command is wrong.
int audit_command(int argc, char** argv);

}  // namespace tarnvale_balance
