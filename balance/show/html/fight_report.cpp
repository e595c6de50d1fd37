/*
 * Builds the fights' part of the HTML report: for every fight a heading, a line of facts, a row of
 * SVG drawings, a table of end states and links to related matchups. write_fights_section drives
 * it all, streaming text directly and taking each drawing as a finished string from a function
 * with its own svg writer. Those functions measure first and draw second, because widths and the
 * plot's left edge depend on the words to be shown. The two charts with a percent axis get their
 * scale from chance_axis_for, may widen its left margin, and then pass it to write_chance_axis.
 * Whether a fight was sampled is asked of the view at each place where wording, hover text or
 * intervals differ.
 */
#include "show/html/fight_report.h"

#include <algorithm>
#include <cmath>

#include "common/markup_text.h"
#include "common/svg.h"
#include "compute/matchups.h"
#include "compute/table_index.h"
#include "show/fight_output.h"
#include "show/html/charts.h"
#include "show/number_text.h"

namespace tarnvale_balance {

namespace svg = tarnvale::svg;
namespace palette = tarnvale::svg::palette;
using tarnvale::markup_text;

namespace {

// Shared by the charts below, so a side keeps its colour from one drawing of a fight to the next.
const char* const heroes_colour = palette::series[0];
const char* const foes_colour = palette::series[1];
const char* const undecided_colour = palette::axis;

// The count of sampled fights doubles as the flag: 0 means the odds were computed exactly.
bool sampled(const fight_view& v) {
    return v.odds.sampled > 0;
}

// The title of a chart, and "(sampled)" after it when the fight was.
std::string titled(const fight_view& v, const std::string& title) {
    return sampled(v) ? title + " (sampled)" : title;
}

// A square of colour and its words, one legend entry.
void legend_entry(svg::writer& svg, double x, double y, const char* colour,
                  const std::string& words) {
    // y is the baseline of the words, so the square reaches from 10 above it to 2 below. The words
    // start 18 right of x, 12 for the square and 6 of gap; callers that work out a legend's width
    // count the same 18.
    svg.leaf("rect", {{"x", x}, {"y", y - 10}, {"width", 12}, {"height", 12}, {"fill", colour}})
        .text("text", {{"x", x + 18}, {"y", y}}, words)
        .newline();
}

// The y axis of a chart of chances from 0 to top: grid lines with their
// values in percent left of the plot, whose left edge comes back. A chart
// whose chances are all 0 has the 0% alone: scaled to any top, it would
// look like chances too small to read.
struct chance_axis {
    // A fraction, not a percentage: the functions below multiply by 100 for ticks and labels.
    double top_chance = 1;  // the chance at the plot's top
    double step = 0.1;      // between ticks, in chance
    // A chart may raise this after chance_axis_for to get a wider margin, but must store it here
    // before write_chance_axis, which places lines and labels by it.
    double left = 0;        // the plot's left edge
    // Set when no chance is above 0. top_chance then keeps its default of 1, so dividing by it
    // stays valid, and the charts put a note in the empty plot.
    bool all_zero = false;
};

// Fits the scale to the highest chance and the margin to the widest label. The least step asked
// for is what 1.6 lines of small text cover: with a highest chance of 0.37 on a plot 156 high,
// 17.6 pixels are about 4.2 percentage points, so labels do not run into each other.
chance_axis chance_axis_for(double highest, double plot_height) {
    chance_axis a;
    if (highest <= 0) {
        a.all_zero = true;
        a.left = svg::text_width("0%", small_size) + 12;
        return a;
    }
    // The floor is in percent, so a chance below one in a million is scaled against 0.0001% and
    // the range handed to tick_step does not shrink towards zero.
    const double top_percent = std::max(highest * 100, 1e-4);
    const double step = svg::tick_step(top_percent, 1.6 * small_size * top_percent / plot_height);
    const std::vector<double> t = svg::ticks(0, top_percent, step);
    a.step = step / 100;
    // The top is the higher of the last tick and the highest chance, so neither a bar nor a grid
    // line rises out of the plot.
    a.top_chance = std::max(highest, t.back() / 100);
    // The ticks are made again because the top may have moved since the first call; the labels
    // measured here have to be the ones drawn later.
    double widest = 0;
    for (double x : svg::ticks(0, a.top_chance * 100, step))
        widest = std::max(widest, svg::text_width(svg::tick_text(x, step) + "%", small_size));
    // Labels end 6 left of the plot, so 12 leaves another 6 between the widest one and the chart's
    // edge.
    a.left = widest + 12;
    return a;
}

// The axis line runs along 0%: no grid line under it.
void write_chance_axis(svg::writer& svg, const chance_axis& a, double right, double top,
                       double bottom) {
    const double percent_step = a.step * 100;
    const std::vector<double> ticks =
        a.all_zero ? std::vector<double>{0} : svg::ticks(0, a.top_chance * 100, percent_step);
    for (double t : ticks) {
        // Linear from bottom to top: with a top chance of 0.4 and a plot from 200 up to 44, the
        // 20% tick lies at 200 - 20 / 40 * 156 = 122.
        const double y = bottom - t / (a.top_chance * 100) * (bottom - top);
        if (t > 0)
            svg.leaf(
                "line",
                {{"x1", a.left}, {"y1", y}, {"x2", right}, {"y2", y}, {"stroke", palette::grid}});
        svg.text("text",
                 {{"class", "small"}, {"text-anchor", "end"}, {"x", a.left - 6}, {"y", y + 4}},
                 svg::tick_text(t, percent_step) + "%")
            .newline();
    }
    svg.leaf("line", {{"x1", a.left},
                      {"y1", bottom},
                      {"x2", right},
                      {"y2", bottom},
                      {"stroke", palette::axis}})
        .newline();
}

// Ticks along a row of whole numbers lo to hi, each per pixels apart: as
// many as their labels leave room for.
std::vector<double> whole_ticks(long long lo, long long hi, double per, double* step) {
    // The wider of the two end labels stands for all of them. With 10 of gap it is turned into a
    // count of numbers: a label 14 wide at 6 pixels a number needs a step of at least 4. The step
    // is held at 1 or more, since fractions of a round or of an HP mean nothing, and goes back to
    // the caller for tick_text.
    const double widest = std::max(svg::text_width(std::to_string(lo), small_size),
                                   svg::text_width(std::to_string(hi), small_size));
    *step = std::max(
        1.0, svg::tick_step(static_cast<double>(hi - lo), std::max(1.0, (widest + 10) / per)));
    return svg::ticks(static_cast<double>(lo), static_cast<double>(hi), *step);
}

}  // namespace

std::string fight_outcome_chart(const fight_view& v) {
    const fight_odds& o = v.odds;
    const bool s = sampled(v);
    // The order here is the order of the bar's parts from left to right and of the legend from top
    // to bottom; words and hovers are filled in step with it and read by the same index.
    const struct {
        const char* name;
        const estimate* chance;
        const char* colour;
    } parts[] = {{"heroes win", &o.heroes_win, heroes_colour},
                 {"foes win", &o.foes_win, foes_colour},
                 {"undecided", &o.undecided, undecided_colour}};
    std::vector<std::string> words;
    double widest = svg::text_width(titled(v, "Who wins"), title_size);
    // Each part's exact chance shows on hover, beside its percentage: the
    // fraction is exact, and far too long to read in a legend.
    std::vector<std::string> hovers;
    // Runs before the chart is opened, since the longest legend line can widen the drawing.
    for (const auto& p : parts) {
        words.push_back(std::string(p.name) + ": " + fight_percent_text(*p.chance, s));
        const cpp_rational& c = p.chance->value;
        // A sampled value is an estimate, so its fraction is not offered as exact; at 0 and 1 a
        // fraction would add nothing to the percentage.
        hovers.push_back(s || c == 0 || c == 1
                             ? words.back()
                             : words.back() + " (exactly " + fraction_text(c) + ")");
        widest = std::max(widest, 18 + svg::text_width(words.back(), text_size));
    }
    // The bar keeps a margin of 4 on both sides. If the widest words take 500, the chart is 508
    // wide and the bar 500; short words leave it at 420 and 412.
    const double width = std::max(420.0, widest + 8), bar_w = width - 8, top = 28, row = 20;
    const double height = top + 22 + 12 + row * 3;
    svg::writer svg;
    open_chart(svg, width, height);
    svg.text("text", {{"class", "title"}, {"x", 4}, {"y", 16}}, titled(v, "Who wins")).newline();
    svg.leaf(
           "rect",
           {{"x", 4}, {"y", top}, {"width", bar_w}, {"height", 22}, {"fill", palette::bar_ground}})
        .newline();
    // The parts left to right; a sample's parts need not fill the bar to
    // the last pixel, the exact ones do.
    double x = 4;
    for (std::size_t i = 0; i < std::size(parts); ++i) {
        const double w = bar_w * approximately(parts[i].chance->value);
        // A part without a chance gets no rectangle, but its legend line is still written below.
        if (w <= 0) continue;
        // The nested title element is what browsers show as a tooltip, so the rectangle is opened
        // and closed around it instead of being written as a leaf.
        svg.open("rect", {{"class", "bar"},
                          {"x", x},
                          {"y", top},
                          {"width", w},
                          {"height", 22},
                          {"fill", parts[i].colour}})
            .text("title", {}, hovers[i])
            .close("rect")
            .newline();
        x += w;
    }
    // The baselines come out at 72, 92 and 112 in a chart 122 high, so a further entry needs a
    // larger height too.
    for (std::size_t i = 0; i < std::size(parts); ++i)
        legend_entry(svg, 4, top + 22 + 12 + row * static_cast<double>(i) + 10, parts[i].colour,
                     words[i]);
    svg.close("svg").newline();
    return svg.str();
}

// Goes over the rounds twice: first to find the last round worth showing and the highest value, on
// which the whole scale depends, then to draw a pair of bars for each round shown.
std::string fight_end_chart(const fight_view& v) {
    const fight_odds& o = v.odds;
    // The rounds up to the last one that ends a fight, and at least one.
    int last = 1;
    double highest = 0;
    for (int r = 0; r < v.setup.rounds; ++r) {
        const double h = approximately(entry(o.heroes_win_in, r).value),
                     f = approximately(entry(o.foes_win_in, r).value);
        // Only the empty rounds at the end are cut. If fights end in rounds 2 and 5 of 20, last is
        // 5 and rounds 1, 3 and 4 keep their empty places.
        if (h > 0 || f > 0) last = r + 1;
        // For a sampled fight the upper ends of the intervals count as well, or a whisker could
        // stick out above the plot.
        highest = std::max({highest, h, f, sampled(v) ? entry(o.heroes_win_in, r).high : 0.0,
                            sampled(v) ? entry(o.foes_win_in, r).high : 0.0});
    }
    const double width = 620, height = 250, top = 44, bottom = 200;
    chance_axis axis = chance_axis_for(highest, bottom - top);
    const double left = std::max(axis.left, 40.0), right = width - 16;
    axis.left = left;
    // Every round gets a slot of equal width: with the left edge at 40 the plot is 564 wide, so
    // five rounds take 112.8 each.
    const double per_round = (right - left) / last;
    auto y_of = [&](double chance) { return bottom - chance / axis.top_chance * (bottom - top); };

    svg::writer svg;
    open_chart(svg, width, height);
    svg.text("text", {{"class", "title"}, {"x", 4}, {"y", 16}},
             titled(v, "The round the fight ends in"))
        .newline();
    // The legend is laid out from the right edge inwards, so the heroes' entry depends on where
    // the foes' entry begins, with 14 between the two.
    const double legend_foes = width - 4 - svg::text_width("foes win", text_size) - 18;
    const double legend_heroes = legend_foes - 14 - svg::text_width("heroes win", text_size) - 18;
    legend_entry(svg, legend_heroes, 34, heroes_colour, "heroes win");
    legend_entry(svg, legend_foes, 34, foes_colour, "foes win");
    write_chance_axis(svg, axis, right, top, bottom);
    // The pair meets at the slot's centre and fills 76% of it, leaving a gap to the next round.
    // The limits keep bars visible when there are many rounds and slim when there are few: a slot
    // of 112.8 would give 42.9, cut to 24.
    const double bar = std::clamp(per_round * 0.38, 1.0, 24.0);
    for (int r = 0; r < last; ++r) {
        const double centre = left + per_round * (r + 0.5);
        const estimate* wins[2] = {&entry(o.heroes_win_in, r), &entry(o.foes_win_in, r)};
        for (int side = 0; side < 2; ++side) {
            const estimate& e = *wins[side];
            const double x = side == 0 ? centre - bar : centre;
            const double y = y_of(approximately(e.value));
            // This test covers the bar alone. A side that won no sampled fight in this round can
            // still have an interval reaching above 0, and its whisker is drawn without a bar.
            if (e.value > 0)
                svg.open("rect", {{"class", "bar"},
                                  {"x", x},
                                  {"y", y},
                                  {"width", bar},
                                  {"height", bottom - y},
                                  {"fill", side == 0 ? heroes_colour : foes_colour}})
                    .text("title", {},
                          std::string(side == 0 ? "heroes win" : "foes win") + " in round " +
                              std::to_string(r + 1) + ": " + fight_percent_text(e, sampled(v)))
                    .close("rect")
                    .newline();
            // A sample's interval: a whisker over the bar.
            if (sampled(v) && e.high > 0)
                svg.leaf("line", {{"x1", x + bar / 2},
                                  {"y1", y_of(e.low)},
                                  {"x2", x + bar / 2},
                                  {"y2", y_of(e.high)},
                                  {"stroke", palette::ink}})
                    .newline();
        }
    }
    if (axis.all_zero)
        svg.text("text", {{"class", "small note"}, {"x", left + 8}, {"y", (top + bottom) / 2}},
                 svg::fitted(sampled(v) ? "No sampled fight ends before its last round: every "
                                          "one is undecided"
                                        : "No round ends the fight: it is undecided every time",
                             small_size, right - left - 16))
            .newline();
    double step = 1;
    // Round t is drawn at index t - 1, whose centre is t - 0.5 slots from the left, so the labels
    // stand under the middle of the pairs.
    for (double t : whole_ticks(1, last, per_round, &step))
        svg.text("text",
                 {{"class", "small"},
                  {"text-anchor", "middle"},
                  {"x", left + per_round * (t - 0.5)},
                  {"y", bottom + 16}},
                 svg::tick_text(t, step));
    svg.text("text", {{"class", "small"}, {"text-anchor", "end"}, {"x", right}, {"y", bottom + 34}},
             "round")
        .newline();
    svg.close("svg").newline();
    return svg.str();
}

// fighter indexes both the setup's fighters and the odds' fighters, so the two lists must run in
// the same order. The chance to fall is drawn above the plot on its own scale, and the plot holds
// the HPs above 0.
std::string fight_hp_chart(const roster& r, const fight_view& v, std::size_t fighter) {
    const fight_fighter& f = v.setup.fighters[fighter];
    const fighter_odds& fo = v.odds.fighters[fighter];
    // The HPs of a fighter left standing, on a scale of their own: beside a
    // fall's chance they would often not show at all.
    std::int64_t hi = std::max<std::int64_t>(f.max_hp, 1);
    double highest = 0;
    for (const auto& [hp, chance] : fo.hp_left) {
        // An HP above the maximum widens the axis instead of running off it. HP 0 is kept out of
        // the highest chance, since it would flatten the bars of the others.
        hi = std::max(hi, hp);
        if (hp > 0) highest = std::max(highest, approximately(chance.value));
    }
    const double width = 300, height = 212, top = 74, bottom = 172;
    chance_axis axis = chance_axis_for(highest, bottom - top);
    const double left = std::max(axis.left, 36.0);
    axis.left = left;
    // The last label is centred near the right edge, so half its width and a little more is kept
    // free there.
    const double half_tick = svg::text_width(std::to_string(hi), small_size) / 2 + 4;
    const double right = width - std::max(12.0, half_tick);
    const double per_hp = (right - left) / static_cast<double>(hi);
    // HP 1 has the first slot and hi the last, with no slot for 0. With hi 40 and a plot from 36
    // to 288 a slot is 6.3 wide, so HP 1 is centred at 39.15 and HP 40 at 284.85.
    auto x_of = [&](double hp) { return left + per_hp * (hp - 0.5); };
    auto y_of = [&](double chance) { return bottom - chance / axis.top_chance * (bottom - top); };

    svg::writer svg;
    open_chart(svg, width, height);
    svg.text("text", {{"class", "title"}, {"x", 4}, {"y", 16}},
             svg::fitted(level_name(entry(r.characters, f.character)) + ": HP left", title_size,
                         width - 8))
        .newline();
    // The chance to fall, as a bar of its own.
    const std::string falls = "falls " + percent_text(fo.falls.value);
    // The bar's full width stands for certainty, whatever the plot's axis shows: a chance of one
    // half fills 45 of the 90. The words are fitted to end 8 before it.
    const double falls_w = 90, falls_x = width - 4 - falls_w;
    svg.text("text", {{"class", "small"}, {"x", 4}, {"y", 38}},
             svg::fitted(falls, small_size, falls_x - 12))
        .leaf("rect", {{"x", falls_x},
                       {"y", 29},
                       {"width", falls_w},
                       {"height", 11},
                       {"fill", palette::bar_ground}});
    if (fo.falls.value > 0)
        svg.open("rect", {{"class", "bar"},
                          {"x", falls_x},
                          {"y", 29},
                          {"width", falls_w * approximately(fo.falls.value)},
                          {"height", 11},
                          {"fill", palette::knock_out}})
            .text("title", {}, "falls " + fight_percent_text(fo.falls, sampled(v)))
            .close("rect");
    svg.newline()
        .text("text", {{"class", "small"}, {"x", 4}, {"y", 56}},
              svg::fitted(titled(v, "left standing, max HP " + std::to_string(f.max_hp)),
                          small_size, width - 8))
        .newline();
    write_chance_axis(svg, axis, right, top, bottom);
    if (axis.all_zero)
        svg.text("text", {{"class", "small note"}, {"x", left + 8}, {"y", (top + bottom) / 2}},
                 svg::fitted(
                     sampled(v) ? "It falls in every fight sampled" : "It falls in every fight",
                     small_size, right - left - 16))
            .newline();
    // With a high maximum HP a slot can be narrower than a pixel; bars then stay 1 wide and may
    // overlap rather than vanish.
    const double bar = std::clamp(per_hp * 0.85, 1.0, 16.0);
    for (const auto& [hp, chance] : fo.hp_left) {
        // HP 0 is the fall, already shown by the bar above, and x_of would put it left of the
        // plot.
        if (hp == 0) continue;
        const double y = y_of(approximately(chance.value));
        svg.open("rect", {{"class", "bar"},
                          {"x", x_of(static_cast<double>(hp)) - bar / 2},
                          {"y", y},
                          {"width", bar},
                          {"height", bottom - y},
                          {"fill", f.hero ? heroes_colour : foes_colour}})
            .text("title", {},
                  std::to_string(hp) + " HP: " + fight_percent_text(chance, sampled(v)))
            .close("rect")
            .newline();
    }
    double step = 1;
    std::vector<double> ticks = whole_ticks(1, hi, per_hp, &step);
    // Makes sure that the low end of the axis is labelled, and that there is a tick even if
    // whole_ticks gave none. The check after it removes the 1 again when the next label is too
    // close, and needs two ticks so that one is left.
    if (ticks.empty() || ticks.front() > 1) ticks.insert(ticks.begin(), 1);
    // 1 and the first round tick may crowd each other: the round one wins.
    if (ticks.size() > 1 &&
        x_of(ticks[1]) - x_of(1) < svg::text_width(svg::tick_text(ticks[1], step), small_size) + 8)
        ticks.erase(ticks.begin());
    for (double t : ticks)
        svg.text(
            "text",
            {{"class", "small"}, {"text-anchor", "middle"}, {"x", x_of(t)}, {"y", bottom + 16}},
            svg::tick_text(t, step));
    svg.text("text", {{"class", "small"}, {"text-anchor", "end"}, {"x", right}, {"y", bottom + 34}},
             "HP left")
        .newline();
    svg.close("svg").newline();
    return svg.str();
}

namespace {

// Every end state by who is left standing, the likeliest first.
void write_end_states(std::ostream& out, const fight_view& v) {
    // Rows come out in the order of v.odds.survivors; nothing is sorted here, so that list must
    // already run from the likeliest down.
    out << "<table class=\"matchups\">\n<tr><th>left standing</th><th>"
        << (sampled(v) ? "chance (sampled)" : "chance") << "</th></tr>\n";
    for (const fight_end_state& e : v.odds.survivors)
        out << "<tr><td>" << markup_text(end_state_text(v.setup, e)) << "</td><td class=\"n\">"
            << markup_text(fight_percent_text(e.chance, sampled(v))) << "</td></tr>\n";
    out << "</table>\n";
}

// The page's matchups that the fight gives, each a link to its section.
void write_fight_matchups(std::ostream& out, const roster& r, const fight_view& v,
                          const std::vector<matchup_view>& shown) {
    // Collected first, so that a fight with no matchup on the page leaves no empty paragraph.
    std::string links;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const matchup& m = shown[i].m;
        // The two lists hold separate objects, so a matchup is recognised by attacker, defender,
        // move and weapon together; the same pair with another weapon does not count.
        const bool given = std::any_of(v.matchups.begin(), v.matchups.end(), [&](const matchup& g) {
            return g.attacker == m.attacker && g.defender == m.defender && g.move == m.move &&
                   g.weapon == m.weapon;
        });
        if (!given) continue;
        // The link is built from the index in shown, so the page's matchup sections must be
        // numbered from 0 in that same order.
        links += std::string(links.empty() ? "" : ", ") + "<a href=\"#m" + std::to_string(i) +
                 "\">" + markup_text(matchup_title(r, m)) + "</a>";
    }
    if (!links.empty()) out << "<p class=\"facts\">The fight's matchups: " << links << "</p>\n";
}

}  // namespace

