/*
 * Draws charts as SVG text: the chance of each damage, the chance of a knock-out after n hits, and
 * a derived stat over the levels. Each chart function measures its labels, sets its margins from
 * them, then sends elements to one svg::writer and returns its string. SVG paints in document
 * order, so what is written later lies on top. Positions are doubles, while printed chances are
 * formatted from exact fractions. The series functions give a line its colour and dashes, and
 * covers finds out whether later lines hide it.
 */
#include "show/html/charts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/svg.h"
#include "compute/table_index.h"
#include "show/matchup_output.h"
#include "show/number_text.h"

namespace tarnvale_balance {

namespace svg = tarnvale::svg;
namespace palette = tarnvale::svg::palette;

// Leaves the svg element open: the chart that calls this closes it once its content is written.
void open_chart(svg::writer& svg, double width, double height) {
    svg.open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                     {"width", width},
                     {"height", height},
                     {"role", "img"}})
        .newline();
}

void open_framed_chart(svg::writer& svg, double width, double height) {
    open_chart(svg, width, height);
    svg.leaf("rect", {{"class", "frame"},
                      {"x", 0.5},
                      {"y", 0.5},
                      {"width", width - 1},
                      {"height", height - 1},
                      {"fill", palette::plot},
                      {"stroke", palette::grid}})
        .newline();
}

// y is the baseline of the row's text, so the sample runs 4 pixels higher, level with the letters.
// It ends at x = 30, and text beside it has to start further right; stat_chart uses 36.
svg::writer& legend_stroke(svg::writer& svg, double y, std::size_t i) {
    return svg.leaf("line", {{"x1", 8},
                             {"y1", y - 4},
                             {"x2", 30},
                             {"y2", y - 4},
                             {"stroke", series_colour(i)},
                             {"stroke-width", 2},
                             {"stroke-dasharray", series_dashes(i)}});
}

double approximately(const cpp_rational& x) {
    return static_cast<double>(x);
}

