// The report's section of a sweep: for each matchup a line chart over the
// swept value of each of its headline numbers (mean damage, critical hit,
// knock-out after the run's hits, hits to 50%, and the knock-out chances a
// goal's ko(N) names), and for each fight of the heroes' and the foes' wins
// and of the undecided; a grid's second value as one line each. The
// roster's own value is marked; with a goal, the band of numbers it wants
// of each chart's number and the values that meet it. It draws what the
// sweep worked out (compute/sweep.h).
//
// Every chart keeps its words clear of each other and of its edges, whatever
// the roster's names and numbers; a chart of zeros, or of no number, says
// so instead of being scaled; a line under the lines drawn after it is
// named so in the legend.
#pragma once

#include <ostream>
#include <vector>

#include "compute/sweep.h"

namespace tarnvale_balance {

// At most this many matchups and fights are drawn, and this many lines of
// a grid's second value in a chart (evenly spread, its first and last among
// them); a note says what is left out.
inline constexpr std::size_t sweep_report_sections = 64;
inline constexpr std::size_t sweep_report_lines = 12;

void write_sweep_section(std::ostream& out, const roster& r, const sweep_plan& plan,
                         const std::vector<sweep_row>& rows);

}  // namespace tarnvale_balance
