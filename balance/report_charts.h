// The report's charts, each one <svg> drawing: a matchup's damage per hit
// and its knock-out chances, and one derived stat of every character over
// the levels. They draw what the computing layer worked out.
//
// Every chart keeps its words clear of each other, of its bars (class
// "bar") and of its edges, whatever the roster's names and numbers.
#pragma once

#include <string>

#include "common/svg.h"
#include "derived_stats.h"
#include "explore.h"

namespace tarnvale_balance {

// The report's font sizes (its style sheet sets them by class).
inline constexpr double text_size = 12, small_size = 11, title_size = 13;

// <svg ...> of a chart that size, on its own line.
void open_chart(tarnvale::svg::writer& svg, double width, double height);

// A chance as a real, for drawing only: never printed.
double approximately(const cpp_rational& x);

// The damages of one hit and their chances, critical ones in their own
// colour; when the critical hits lie far from the normal ones, each band on
// its own segment of a broken axis. The defender's max HP is marked, or a
// note says on which side of every damage it lies.
std::string damage_chart(const matchup_view& v);

// The chance to knock out after 1, 2, ... hits.
std::string knock_out_chart(const matchup_view& v);

// One stat over levels 1 to 20, a line per character, each dotted at its own
// level.
std::string stat_chart(const roster& r, const derived_stat& stat);

}  // namespace tarnvale_balance