namespace {

// A chance short enough for a chart, and still true: exact down to
// 0.0001%, a bound beyond.
std::string chart_percent(const cpp_rational& chance) {
    // 0 and 1 skip both bounds, so an impossible or certain event never looks merely unlikely or
    // likely. One in two million reads "< 0.0001%"; exactly one in a million still goes to
    // percent_text.
    const cpp_rational millionth(1, 1000000);
    if (chance > 0 && chance < millionth) return "< 0.0001%";
    if (chance < 1 && chance > 1 - millionth) return "> 99.9999%";
    return percent_text(chance);
}

// A chance in percent and, when it is neither 0 nor 1, as the fraction it is.
std::string exact_percent(const cpp_rational& chance) {
    if (chance == 0 || chance == 1) return percent_text(chance);
    return percent_text(chance) + " (" + fraction_text(chance) + ")";
}

// One band of damages on its own stretch of the x axis.
struct segment {
    // lo and hi are both included, and each damage owns an equal slot between x0 and x1, with x
    // giving the slot's centre. From lo 10 to hi 19 over x 100 to 200 a slot is 10 wide, so damage
    // 10 sits at 105 and 19 at 195.
    long long lo = 0, hi = 0;
    double x0 = 0, x1 = 0;
    double per_damage() const { return (x1 - x0) / static_cast<double>(hi - lo + 1); }
    double x(double damage) const {
        return x0 + (damage - static_cast<double>(lo) + 0.5) * per_damage();
    }
    bool holds(long long damage) const { return damage >= lo && damage <= hi; }
};

// The damage axis: one segment, or two with a break between when the
// critical hits lie far from the normal ones (further than half the width
// of the two bands together), so that no chart is mostly an empty gap.
std::vector<segment> damage_segments(const matchup_odds& o, double x0, double x1, double gap) {
    long long band[2][2] = {{0, -1}, {0, -1}};  // [critical][lo, hi]; hi < lo when empty
    for (const outcome& e : o.outcomes) {
        long long* b = band[e.critical];
        // The first outcome of a kind sets both ends, as the starting 0 and -1 only mark the band
        // as empty.
        if (b[1] < b[0]) b[0] = b[1] = e.damage;
        b[0] = std::min<long long>(b[0], e.damage);
        b[1] = std::max<long long>(b[1], e.damage);
    }
    const bool both = band[0][1] >= band[0][0] && band[1][1] >= band[1][0];
    if (both) {
        const long long* low = band[0][0] <= band[1][0] ? band[0] : band[1];
        const long long* high = low == band[0] ? band[1] : band[0];
        // Whole damages strictly between the bands, negative when they overlap. Normal 10-19 and
        // critical 40-49 leave 20 empty against widths of 20, and 40 > 20 splits the axis;
        // critical 25-34 leaves 5, and 10 > 20 fails, so one segment stays.
        const long long empty = high[0] - low[1] - 1;
        const long long widths = (low[1] - low[0] + 1) + (high[1] - high[0] + 1);
        if (empty > 0 && 2 * empty > widths) {
            // Widths in proportion to the bands, but neither under a
            // quarter of the axis.
            const double room = x1 - x0 - gap;
            // Bands of 3 and 17 damages would share the axis 15 to 85; the clamp makes it 25 to
            // 75, so the narrow band keeps room for its bars and tick values.
            const double share = std::clamp(
                static_cast<double>(low[1] - low[0] + 1) / static_cast<double>(widths), 0.25, 0.75);
            return {{low[0], low[1], x0, x0 + room * share},
                    {high[0], high[1], x0 + room * share + gap, x1}};
        }
    }
    return {{o.damage_min, std::max<long long>(o.damage_max, o.damage_min), x0, x1}};
}

// Where a tick's value goes along a segment: multiples of a round step far
// enough apart for their values, each value clear of the segment's
// neighbours (limits: where it may reach on either side).
std::vector<double> segment_ticks(const segment& s, double lowest, double highest, double* step) {
    // The wider end value stands for all labels. Its width plus 10 pixels, divided by the pixels
    // per damage, is the least step: 20 pixels of text on 5-pixel slots ask for at least 6
    // damages. The step is handed back through the pointer because the caller needs it to format
    // the values.
    const double widest = std::max(svg::text_width(std::to_string(s.lo), small_size),
                                   svg::text_width(std::to_string(s.hi), small_size));
    *step = svg::tick_step(static_cast<double>(s.hi - s.lo),
                           std::max(1.0, (widest + 10) / s.per_damage()));
    std::vector<double> kept;
    for (double t : svg::ticks(static_cast<double>(s.lo), static_cast<double>(s.hi), *step)) {
        const double half = svg::text_width(svg::tick_text(t, *step), small_size) / 2;
        if (s.x(t) - half >= lowest && s.x(t) + half <= highest) kept.push_back(t);
    }
    // A short segment may lose all its ticks to the limits; its lowest damage then stands in, if
    // the label clears the limit on the left.
    if (kept.empty() &&
        s.x(static_cast<double>(s.lo)) - svg::text_width(std::to_string(s.lo), small_size) / 2 >=
            lowest)
        kept.push_back(static_cast<double>(s.lo));
    return kept;
}

// In pixels, y growing downward. left and right are starting values that damage_chart moves to
// suit its labels; the space above top holds the title and legend, then the row of the max HP
// label.
struct damage_frame {
    double width = 620, height = 284;
    double left = 56, right = 604, top = 56, bottom = 232;  // the plot
    double gap = 26;                                        // between two segments
};

void write_damage_legend(svg::writer& svg, const damage_frame& f, const matchup_odds& o) {
    bool shown[2] = {false, false};
    for (const outcome& e : o.outcomes) shown[e.critical] = true;
    const char* const names[2] = {"normal", "critical hit"};
    const char* const colours[2] = {palette::normal_hit, palette::critical_hit};
    // Laid out from the right edge leftward, so each name's width is taken off before the name is
    // placed. Critical goes first and ends up outermost; a kind that no outcome has gets no entry.
    double x = f.width - 4;
    for (int critical = 1; critical >= 0; --critical) {
        if (!shown[critical]) continue;
        x -= svg::text_width(names[critical], text_size);
        svg.leaf("rect", {{"x", x - 16},
                          {"y", 6},
                          {"width", 12},
                          {"height", 12},
                          {"fill", colours[critical]}})
            .text("text", {{"x", x}, {"y", 16}}, names[critical])
            .newline();
        x -= 16 + 14;
    }
}

// The defender's max HP: a dashed line at the first damage that reaches it,
// its label in a row of its own above the bars; or, when it lies outside
// the damages, a note on its side.
void write_max_hp(svg::writer& svg, const damage_frame& f, const std::vector<segment>& axis,
                  const matchup_odds& o) {
    const int hp = o.defender_max_hp;
    const double row = f.top - 12;
    const char* colour = palette::knock_out;
    const std::string style = std::string("fill: ") + colour;
    // A max HP equal to the lowest or highest damage is still on the axis and gets the line, since
    // a hit of exactly that much knocks out.
    if (hp < o.damage_min || hp > o.damage_max) {
        const bool above = hp > o.damage_max;
        const std::string note =
            above ? "max HP " + std::to_string(hp) +
                        " lies above every damage: no hit alone knocks out \xE2\x86\x92"
                  : "\xE2\x86\x90 max HP " + std::to_string(hp) +
                        " lies below every damage: every hit knocks out";
        svg.text("text",
                 {{"class", "small note"},
                  {"x", above ? f.right : f.left},
                  {"y", row},
                  {"text-anchor", above ? "end" : "start"},
                  {"style", style}},
                 svg::fitted(note, small_size, f.right - f.left))
            .newline();
        return;
    }
    double x = axis.front().x0;
    std::string words = "max HP " + std::to_string(hp);
    for (std::size_t i = 0; i < axis.size(); ++i) {
        // Half a slot left of the centre is the slot's edge, so the damages that knock out lie to
        // the right of the line: on 10-pixel slots with max HP centred at 155, the line is at 150.
        if (axis[i].holds(hp)) x = axis[i].x(hp) - axis[i].per_damage() / 2;
        // Between the two bands: on the break.
        if (i + 1 < axis.size() && hp > axis[i].hi && hp < axis[i + 1].lo) {
            x = (axis[i].x1 + axis[i + 1].x0) / 2;
            words += " (between the bands)";
        }
    }
    const double w = svg::text_width(words, small_size);
    // A label that would run past the right edge goes to the left of the line instead, and the max
    // below keeps its start at least 4 pixels inside the image.
    const bool leftward = x + 4 + w > f.width - 4;
    svg.leaf("line", {{"x1", x},
                      {"y1", row + 4},
                      {"x2", x},
                      {"y2", f.bottom},
                      {"stroke", colour},
                      {"stroke-width", 1.5},
                      {"stroke-dasharray", "5 3"}})
        .text("text",
              {{"class", "small"},
               {"x", leftward ? std::max(x - 4, w + 4) : x + 4},
               {"y", row},
               {"text-anchor", leftward ? "end" : "start"},
               {"style", style}},
              words)
        .newline();
}

svg::writer& axis_line(svg::writer& svg, double x1, double y1, double x2, double y2) {
    return svg.leaf("line",
                    {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"stroke", palette::axis}});
}

