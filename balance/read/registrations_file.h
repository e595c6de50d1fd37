// Reading what the stand-in engine recorded of a start-up script's
// registrations (STANDIN_REGISTRATIONS, standin/README.md): the roster the
// record is, and for each value the script's line its comment names
// ("magnitude = 7  # tarnvale.wdl:70"); and the changes that give a roster
// the numbers the script registered (--numbers-from).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compute/registrations.h"
#include "read/roster_file.h"

namespace tarnvale_balance {

// A value without a script line in its comment (a roster written by hand)
// is placed at its own line of the file; a character whose level's comment
// says it is "used at no level" has no level to compare. Errors are the
// roster's (roster_error).
script_registrations parse_registrations(std::string_view text, const std::string& file);
script_registrations read_registrations(const std::string& path);

struct script_numbers {
    // One for each number of the roster that the script registered
    // otherwise, its origin the words origin and the script's line.
    std::vector<roster_change> changes;
    // An entry of either without its pair: the roster's keeps its numbers,
    // the script's is left out.
    std::vector<std::string> notes;
};
// The roster with the script's numbers: levels, base stats, magnitudes,
// types, costs and masteries, entries paired by registration order. Names,
// lists, targets and fights stay the roster's.
script_numbers numbers_of_script(const roster& r, const script_registrations& s,
                                 const std::string& origin);

}  // namespace tarnvale_balance
