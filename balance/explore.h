// Which matchups a command line asks for, and their odds worked out over
// every core.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "output.h"

namespace tarnvale_balance {

// A filter naming nothing, or filters no matchup fits.
struct usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct filters {
    std::optional<std::string> attacker, defender, move, weapon;
};

// Every matchup the filters let through: by attacker, defender, move and
// weapon in the roster's order.
std::vector<matchup> select(const roster& r, const filters& f);

// The fights named, in the order named (every fight of the roster when none
// is); with only set, a roster without fights is an error.
std::vector<const fight*> select_fights(const roster& r, const std::vector<std::string>& names,
                                        bool only);

// Each matchup's odds (knock-out up to hits), with every roll when rolls is
// set and the first sequence attacks of a new game when sequence > 0.
std::vector<matchup_view> work_out_all(const roster& r, const std::vector<matchup>& chosen,
                                       int hits, bool rolls, int sequence, unsigned threads);

}  // namespace tarnvale_balance
