#include "show/html/sweep_report.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "common/markup_text.h"
#include "common/svg.h"
#include "compute/table_index.h"
#include "show/fight_output.h"
#include "show/html/charts.h"
#include "show/matchup_output.h"
#include "show/number_text.h"
#include "show/sweep_output.h"

namespace tarnvale_balance {

namespace svg = tarnvale::svg;
namespace palette = tarnvale::svg::palette;
using tarnvale::markup_text;

namespace {

enum class scale { chance, number, whole };

struct chart_line {
    std::string name;                      // in the legend, when there are several lines
    std::vector<std::optional<double>> y;  // for each x; none: no number there
    std::vector<std::string> texts;        // each point's number as the tooltip says it
    std::vector<std::string> tips;         // each point's exact number, with its value
    std::vector<bool> met;                 // with a goal: each value that meets it
};

// The numbers a goal wants of the chart's own number: from lo up to hi (a
// comparison of each kind, or both ends for "="), in the chart's units
// (chances as shares).
struct goal_band {
    std::optional<double> lo, hi;
    std::string text;    // its comparisons, as written
    bool empty = false;  // no number meets them all
};

struct line_chart {
    std::string title, x_title;
    std::vector<double> x;  // ascending
    std::optional<double> own;
    std::string own_text;
    std::string legend_title;  // above the lines' names, when there are several
    scale kind = scale::number;
    std::vector<chart_line> lines;
    bool goal = false;  // the sweep has a goal: its values are marked
    std::optional<goal_band> band;
};

struct axis_range {
    double lo = 0, hi = 1, step = 1;
    bool zero = false;  // every number drawn is 0: the axis holds 0 alone
    bool none = false;  // no number to draw: the axis holds nothing
};

// The y axis: from 0 for chances (in percent), else around the numbers
// drawn, in round steps; the goal's band among them. A chart whose every
// number is 0 is not scaled to some top: its axis is 0 alone.
axis_range y_range(const line_chart& c, double plot_height) {
    const double unit = c.kind == scale::chance ? 100 : 1;
    double lo = 0, hi = 0;
    bool any = false, zero = true;
    const auto take = [&](double v) {
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
    };
    for (const chart_line& line : c.lines)
        for (const std::optional<double>& y : line.y)
            if (y) {
                take(*y * unit);
                zero = zero && *y == 0;
            }
    axis_range a;
    const bool drawn = any;
    if (c.band && !c.band->empty)
        for (const std::optional<double>& end : {c.band->lo, c.band->hi})
            if (end) {
                take(*end * unit);
                zero = zero && *end == 0;
            }
    if (!drawn || zero) {
        a.none = !drawn;
        a.zero = drawn;
        return a;
    }
    // Chances from 0 up, to at least 0.01%: ticks the labels' four decimals
    // can tell apart.
    if (c.kind == scale::chance) lo = 0, hi = std::max(hi, 0.01);
    if (hi - lo < 1e-9) lo -= 1, hi += 1;
    a.step = svg::tick_step(hi - lo, 1.6 * small_size * (hi - lo) / plot_height);
    if (c.kind == scale::whole) a.step = std::max(1.0, std::round(a.step));
    a.lo = std::floor(lo / a.step) * a.step;
    a.hi = std::ceil(hi / a.step) * a.step;
    if (a.hi <= a.lo) a.hi = a.lo + a.step;
    return a;
}

std::string y_label(const line_chart& c, double t, double step) {
    return svg::tick_text(t, step) + (c.kind == scale::chance ? "%" : "");
}

// The ticks of the y axis: none when there is no number, 0 alone when every
// number is 0.
std::vector<double> y_ticks(const axis_range& y) {
    if (y.none) return {};
    if (y.zero) return {0};
    return svg::ticks(y.lo, y.hi, y.step);
}

// What a chart of no number, or of zeros alone, says across its plot:
// "0% at every value", "never at every value", or the words there are
// ("no number to draw: never, not worked out").
std::string empty_words(const line_chart& c, const axis_range& y) {
    if (y.zero) return c.kind == scale::chance ? "0% at every value" : "0 at every value";
    std::vector<std::string> seen;
    for (const chart_line& line : c.lines)
        for (const std::string& t : line.texts)
            if (std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(t);
    if (seen.size() == 1) return seen.front() + " at every value";
    std::string text = "no number to draw";
    for (std::size_t i = 0; i < seen.size(); ++i) text += (i ? ", " : ": ") + seen[i];
    return text;
}

// The key of a chart of a sweep with a goal, under its title: the band the
// goal wants of this chart's number, and the mark of a value that meets the
// goal, beside it when both fit a row, else in a row of its own.
const char* const met_words = "meets the goal";

std::string band_words(const goal_band& band) {
    return "wanted: " + band.text + (band.empty ? " (no number meets it all)" : "");
}

double met_key_width() {
    return 14 + svg::text_width(met_words, small_size);
}

// The rows the key takes.
int goal_key_rows(const line_chart& c, double width) {
    if (!c.goal) return 0;
    if (!c.band) return 1;
    return 24 + svg::text_width(band_words(*c.band), small_size) + 16 + met_key_width() <= width - 8
               ? 1
               : 2;
}

void write_goal_key(svg::writer& s, const line_chart& c, double width, double first_row) {
    const int rows = goal_key_rows(c, width);
    double met_x = 8, met_y = first_row;
    if (c.band) {
        const std::string words = band_words(*c.band);
        s.leaf("rect", {{"class", "goal"},
                        {"x", 8},
                        {"y", first_row - 8},
                        {"width", 12},
                        {"height", 9},
                        {"fill", palette::goal_band},
                        {"stroke", palette::goal_edge}})
            .open("text", {{"class", "small"}, {"x", 24}, {"y", first_row}})
            .words(svg::fitted(words, small_size, width - 24 - 8))
            .text("title", {}, words)
            .close("text")
            .newline();
        if (rows == 1)
            met_x = width - 8 - met_key_width();
        else
            met_y = first_row + 16;
    }
    s.leaf("circle", {{"class", "met"},
                      {"cx", met_x + 5},
                      {"cy", met_y - 4},
                      {"r", 4.5},
                      {"fill", "none"},
                      {"stroke", palette::goal_mark},
                      {"stroke-width", 1.5}})
        .text("text", {{"class", "small"}, {"x", met_x + 14}, {"y", met_y}}, met_words)
        .newline();
}

std::string draw(const line_chart& c) {
    const double width = 400, row = 16, plot_height = 140;
    const double key_row = 16.0 * goal_key_rows(c, width) + (c.goal ? 2 : 0);
    const double top = (c.own ? 44 : 30) + key_row, bottom = top + plot_height;
    const axis_range y = y_range(c, plot_height);
    const std::vector<double> ticks = y_ticks(y);
    double widest_y = 0;
    for (double t : ticks)
        widest_y = std::max(widest_y, svg::text_width(y_label(c, t, y.step), small_size));
    double x_lo = c.x.front(), x_hi = c.x.back();
    if (x_hi - x_lo < 1e-12) x_lo -= 1, x_hi += 1;
    // The labels' width at the finest step the axis could take.
    const double finest = svg::tick_step(x_hi - x_lo, 0);
    double widest_end = 0;
    for (double t : svg::ticks(x_lo, x_hi, finest))
        widest_end = std::max(widest_end, svg::text_width(svg::tick_text(t, finest), small_size));
    const double left = std::max({40.0, widest_y + 12, widest_end / 2 + 4});
    const double right = width - std::max(16.0, widest_end / 2 + 4);
    const double x_step =
        svg::tick_step(x_hi - x_lo, (widest_end + 12) * (x_hi - x_lo) / (right - left));
    const auto x_of = [&](double x) { return left + (x - x_lo) / (x_hi - x_lo) * (right - left); };
    // A chart of zeros has its 0 at the bottom.
    const auto y_at = [&](double value) {
        return y.zero || y.none ? bottom : bottom - (value - y.lo) / (y.hi - y.lo) * plot_height;
    };
    const auto y_of = [&](double v) { return y_at(c.kind == scale::chance ? v * 100 : v); };
    const bool legend = c.lines.size() > 1;
    const double legend_top = bottom + 50 + row;
    const double height =
        legend ? legend_top + row * static_cast<double>(c.lines.size()) + 2 : bottom + 40;

    svg::writer s;
    open_framed_chart(s, width, height);
    s.text("text", {{"class", "title"}, {"x", 8}, {"y", 18}},
           svg::fitted(c.title, title_size, width - 16))
        .newline();
    if (c.goal) write_goal_key(s, c, width, 36);
    // The goal's band behind the lines, over the plot's width.
    if (c.band && !c.band->empty) {
        const double high = c.band->hi ? y_of(*c.band->hi) : top;
        const double low = c.band->lo ? y_of(*c.band->lo) : bottom;
        const double y0 = std::clamp(std::min(high, low), top, bottom),
                     y1 = std::clamp(std::max(high, low), top, bottom);
        // A band of one number is a strip about it: still there to see.
        const double h = std::max(y1 - y0, 3.0);
        s.leaf("rect", {{"class", "goal"},
                        {"x", left},
                        {"y", std::clamp((y0 + y1 - h) / 2, top, bottom - h)},
                        {"width", right - left},
                        {"height", h},
                        {"fill", palette::goal_band},
                        {"stroke", palette::goal_edge}})
            .newline();
    }
    // The axis line runs along the lowest tick: no grid line under it.
    for (double t : ticks) {
        const double at = y_at(t);
        if (at < bottom)
            s.leaf(
                "line",
                {{"x1", left}, {"y1", at}, {"x2", right}, {"y2", at}, {"stroke", palette::grid}});
        s.text("text", {{"class", "small"}, {"text-anchor", "end"}, {"x", left - 6}, {"y", at + 4}},
               y_label(c, t, y.step))
            .newline();
    }
    s.leaf("line",
           {{"x1", left}, {"y1", bottom}, {"x2", right}, {"y2", bottom}, {"stroke", palette::axis}})
        .newline();
    for (double t : svg::ticks(x_lo, x_hi, x_step))
        s.leaf("line", {{"x1", x_of(t)},
                        {"y1", bottom},
                        {"x2", x_of(t)},
                        {"y2", bottom + 4},
                        {"stroke", palette::axis}})
            .text(
                "text",
                {{"class", "small"}, {"text-anchor", "middle"}, {"x", x_of(t)}, {"y", bottom + 16}},
                svg::tick_text(t, x_step))
            .newline();
    s.text("text", {{"class", "small"}, {"text-anchor", "end"}, {"x", right}, {"y", bottom + 32}},
           svg::fitted(c.x_title, small_size, right - left))
        .newline();
    if (c.own && *c.own >= x_lo && *c.own <= x_hi) {
        const double at = x_of(*c.own);
        const std::string words = "the roster's own: " + c.own_text;
        const double w = svg::text_width(words, small_size);
        const bool leftward = at + 4 + w > width - 4;
        s.leaf("line", {{"x1", at},
                        {"y1", top - 6},
                        {"x2", at},
                        {"y2", bottom},
                        {"stroke", palette::axis},
                        {"stroke-dasharray", "4 3"}})
            .text("text",
                  {{"class", "small"},
                   {"x", leftward ? std::max(at - 4, w + 4) : at + 4},
                   {"y", top - 10},
                   {"text-anchor", leftward ? "end" : "start"}},
                  words)
            .newline();
    }
    // Each line's runs of points with numbers, as drawn: a line that lies
    // under those drawn after it is marked so, and its legend says so.
    std::vector<std::vector<drawn_run>> runs(c.lines.size());
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> spans(c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const chart_line& line = c.lines[i];
        for (std::size_t k = 0; k < line.y.size();) {
            if (!line.y[k]) {
                ++k;
                continue;
            }
            std::size_t end = k;
            drawn_run& run = runs[i].emplace_back();
            for (; end < line.y.size() && line.y[end]; ++end)
                run.push_back({svg::drawn(x_of(c.x[end])), svg::drawn(y_of(*line.y[end]))});
            spans[i].push_back({k, end});
            k = end;
        }
    }
    const std::vector<series_cover> cover = covers(runs);
    const bool dots = c.x.size() <= 60;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const chart_line& line = c.lines[i];
        // One polyline for each run of points with numbers; a point alone
        // as a dot.
        for (std::size_t r = 0; r < spans[i].size(); ++r) {
            const auto [k, end] = spans[i][r];
            std::string points;
            for (std::size_t p = k; p < end; ++p)
                points += (p > k ? " " : "") + svg::number(x_of(c.x[p])) + "," +
                          svg::number(y_of(*line.y[p]));
            if (end - k > 1) series_line(s, i, points, cover[i].hidden[r]);
            for (std::size_t p = k; p < end; ++p)
                if (dots || end - k == 1)
                    s.open("circle", {{"cx", x_of(c.x[p])},
                                      {"cy", y_of(*line.y[p])},
                                      {"r", 3},
                                      {"fill", series_colour(i)}})
                        .text("title", {}, line.tips[p])
                        .close("circle")
                        .newline();
        }
    }
    // The values that meet the goal, ringed on every line, over the lines.
    for (const chart_line& line : c.lines)
        for (std::size_t p = 0; p < line.y.size(); ++p)
            if (c.goal && line.met[p] && line.y[p])
                s.leaf("circle", {{"class", "met"},
                                  {"cx", x_of(c.x[p])},
                                  {"cy", y_of(*line.y[p])},
                                  {"r", 5.5},
                                  {"fill", "none"},
                                  {"stroke", palette::goal_mark},
                                  {"stroke-width", 1.5}})
                    .newline();
    if (y.zero || y.none) {
        const std::string words = empty_words(c, y);
        s.open("text", {{"class", "small note"}, {"x", left + 8}, {"y", top + plot_height / 2}})
            .words(svg::fitted(words, small_size, right - left - 16))
            .text("title", {}, words)
            .close("text")
            .newline();
    }
    if (legend)
        s.text("text", {{"class", "small"}, {"x", 8}, {"y", legend_top - row}},
               svg::fitted(c.legend_title, small_size, width - 16))
            .newline();
    if (legend) {
        std::vector<std::string> names;
        for (const chart_line& line : c.lines)
            names.push_back(svg::fitted(line.name, small_size, 120));
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const double at = legend_top + row * static_cast<double>(i);
            const std::string note = under_words(cover[i], names);
            legend_stroke(s, at, i)
                .text("text", {{"class", "small"}, {"x", 36}, {"y", at}},
                      svg::fitted(c.lines[i].name, small_size,
                                  width - 44 - svg::text_width(note, small_size)) +
                          note)
                .newline();
        }
    }
    s.close("svg").newline();
    return s.str();
}

// The grid's second values drawn as lines: all, or an even spread of them
// with the first and the last.
std::vector<std::size_t> drawn_lines(std::size_t count) {
    std::vector<std::size_t> chosen;
    if (count <= sweep_report_lines) {
        for (std::size_t i = 0; i < count; ++i) chosen.push_back(i);
        return chosen;
    }
    for (std::size_t i = 0; i < sweep_report_lines; ++i)
        chosen.push_back(i * (count - 1) / (sweep_report_lines - 1));
    return chosen;
}

// A grid's charts draw the axis with more values along x, the other as
// lines.
struct chart_maker {
    const sweep_plan& plan;
    const std::vector<sweep_row>& rows;
    std::size_t along = 0;           // the axis along x
    std::vector<std::size_t> lines;  // a grid's lines: indexes into the other axis's values

