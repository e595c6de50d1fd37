/*
 * Builds a page of charts as text: one SVG picture per fight, showing how far the heroes' chance
 * to win moves when a single number is stepped down or up. The page writer opens the page, writes
 * the heading and the note, then for each fight a heading and the chart's finished string, and
 * closes the page. Rows are drawn in the order they arrive; nothing here sorts them or works out a
 * fight.
 */
#include "show/html/sensitivity_report.h"

#include <algorithm>

#include "common/markup_text.h"
#include "common/svg.h"
#include "compute/table_index.h"
#include "show/html/charts.h"
#include "show/html/page_style.h"
#include "show/number_text.h"

namespace tarnvale_balance {

namespace svg = tarnvale::svg;
namespace palette = tarnvale::svg::palette;
using tarnvale::markup_text;

namespace {

// Shared by the legend and the bars, so the two can't disagree.
const char* const below_colour = palette::series[0];
const char* const above_colour = palette::series[1];

// y is the baseline of the words: the 12-unit square starts 10 above it and ends 2 below, and the
// words begin 6 past its right edge.
void legend_entry_words(svg::writer& svg, double x, double y, const char* colour,
                        const std::string& words) {
    svg.leaf("rect", {{"x", x}, {"y", y - 10}, {"width", 12}, {"height", 12}, {"fill", colour}})
        .text("text", {{"x", x + 18}, {"y", y}}, words)
        .newline();
}

}  // namespace

std::string tornado_chart(const roster& r, const fight_sensitivity& s) {
    // The double only places things; the percentages in the text are made from the estimate's own
    // value.
    const double own = approximately(s.own.heroes_win.value);
    double label_w = 0;
    for (const sensitivity_row& row : s.rows)
        label_w = std::max(label_w, svg::text_width(row.number.path.text, text_size));
    // The label column follows the widest path up to 320, plus a gap: a widest path of 100 gives
    // 112, one of 400 gives 332. Labels are later fitted to 10 less than this, so only paths wider
    // than 322 have to be shortened.
    label_w = std::min(label_w, 320.0) + 12;
    const double plot_w = 480, row_h = 18, top = 44;
    const double left = label_w, right = left + plot_w;
    // The 40 below the rows holds the tick labels (bottom + 14) and the fight's own chance (bottom
    // + 30). Three rows give 44 + 54 + 40 = 138.
    const double height = top + row_h * static_cast<double>(s.rows.size()) + 40;
    const double width = right + 16;
    // Takes a chance as a share, not a percentage: 0.25 lands 120 right of the plot's left edge.
    const auto x_of = [&](double chance) { return left + chance * plot_w; };
    svg::writer svg;
    open_chart(svg, width, height);
    svg.text("text", {{"class", "title"}, {"x", 4}, {"y", 16}},
             svg::fitted(
                 "What moves \"" + entry(r.fights, s.fight).name + "\": the heroes' chance to win",
                 title_size, width - 8))
        .newline();
    legend_entry_words(svg, 4, 34, below_colour, "one step below");
    legend_entry_words(svg, 140, 34, above_colour, "one step above");
    const double bottom = top + row_h * static_cast<double>(s.rows.size());
    // Ticks count in percent, hence the division by 100 before placing them.
    for (double t : svg::ticks(0, 100, 10)) {
        const double x = x_of(t / 100);
        svg.leaf("line",
                 {{"x1", x}, {"y1", top}, {"x2", x}, {"y2", bottom}, {"stroke", palette::grid}})
            .text("text",
                  {{"class", "small"}, {"text-anchor", "middle"}, {"x", x}, {"y", bottom + 14}},
                  svg::tick_text(t, 10) + "%")
            .newline();
    }
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        const sensitivity_row& row = s.rows[i];
        const double y = top + row_h * static_cast<double>(i);
        svg.text("text", {{"text-anchor", "end"}, {"x", left - 6}, {"y", y + 13}},
                 svg::fitted(row.number.path.text, text_size, label_w - 10));
        // The steps are held by reference, so row must outlive this table.
        const struct {
            const std::optional<stepped_fight>& step;
            const char* colour;
            const char* words;
        } sides[] = {{row.below, below_colour, "below"}, {row.above, above_colour, "above"}};
        for (const auto& side : sides) {
            // A missing step leaves out its own bar only; the other side is still drawn.
            if (!side.step) continue;
            const double at = approximately(side.step->odds.heroes_win.value);
            // A step either way may raise or lower the chance, so the ends are put in order to
            // keep the width from going negative. With own 0.5 and a step giving 0.4, the bar runs
            // from left + 192 to left + 240. Colour tells which step it was, not which way the
            // chance moved.
            const double x0 = x_of(std::min(own, at)), x1 = x_of(std::max(own, at));
            svg.open("rect", {{"x", x0},
                              {"y", y + 3},
                              {"width", std::max(1.0, x1 - x0)},
                              {"height", row_h - 6},
                              {"fill", side.colour}})
                .text("title", {},
                      row.number.path.text + " at " + decimal_number_text(side.step->value) + " (" +
                          side.words + "): heroes win " +
                          percent_text(side.step->odds.heroes_win.value))
                .close("rect");
        }
        svg.newline();
    }
    // Drawn after the bars so that it lies over their shared edge.
    svg.leaf("line", {{"x1", x_of(own)},
                      {"y1", top - 4},
                      {"x2", x_of(own)},
                      {"y2", bottom},
                      {"stroke", palette::ink},
                      {"stroke-width", 1.5}})
        .text("text",
              {{"class", "small"}, {"text-anchor", "middle"}, {"x", x_of(own)}, {"y", bottom + 30}},
              "as it is: " + percent_text(s.own.heroes_win.value))
        .newline();
    svg.close("svg").newline();
    return svg.str();
}

void write_sensitivity_report(std::ostream& out, const roster& r,
                              const std::vector<fight_sensitivity>& all) {
    open_page(out, "What moves the fights: " + r.file, {});
    out << "<h1>What moves the fights of " << markup_text(r.file) << "</h1>\n"
        << "<p class=\"note\">Each number a fight uses, one step below and one above the "
           "roster's own, every other number as it is, the fight worked out exactly at each. "
           "A bar runs from the heroes' chance to win at the step below to the chance at the "
           "step above, about the fight's own chance (the line); the numbers that move it most "
           "on top. A number without a bar on one side cannot step there (see the JSON's "
           "notes, or the text).</p>\n";
    for (const fight_sensitivity& s : all) {
        out << "<h2>" << markup_text(entry(r.fights, s.fight).name) << "</h2>\n";
        // The chart is markup already and goes out as it is; escaping it would show its source.
        out << tornado_chart(r, s);
    }
    close_page(out);
}

}  // namespace tarnvale_balance
