// What a diff of two rosters shows: for the terminal, each changed matchup
// and fight with its numbers old -> new and the change, then those that
// appear and disappear; and the JSON document. It takes what compute/roster_diff.h worked
// out and works out nothing itself.
#pragma once

#include <ostream>
#include <string>

#include "compute/roster_diff.h"

namespace tarnvale_balance {

void write_diff_text(std::ostream& out, const roster_diff& d, const std::string& old_file,
                     const std::string& new_file, int hits);
void write_diff_json(std::ostream& out, const roster_diff& d, const std::string& old_file,
                     const std::string& new_file, int hits);

}  // namespace tarnvale_balance