void write_damage_axis(svg::writer& svg, const damage_frame& f, const std::vector<segment>& axis) {
    for (std::size_t i = 0; i < axis.size(); ++i) {
        const segment& s = axis[i];
        axis_line(svg, s.x0, f.bottom, s.x1, f.bottom).newline();
        // Neighbouring segments share the break: the ticks' labels stop 3 pixels short of its
        // middle on either side, which leaves 6 between them. At the outer ends the limit is 2
        // pixels inside the image.
        const double lowest = i == 0 ? 2 : (axis[i - 1].x1 + s.x0) / 2 + 3;
        const double highest = i + 1 == axis.size() ? f.width - 2 : (s.x1 + axis[i + 1].x0) / 2 - 3;
        double step = 1;
        for (double t : segment_ticks(s, lowest, highest, &step))
            axis_line(svg, s.x(t), f.bottom, s.x(t), f.bottom + 5)
                .text("text",
                      {{"class", "small"},
                       {"text-anchor", "middle"},
                       {"x", s.x(t)},
                       {"y", f.bottom + 18}},
                      svg::tick_text(t, step))
                .newline();
        if (i + 1 < axis.size()) {
            // The break: two slanted strokes across the axis's gap.
            const double mid = (s.x1 + axis[i + 1].x0) / 2;
            for (double dx : {-3.0, 3.0})
                svg.leaf("line", {{"class", "break"},
                                  {"x1", mid + dx - 3},
                                  {"y1", f.bottom + 5},
                                  {"x2", mid + dx + 3},
                                  {"y2", f.bottom - 5},
                                  {"stroke", palette::axis}});
            svg.newline();
        }
    }
    axis_line(svg, f.left, f.top, f.left, f.bottom).newline();
    svg.text("text",
             {{"class", "small"},
              {"text-anchor", "middle"},
              {"x", (f.left + f.right) / 2},
              {"y", f.height - 6}},
             "damage")
        .newline();
}

}  // namespace