    chart_maker(const sweep_plan& p, const std::vector<sweep_row>& r) : plan(p), rows(r) {
        if (p.axes.size() == 2 && p.axes[1].values.size() > p.axes[0].values.size()) along = 1;
        lines = drawn_lines(p.axes.size() == 2 ? across().values.size() : 1);
    }
    const sweep_axis& across() const { return plan.axes[1 - along]; }

    // One chart of one number: number(row) gives it, or none; band: what the
    // goal wants of it.
    template <class F>
    std::string chart(const std::string& title, scale kind, F number,
                      const std::optional<goal_band>& band = std::nullopt) const {
        const sweep_axis& x = plan.axes[along];
        line_chart c;
        c.title = title;
        c.kind = kind;
        c.goal = plan.want != nullptr;
        c.band = band;
        c.x_title = x.path.text;
        for (const cpp_rational& v : x.values) c.x.push_back(approximately(v));
        c.own = approximately(x.own);
        c.own_text = decimal_number_text(x.own);
        const bool grid = plan.axes.size() == 2;
        if (grid) c.legend_title = "a line for each " + across().path.text + ":";
        for (std::size_t other : lines) {
            chart_line& line = c.lines.emplace_back();
            if (grid)
                line.name = decimal_number_text(across().values[other]) +
                            (across().values[other] == across().own ? " (the roster's own)" : "");
            for (std::size_t i = 0; i < x.values.size(); ++i) {
                // Rows run through the second axis within each value of the first.
                const std::size_t row_index = !grid        ? i
                                              : along == 0 ? i * plan.axes[1].values.size() + other
                                                           : other * plan.axes[1].values.size() + i;
                const sweep_row& row = rows[row_index];
                std::string tip;
                line.y.push_back(number(row, &tip));
                line.texts.push_back(tip);
                line.tips.push_back(values_text(row.values) + ": " + tip);
                line.met.push_back(plan.want != nullptr && row.verdict.met);
            }
        }
        return draw(c);
    }
};

std::optional<double> chance_point(const cpp_rational& chance, std::string* tip) {
    *tip = percent_text(chance);
    return approximately(chance);
}

// What the goal wants of one number (of ko(hits) for ko), when it speaks
// of it: the band its comparisons leave, none when it does not.
std::optional<goal_band> band_of(const sweep_plan& plan, goal_quantity quantity, int hits = 0) {
    if (plan.want == nullptr) return std::nullopt;
    std::optional<cpp_rational> lo, hi;
    std::string text;
    for (const goal_clause& c : plan.want->clauses) {
        if (c.quantity != quantity || (quantity == goal_quantity::ko && c.hits != hits)) continue;
        text += (text.empty() ? "" : " and ") + c.text;
        const bool up = c.comparison == goal_comparison::at_least ||
                        c.comparison == goal_comparison::above ||
                        c.comparison == goal_comparison::equal;
        const bool down = c.comparison == goal_comparison::at_most ||
                          c.comparison == goal_comparison::below ||
                          c.comparison == goal_comparison::equal;
        if (up && (!lo || c.target > *lo)) lo = c.target;
        if (down && (!hi || c.target < *hi)) hi = c.target;
    }
    if (text.empty()) return std::nullopt;
    goal_band band;
    band.text = text;
    if (lo) band.lo = approximately(*lo);
    if (hi) band.hi = approximately(*hi);
    band.empty = lo && hi && *lo > *hi;
    return band;
}

void write_matchup(std::ostream& out, const roster& r, const chart_maker& make, std::size_t m) {
    const sweep_plan& plan = make.plan;
    out << "<section class=\"matchup\">\n<h3>"
        << markup_text(sweep_matchup_title(r, plan, plan.matchups[m])) << "</h3>\n<div "
        << "class=\"charts\">\n";
    const auto hits_words = [](int hits) {
        return "Knock-out after " + std::to_string(hits) + (hits == 1 ? " hit" : " hits");
    };
    out << make.chart(
        "Mean damage", scale::number,
        [&](const sweep_row& row, std::string* tip) {
            *tip = decimal_text(row.matchups[m].mean, 2);
            return std::optional<double>(approximately(row.matchups[m].mean));
        },
        band_of(plan, goal_quantity::mean));
    out << make.chart(
        "Critical hit", scale::chance,
        [&](const sweep_row& row, std::string* tip) {
            return chance_point(row.matchups[m].critical, tip);
        },
        band_of(plan, goal_quantity::critical));
    out << make.chart(
        hits_words(plan.hits), scale::chance,
        [&](const sweep_row& row, std::string* tip) {
            return chance_point(row.matchups[m].ko, tip);
        },
        band_of(plan, goal_quantity::ko, plan.hits));
    out << make.chart(
        "Hits to 50%", scale::whole,
        [&](const sweep_row& row, std::string* tip) {
            const hits_to_half& half = row.matchups[m].half;
            *tip = hits_to_half_text(half);
            return half.decided && half.hits > 0 ? std::optional<double>(half.hits) : std::nullopt;
        },
        band_of(plan, goal_quantity::hits_to_half));
    // The goal's own knock-out chances, after counts of hits the run does
    // not show.
    if (plan.want != nullptr) {
        const std::vector<int> counts = goal_hits(*plan.want, plan.hits);
        for (std::size_t g = 0; g < counts.size(); ++g)
            out << make.chart(
                hits_words(counts[g]) + " (the goal's)", scale::chance,
                [&](const sweep_row& row, std::string* tip) {
                    return chance_point(row.matchups[m].goal_ko[g], tip);
                },
                band_of(plan, goal_quantity::ko, counts[g]));
    }
    out << "</div>\n</section>\n";
}

void write_fight(std::ostream& out, const roster& r, const chart_maker& make, std::size_t f) {
    const sweep_plan& plan = make.plan;
    const bool sampled = make.rows[0].fights[f].sampled;
    out << "<section class=\"matchup\">\n<h3>fight "
        << markup_text("\"" + entry(r.fights, plan.fights[f]).name + "\"")
        << (sampled ? " (sampled)" : "") << "</h3>\n<div class=\"charts\">\n";
    const struct {
        const char* title;
        estimate fight_headline::*chance;
        goal_quantity quantity;
    } parts[] = {{"Heroes win", &fight_headline::heroes_win, goal_quantity::heroes_win},
                 {"Foes win", &fight_headline::foes_win, goal_quantity::foes_win},
                 {"Undecided", &fight_headline::undecided, goal_quantity::undecided}};
    for (const auto& part : parts)
        out << make.chart(
            part.title, scale::chance,
            [&](const sweep_row& row, std::string* tip) {
                const estimate& e = row.fights[f].*part.chance;
                *tip = fight_percent_text(e, sampled);
                return std::optional<double>(approximately(e.value));
            },
            band_of(plan, part.quantity));
    out << "</div>\n</section>\n";
}

}  // namespace

