// The report's charts, each one <svg> drawing: a matchup's damage per hit
// and its knock-out chances, and one derived stat of every character over
// the levels. They draw what the computing layer worked out.
//
// Every chart keeps its words clear of each other, of its bars (class
// "bar") and of its edges, whatever the roster's names and numbers.
#pragma once

#include <string>
#include <utility>
#include <vector>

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

// "aldric (5) → troll (8) · Slash · longsword": a matchup's heading on a
// page, and its link's words.
std::string matchup_title(const roster& r, const matchup& m);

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
// own; of the class "under" when it lies under lines drawn after it (see
// covers, below).
void series_line(tarnvale::svg::writer& svg, std::size_t i, const std::string& points,
                 bool under = false);

// Several series drawn one after another, each as its runs of points (a
// polyline each; a run of one point draws no line), in pixels as drawn.
using drawn_run = std::vector<std::pair<double, double>>;
// How one of them shows: a run lies under the series drawn after it when
// every stretch of it lies on a stretch of one of theirs, its ends within
// svg::over_each_other. A hidden run is drawn with the class "under", and
// the series' legend says where it lies (under_words).
struct series_cover {
    std::vector<bool> hidden;  // for each run
    bool whole = false;        // every run that draws a line is hidden
    bool part = false;         // some are
    int under = -1;            // the last-drawn series that alone hides all of it, or -1
};
std::vector<series_cover> covers(const std::vector<std::vector<drawn_run>>& series);
// ", under the line of NAME", ", under the lines drawn after it", ", in
// part under the lines drawn after it", or nothing for a series in view.
std::string under_words(const series_cover& cover, const std::vector<std::string>& names);

// One stat over levels 1 to 20, a line per character, each dotted at its own
// level.
std::string stat_chart(const roster& r, const derived_stat& stat);

}  // namespace tarnvale_balance