std::string damage_chart(const matchup_view& v) {
    const matchup_odds& o = v.odds;
    // The likeliest outcome fills the plot's height and its chance labels the top, so bar heights
    // in two charts compare only with the help of that label.
    std::uint32_t tallest = 1;
    for (const outcome& e : o.outcomes) tallest = std::max(tallest, e.weight);
    const std::string top_chance = percent_text(cpp_rational(tallest, draw_count));
    // Room on the left for the chances' values, and on either side for half
    // the widest damage under its tick.
    const double half_tick = std::max(svg::text_width(std::to_string(o.damage_min), small_size),
                                      svg::text_width(std::to_string(o.damage_max), small_size)) /
                                 2 +
                             4;
    damage_frame f;
    // The margins must be settled before damage_segments turns them into an axis, because ticks,
    // bars and the max HP line all take their x from it.
    f.left = std::max({f.left, svg::text_width(top_chance, small_size) + 12, half_tick});
    f.right = f.width - std::max(16.0, half_tick);
    const std::vector<segment> axis = damage_segments(o, f.left, f.right, f.gap);
    svg::writer svg;
    open_chart(svg, f.width, f.height);
    svg.text("text", {{"class", "title"}, {"x", 4}, {"y", 16}},
             "Damage per hit: chance of each damage")
        .newline();
    write_damage_legend(svg, f, o);
    write_damage_axis(svg, f, axis);
    svg.text("text",
             {{"class", "small"}, {"text-anchor", "end"}, {"x", f.left - 6}, {"y", f.top + 4}},
             top_chance)
        .newline();
    svg.text("text",
             {{"class", "small"}, {"text-anchor", "end"}, {"x", f.left - 6}, {"y", f.bottom}}, "0%")
        .newline();
    const double plot_h = f.bottom - f.top;
    for (const outcome& e : o.outcomes) {
        // The iterator is used without a check against end, so some segment has to hold each
        // outcome's damage. When damage_segments splits the axis, its two bands are built from
        // these same outcomes; otherwise the one segment runs from damage_min to damage_max.
        const segment& s = *std::find_if(axis.begin(), axis.end(),
                                         [&](const segment& g) { return g.holds(e.damage); });
        // 85 percent of a slot leaves a gap between neighbours. Very narrow slots still get a
        // visible bar of 1.5 pixels, and a lone damage does not fill the whole plot.
        const double bar = std::clamp(s.per_damage() * 0.85, 1.5, 40.0);
        // The plot is 176 pixels high, so a weight of 30 beside a tallest of 120 gives a bar of
        // 44.
        const double h = plot_h * e.weight / tallest;
        svg.open("rect", {{"class", "bar"},
                          {"x", s.x(e.damage) - bar / 2},
                          {"y", f.bottom - h},
                          {"width", bar},
                          {"height", h},
                          {"fill", e.critical ? palette::critical_hit : palette::normal_hit}})
            .text("title", {},
                  damage_text(e.damage) + (e.critical ? " (critical)" : "") + ": " +
                      percent_text(cpp_rational(e.weight, draw_count)))
            .close("rect")
            .newline();
    }
    // Comes after the bars so that the dashed line is not hidden behind them.
    write_max_hp(svg, f, axis, o);
    svg.close("svg").newline();
    return svg.str();
}