void write_sweep_section(std::ostream& out, const roster& r, const sweep_plan& plan,
                         const std::vector<sweep_row>& rows) {
    std::string paths;
    for (const sweep_axis& a : plan.axes) paths += (paths.empty() ? "" : " and ") + a.path.text;
    out << "<h2>Sweep of " << markup_text(paths) << "</h2>\n<p class=\"note\">";
    for (const sweep_axis& a : plan.axes)
        out << markup_text(a.path.text) << ": " << a.values.size()
            << (a.values.size() == 1 ? " value" : " values") << " from "
            << decimal_number_text(a.from) << " to " << decimal_number_text(a.to) << " by "
            << decimal_number_text(a.step) << ", the roster's own " << decimal_number_text(a.own)
            << ". ";
    const chart_maker make(plan, rows);
    if (plan.axes.size() == 2)
        out << "Each chart draws " << markup_text(plan.axes[make.along].path.text)
            << " along its axis and "
            << (make.lines.size() < make.across().values.size()
                    ? std::to_string(make.lines.size()) + " of the " +
                          std::to_string(make.across().values.size()) + " values of "
                    : std::string("every value of "))
            << markup_text(make.across().path.text) << " as a line. ";
    out << "Every number is the exact one a run with --set of that value gives; the lines "
           "join them.</p>\n";
    if (plan.want != nullptr)
        out << "<p class=\"note\"><strong>"
            << markup_text(goal_text(r, plan, rows, weigh_goal(plan, rows))) << "</strong></p>\n";
    std::size_t drawn = 0;
    for (std::size_t m = 0; m < plan.matchups.size() && drawn < sweep_report_sections; ++m, ++drawn)
        write_matchup(out, r, make, m);
    for (std::size_t f = 0; f < plan.fights.size() && drawn < sweep_report_sections; ++f, ++drawn)
        write_fight(out, r, make, f);
    const std::size_t all = plan.matchups.size() + plan.fights.size();
    if (drawn < all)
        out << "<p class=\"note\">The charts of the first " << drawn << " of " << all
            << " matchups and fights are drawn; narrow the run (--attacker, --defender, --move, "
               "--weapon, --fight) to see the others.</p>\n";
}

}  // namespace tarnvale_balance
