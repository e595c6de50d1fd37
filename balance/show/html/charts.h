// The report's charts, each one <svg> drawing: a matchup's damage per hit
// and its knock-out chances, and one derived stat of every character over
// the levels. They draw what the computing layer worked out.
//
// Every chart keeps its words clear of each other, of its bars (class
// "bar") and of its edges, whatever the roster's names and numbers.
#pragma once

#include <string>

#include "common/svg.h"
#include "compute/derived_stats.h"
#include "compute/matchups.h"

namespace tarnvale_balance {

// The report's font sizes (its style sheet sets them by class).
inline constexpr double text_size = 12, small_size = 11, title_size = 13;

// <svg ...> of a chart that size, on its own line.
void open_chart(tarnvale::svg::writer& svg, double width, double height);

// The same, on a frame of the plot's colour the size of the chart.
void open_framed_chart(tarnvale::svg::writer& svg, double width, double height);
// A legend's short stretch of the i-th line (series_colour), its words to
// start at x 36 on the baseline y.
tarnvale::svg::writer& legend_stroke(tarnvale::svg::writer& svg, double y, std::size_t i);

// A chance as a real, for drawing only: never printed.
double approximately(const cpp_rational& x);

// The damages of one hit and their chances, critical ones in their own
// colour; when the critical hits lie far from the normal ones, each band on
// its own segment of a broken axis. The defender's max HP is marked, or a
// note says on which side of every damage it lies.
std::string damage_chart(const matchup_view& v);

// The chance to knock out after 1, 2, ... hits.
std::string knock_out_chart(const matchup_view& v);

// The colour and dashes of the i-th of several lines side by side: past the
// palette's colours, the lines repeat them dashed.
const char* series_colour(std::size_t i);
const char* series_dashes(std::size_t i);
// The i-th of those lines through points ("x,y x,y ..."), on a line of its
// own.
void series_line(tarnvale::svg::writer& svg, std::size_t i, const std::string& points);

// One stat over levels 1 to 20, a line per character, each dotted at its own
// level.
std::string stat_chart(const roster& r, const derived_stat& stat);

}  // namespace tarnvale_balance