std::string knock_out_chart(const matchup_view& v) {
    const std::vector<cpp_rational>& ko = v.odds.ko;
    const double row = 24, top = 28, bar_w = 170;
    // The last row has the highest count and so the widest label, which sets where all the bars
    // start.
    const double left = svg::text_width(std::to_string(ko.size()) + " hits", text_size) + 10;
    double widest = 0;
    for (const cpp_rational& chance : ko)
        widest = std::max(widest, svg::text_width(chart_percent(chance), text_size));
    const double width = std::max(left + bar_w + 8 + widest + 4,
                                  svg::text_width("Knock-out after n hits", title_size) + 4);
    const double height = top + row * static_cast<double>(ko.size()) + 8;
    svg::writer svg;
    open_chart(svg, width, height);
    svg.text("text", {{"class", "title"}, {"x", 0}, {"y", 16}}, "Knock-out after n hits").newline();
    // ko[n - 1] holds the chance after n hits. The ground behind spans 170 pixels as 100%, and the
    // bar covers its share, 85 pixels for one half. The row shows a shortened chance, its tooltip
    // the exact fraction.
    for (std::size_t n = 1; n <= ko.size(); ++n) {
        const double y = top + row * static_cast<double>(n - 1);
        svg.text("text", {{"x", 0}, {"y", y + 15}}, std::to_string(n) + (n == 1 ? " hit" : " hits"))
            .leaf("rect", {{"x", left},
                           {"y", y + 3},
                           {"width", bar_w},
                           {"height", 16},
                           {"fill", palette::bar_ground}})
            .open("rect", {{"class", "bar"},
                           {"x", left},
                           {"y", y + 3},
                           {"width", bar_w * approximately(ko[n - 1])},
                           {"height", 16},
                           {"fill", palette::knock_out}})
            .text("title", {}, exact_percent(ko[n - 1]))
            .close("rect")
            .text("text", {{"x", left + bar_w + 8}, {"y", y + 15}}, chart_percent(ko[n - 1]))
            .newline();
    }
    svg.close("svg").newline();
    return svg.str();
}

const char* series_colour(std::size_t i) {
    return palette::series[i % std::size(palette::series)];
}

const char* series_dashes(std::size_t i) {
    // Counts the full passes through the palette before series i. The first pass is solid, the
    // second dashed 6 3, the third 2 3, and from the fourth on those two alternate, so a pair of
    // colour and dashes first comes back in the fourth pass.
    const std::size_t round = i / std::size(palette::series);
    return round == 0 ? "none" : round % 2 ? "6 3" : "2 3";
}

void series_line(svg::writer& svg, std::size_t i, const std::string& points, bool under) {
    if (under)
        svg.leaf("polyline", {{"class", "under"},
                              {"fill", "none"},
                              {"stroke", series_colour(i)},
                              {"stroke-width", 2},
                              {"stroke-dasharray", series_dashes(i)},
                              {"points", points}});
    else
        svg.leaf("polyline", {{"fill", "none"},
                              {"stroke", series_colour(i)},
                              {"stroke-width", 2},
                              {"stroke-dasharray", series_dashes(i)},
                              {"points", points}});
    svg.newline();
}

namespace {

using drawn_stretch = std::pair<std::pair<double, double>, std::pair<double, double>>;

bool near(const std::pair<double, double>& p, const std::pair<double, double>& q) {
    return std::abs(p.first - q.first) <= svg::over_each_other &&
           std::abs(p.second - q.second) <= svg::over_each_other;
}

// Whether two stretches lie on each other, end on end either way round.
bool same_stretch(const drawn_stretch& a, const drawn_stretch& b) {
    return (near(a.first, b.first) && near(a.second, b.second)) ||
           (near(a.first, b.second) && near(a.second, b.first));
}

// A run of n points has n - 1 stretches. One point or none gives an empty list, which lies_under
// would accept as covered, so covers checks the run's size itself.
std::vector<drawn_stretch> stretches_of(const drawn_run& run) {
    std::vector<drawn_stretch> found;
    for (std::size_t k = 1; k < run.size(); ++k) found.push_back({run[k - 1], run[k]});
    return found;
}

// Whether every stretch of a run lies on a stretch of the series first to
// last (each on one of theirs).
bool lies_under(const drawn_run& run, const std::vector<std::vector<drawn_run>>& series,
                std::size_t first, std::size_t last) {
    // A stretch counts only when both its ends meet those of one other stretch; lying on part of a
    // longer one is not enough. Different series may cover different stretches, say one from level
    // 1 to 2 and another from 2 to 3.
    for (const drawn_stretch& t : stretches_of(run)) {
        bool found = false;
        for (std::size_t j = first; j <= last && !found; ++j)
            for (const drawn_run& other : series[j])
                for (const drawn_stretch& u : stretches_of(other))
                    found = found || same_stretch(t, u);
        if (!found) return false;
    }
    return true;
}

}  // namespace