void write_fights_section(std::ostream& out, const roster& r, const std::vector<fight_view>& views,
                          const std::vector<matchup_view>& shown) {
    // Without fights not even the heading and its note are written.
    if (views.empty()) return;
    out << "<h2>Fights</h2>\n<p class=\"note\">Every fighter starts with its max HP and EP; each "
           "round every standing fighter uses the first move its EP pays for on the foe its "
           "target rule picks, until a side has fallen or the last round is over. Each "
           "attack's roll is an independent draw, so every chance is exact, unless the fight "
           "is marked <em>sampled</em>: then it is estimated from fights played with the "
           "game's own generator, with 95% intervals. Hold the pointer over a part of a "
           "fight's bar for its chance as the exact fraction it is.</p>\n";
    for (std::size_t i = 0; i < views.size(); ++i) {
        const fight_view& v = views[i];
        const fight_odds& o = v.odds;
        // The name and both sides are joined before markup_text, so the whole heading goes through
        // it in one call.
        out << "<section class=\"fight\" id=\"f" << i << "\">\n<h3>"
            << markup_text(v.setup.name + ": " + sides_text(r, v.setup, true) + " against " +
                           sides_text(r, v.setup, false))
            << "</h3>\n<p class=\"facts\">" << v.setup.rounds
            << (v.setup.rounds == 1 ? " round, " : " rounds, ")
            << (v.setup.order == fight_order::speed ? "by speed" : "heroes first")
            << "; mean rounds " << markup_text(fight_mean_text(o.mean_rounds, sampled(v)));
        if (sampled(v))
            out << "; <strong>sampled</strong>: " << o.sampled << " fights of the game's generator";
        if (!v.exact_refused.empty())
            out << ", for want of exact odds: " << markup_text(v.exact_refused);
        out << "</p>\n";
        out << "<div class=\"charts\">\n" << fight_outcome_chart(v) << fight_end_chart(v);
        // The drawings are added as they are, without markup_text, which would turn their tags
        // into visible text.
        for (std::size_t f = 0; f < v.setup.fighters.size(); ++f) out << fight_hp_chart(r, v, f);
        out << "</div>\n";
        write_end_states(out, v);
        write_fight_matchups(out, r, v, shown);
        out << "</section>\n";
    }
}

}  // namespace tarnvale_balance
