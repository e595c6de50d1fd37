// The HTML report: one self-contained page (inline SVG and CSS, no script)
// of the roster's fights (show/html/fight_report.h), the matchup table, each
// matchup's damage distribution and knock-out chances, and each character's
// derived stats over levels 1 to 20. It draws
// what the computing layer worked out (compute/matchups.h, compute/derived_stats.h).
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "compute/derived_stats.h"
#include "compute/fight/fight.h"
#include "compute/matchups.h"

namespace tarnvale_balance {

// The most matchups a report page draws, each with its two charts: past
// them a page no browser shows well, and their views are held to draw it.
inline constexpr std::size_t report_matchup_limit = 1000;

// What a run adds to the page: its warnings, at the top, and a sweep's
// section (show/html/sweep_report.h) before the fights and the matchups.
struct report_additions {
    std::vector<std::string> warnings;
    std::function<void(std::ostream&)> sweep;
};

void write_report(std::ostream& out, const roster& r, const std::vector<matchup_view>& views,
                  const std::vector<derived_stat>& stats, const std::vector<fight_view>& fights,
                  const report_additions& additions = {});

}  // namespace tarnvale_balance