// Looks only at later series, since those are painted over this one; the last series is therefore
// never hidden. The result has one entry per series, and hidden one flag per run, both in the
// order given.
std::vector<series_cover> covers(const std::vector<std::vector<drawn_run>>& series) {
    std::vector<series_cover> all(series.size());
    for (std::size_t i = 0; i < series.size(); ++i) {
        series_cover& c = all[i];
        bool lines = false;
        c.whole = true;
        for (const drawn_run& run : series[i]) {
            const bool line = run.size() > 1;
            const bool hidden =
                line && i + 1 < series.size() && lies_under(run, series, i + 1, series.size() - 1);
            c.hidden.push_back(hidden);
            lines = lines || line;
            c.part = c.part || hidden;
            // Runs of a single point neither spoil whole nor count towards it; after the loop,
            // whole is withdrawn from a series that has no line at all.
            c.whole = c.whole && (!line || hidden);
        }
        c.whole = c.whole && lines;
        if (!c.whole) continue;
        // Goes from the last series down to i + 1 and stops at the first that covers all the lines
        // alone, so under names the topmost. When only several together cover them, no single
        // series is named.
        for (std::size_t j = series.size(); j-- > i + 1 && c.under < 0;) {
            bool alone = true;
            for (const drawn_run& run : series[i])
                alone = alone && (run.size() < 2 || lies_under(run, series, j, j));
            if (alone) c.under = static_cast<int>(j);
        }
    }
    return all;
}

std::string under_words(const series_cover& cover, const std::vector<std::string>& names) {
    // whole is asked first because a wholly hidden series has part set too. under is a position in
    // names, so names must keep the order of the series given to covers.
    if (cover.whole && cover.under >= 0) return ", under the line of " + entry(names, cover.under);
    if (cover.whole) return ", under the lines drawn after it";
    if (cover.part) return ", in part under the lines drawn after it";
    return "";
}

