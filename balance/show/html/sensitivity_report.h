// The page --sensitivity --report writes: for each fight a tornado chart,
// one bar per number from the heroes' chance to win one step below to the
// chance one step above, around the fight's own chance, the largest moves
// on top.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "compute/sensitivity.h"

namespace tarnvale_balance {

// The chart of one fight's numbers (every one, ranked as s holds them).
std::string tornado_chart(const roster& r, const fight_sensitivity& s);

void write_sensitivity_report(std::ostream& out, const roster& r,
                              const std::vector<fight_sensitivity>& all);

}  // namespace tarnvale_balance
