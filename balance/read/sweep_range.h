// The command line's sweeps (--vary PATH=FROM..TO[:STEP]) read against the
// roster and its --set changes.
#pragma once

#include <cstddef>
#include <string>

#include "compute/sweep.h"
#include "read/overrides.h"

namespace tarnvale_balance {

// --vary's words, read against the roster and its --set changes (a number is
// set or varied, not both).
sweep_axis read_vary(const changed_roster& base, const std::string& words);

// The axes of a grid sweep two different numbers.
void check_axes(const changed_roster& base, const std::vector<sweep_axis>& axes);

}  // namespace tarnvale_balance