std::string stat_chart(const roster& r, const derived_stat& stat) {
    // front() needs at least one character. Own values widen the range as well as the curves, so
    // that each dot fits the plot.
    int lo = stat.characters.front().own, hi = lo;
    for (const stat_curve& c : stat.characters) {
        lo = std::min(lo, c.own);
        hi = std::max(hi, c.own);
        for (int value : c.by_level) {
            lo = std::min(lo, value);
            hi = std::max(hi, value);
        }
    }
    // A stat that never changes would make y_of divide by zero; with 12 throughout, the range
    // becomes 11 to 13 and the line runs through the middle.
    if (hi == lo) {
        --lo;
        ++hi;
    }
    const double width = 440, top = 34, bottom = 184, right = width - 16, row = 16;
    const double legend_top = bottom + 34;
    const double height = legend_top + row * static_cast<double>(stat.characters.size()) + 6;
    // (hi - lo) / (bottom - top) is the value one pixel stands for, 0.2 for a range of 30 over 150
    // pixels, so the least step keeps labels one and a half text sizes apart.
    const double y_step =
        svg::tick_step(static_cast<double>(hi - lo), 1.5 * small_size * (hi - lo) / (bottom - top));
    const std::vector<double> y_ticks =
        svg::ticks(static_cast<double>(lo), static_cast<double>(hi), y_step);
    double widest = 0;
    for (double t : y_ticks)
        widest = std::max(widest, svg::text_width(svg::tick_text(t, y_step), small_size));
    const double left = std::max(40.0, widest + 12);
    auto x_of = [&](double level) {
        return left + (level - 1.0) / (highest_level_shown - 1.0) * (right - left);
    };
    auto y_of = [&](double value) { return bottom - (value - lo) / (hi - lo) * (bottom - top); };

    svg::writer svg;
    open_framed_chart(svg, width, height);
    svg.text("text", {{"class", "title"}, {"x", 8}, {"y", 18}}, stat.name)
        .text("text", {{"class", "small"}, {"text-anchor", "end"}, {"x", width - 8}, {"y", 18}},
              "dot: its own level")
        .newline();
    for (double t : y_ticks)
        svg.leaf("line", {{"x1", left},
                          {"y1", y_of(t)},
                          {"x2", right},
                          {"y2", y_of(t)},
                          {"stroke", palette::grid}})
            .text("text",
                  {{"class", "small"}, {"text-anchor", "end"}, {"x", left - 6}, {"y", y_of(t) + 4}},
                  svg::tick_text(t, y_step))
            .newline();
    // These marks are fixed, so a change of highest_level_shown has to be carried over here, or
    // they would stop short of the axis's end or run past it.
    for (int level : {1, 5, 10, 15, 20})
        svg.text(
            "text",
            {{"class", "small"}, {"text-anchor", "middle"}, {"x", x_of(level)}, {"y", bottom + 16}},
            std::to_string(level));
    svg.text("text", {{"class", "small"}, {"text-anchor", "end"}, {"x", right}, {"y", bottom + 30}},
             "level")
        .newline();
    // A character's line that lies under another's is drawn all the same,
    // and its legend says where it is.
    std::vector<std::vector<drawn_run>> lines(stat.characters.size());
    std::vector<std::string> names;
    // Character i of the stat and character i of the roster must be the same one, since the name
    // comes from the roster. Each gets a single run with one point per level, in chart positions
    // and not stat values, because covers asks what coincides on the drawing.
    for (std::size_t i = 0; i < stat.characters.size(); ++i) {
        drawn_run& run = lines[i].emplace_back();
        for (int level = 1; level <= highest_level_shown; ++level)
            run.push_back({svg::drawn(x_of(level)),
                           svg::drawn(y_of(entry(stat.characters[i].by_level, level - 1)))});
        names.push_back(level_name(r.characters[i]));
    }
    // Needs the lines of all characters first, as each is judged against those drawn after it.
    const std::vector<series_cover> cover = covers(lines);
    // The names a legend's note gives, cut to leave its own name room.
    std::vector<std::string> noted;
    for (const std::string& name : names) noted.push_back(svg::fitted(name, small_size, 130));
    for (std::size_t i = 0; i < stat.characters.size(); ++i) {
        const stat_curve& c = stat.characters[i];
        std::string points;
        for (int level = 1; level <= highest_level_shown; ++level)
            points += (level > 1 ? " " : "") + svg::number(x_of(level)) + "," +
                      svg::number(y_of(entry(c.by_level, level - 1)));
        series_line(svg, i, points, cover[i].hidden[0]);
        // A character whose level lies off the axis gets no dot; the legend still gives its value.
        if (c.own_level >= 1.0 && c.own_level <= highest_level_shown)
            svg.leaf("circle", {{"cx", x_of(c.own_level)},
                                {"cy", y_of(c.own)},
                                {"r", 4},
                                {"fill", series_colour(i)},
                                {"stroke", palette::paper},
                                {"stroke-width", 1.5}})
                .newline();
    }
    for (std::size_t i = 0; i < stat.characters.size(); ++i) {
        const double y = legend_top + row * static_cast<double>(i);
        // A long name is cut, never its value nor where its line lies.
        const std::string& name = names[i];
        const std::string value =
            ": " + std::to_string(stat.characters[i].own) + under_words(cover[i], noted);
        // 44 is the text's start at 36 plus a margin of 8. The name gets what the value and note
        // leave of the row, and the tooltip keeps it uncut.
        const std::string words =
            svg::fitted(name, small_size, width - 44 - svg::text_width(value, small_size)) + value;
        legend_stroke(svg, y, i)
            .open("text", {{"class", "small"}, {"x", 36}, {"y", y}})
            .words(words)
            .text("title", {}, name + value)
            .close("text")
            .newline();
    }
    svg.close("svg").newline();
    return svg.str();
}

// The signs between the names are an arrow and middle dots, written as UTF-8 bytes. Names go in
// unescaped, so the result is plain text and not yet markup.
std::string matchup_title(const roster& r, const matchup& m) {
    return level_name(entry(r.characters, m.attacker)) + " \xE2\x86\x92 " +
           level_name(entry(r.characters, m.defender)) + " \xC2\xB7 " +
           entry(r.moves, m.move).name + " \xC2\xB7 " + entry(r.weapons, m.weapon).name;
}

}  // namespace tarnvale_balance
