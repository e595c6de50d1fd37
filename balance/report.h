// The HTML report: one self-contained page (inline SVG and CSS, no script)
// of the matchup table, each matchup's damage distribution and knock-out
// chances, and each character's derived stats over levels 1 to 20.
#pragma once

#include <ostream>
#include <vector>

#include "output.h"

namespace tarnvale_balance {

void write_report(std::ostream& out, const roster& r, const std::vector<matchup_view>& views);

}  // namespace tarnvale_balance
