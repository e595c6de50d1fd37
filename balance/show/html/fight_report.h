// The report's fights: for each fight its three outcomes as one bar, the
// round it ends in as a chart of the heroes' and the foes' wins, and each
// fighter's HP left. They draw what the computing layer worked out
// (compute/fight/fight.h).
//
// Every chart keeps its words clear of each other, of its bars (class
// "bar") and of its edges, whatever the roster's names and numbers; a chart
// whose chances are all 0 says so over an axis of 0% alone.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "compute/fight/fight.h"
#include "compute/matchups.h"

namespace tarnvale_balance {

// Heroes win, foes win, undecided: one bar of three parts, and a legend.
std::string fight_outcome_chart(const fight_view& v);

// For each round, the chance that the heroes win in it and that the foes do.
std::string fight_end_chart(const fight_view& v);

// One fighter's HP when the fight is over: the chance of each, a fall (0 HP)
// in its own colour.
std::string fight_hp_chart(const roster& r, const fight_view& v, std::size_t fighter);

// The report's section of fights: a heading and, for each fight, what it is,
// its odds in words, the charts above, its end states, and links to the
// matchups of the page (shown, in the page's order) that the fight gives.
void write_fights_section(std::ostream& out, const roster& r, const std::vector<fight_view>& views,
                          const std::vector<matchup_view>& shown = {});

}  // namespace tarnvale_balance
