/*
 * Writes the balance report as one HTML page: a table of the matchups, a section with two SVG
 * charts for each matchup, and a section for each character with a small chart per derived stat.
 * write_report sends the page to the stream from top to bottom, while the chart functions each
 * build a finished SVG as a string that goes into the page inline, so the one style block in the
 * head serves page and charts alike. Table and sections are tied by a matchup's index in views,
 * which makes both the link and its target. Chances stay exact rationals in the text and become
 * reals only for drawing.
 */
#include "report.h"

#include <algorithm>
#include <string>

#include "common/markup_text.h"
#include "common/svg.h"
#include "output.h"

namespace tarnvale_balance {

using tarnvale::markup_text;
namespace svg = tarnvale::svg;
namespace palette = tarnvale::svg::palette;

namespace {

// A chance as a real, for drawing only: never printed.
double approximately(const cpp_rational& x) {
    return static_cast<double>(x);
}

// The sheet is cut where a palette colour goes in. The classes title and small are the ones the
// charts put on their text, and td.n is what the matchup table puts on right-aligned cells, so a
// class renamed here must be renamed there.
std::string style() {
    return std::string(R"(
body { font: 15px/1.45 system-ui, sans-serif; color: #1d2330; background: #f6f7f9; margin: 24px 32px; }
h1 { font-size: 26px; margin: 0 0 4px; }
h2 { font-size: 20px; margin: 36px 0 10px; border-bottom: 2px solid #d5d9e0; padding-bottom: 4px; }
h3 { font-size: 16px; margin: 0 0 6px; }
p.note { max-width: 60em; color: #404858; }
table.matchups { border-collapse: collapse; background: #fff; font-variant-numeric: tabular-nums; }
table.matchups th, table.matchups td { padding: 4px 10px; border-bottom: 1px solid #e3e6eb; text-align: left; white-space: nowrap; }
table.matchups th { background: #e9ecf1; position: sticky; top: 0; }
table.matchups td.n { text-align: right; }
table.matchups tr:nth-child(even) td { background: #fafbfc; }
a { color: #1b5fb4; text-decoration: none; }
section.matchup { background: #fff; border: 1px solid #dde1e7; border-radius: 6px; padding: 12px 16px; margin: 14px 0; }
section.matchup .charts { display: flex; flex-wrap: wrap; gap: 24px; align-items: flex-start; }
p.facts { margin: 0 0 8px; color: #404858; }
section.character { background: #fff; border: 1px solid #dde1e7; border-radius: 6px; padding: 12px 16px; margin: 14px 0; }
.stats { display: flex; flex-wrap: wrap; gap: 10px; }
svg text { font: 12px system-ui, sans-serif; fill: )") +
           palette::ink + R"(; }
svg text.title { font-weight: 600; font-size: 13px; }
svg text.small { font-size: 11px; fill: )" +
           palette::faint_ink + "; }\n";
}

// A matchup holds indexes into the roster's lists, so it must be read with the roster it was made
// from. The escapes are UTF-8, as the page's head declares. The title comes back as plain text,
// and the caller passes it through markup_text.
std::string matchup_title(const roster& r, const matchup& m) {
    return level_name(r.characters[m.attacker]) + " \xE2\x86\x92 " +
           level_name(r.characters[m.defender]) + " \xC2\xB7 " + r.moves[m.move].name +
           " \xC2\xB7 " + r.weapons[m.weapon].name;
}

// Leaves the svg element open: the caller draws into it and closes it before taking the string.
void open_chart(svg::writer& svg, double width, double height) {
    svg.open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                     {"width", width},
                     {"height", height},
                     {"role", "img"}})
        .newline();
}

std::string histogram(const matchup_view& v) {
    const matchup_odds& o = v.odds;
    const double width = 620, height = 262, left = 56, right = 16, top = 44, bottom = 44;
    const double plot_w = width - left - right, plot_h = height - top - bottom;
    // The axis spans at least two damages, so a move with a single possible damage still gets a
    // range above zero for its ticks.
    const long long lo = o.damage_min, hi = std::max<long long>(o.damage_max, o.damage_min + 1);
    // Each whole damage from lo to hi has a slot of equal width. The plot is 620 - 56 - 16 = 548
    // wide, so damages 40 to 59 make 20 slots of 27.4.
    const double per_damage = plot_w / static_cast<double>(hi - lo + 1);
    // A bar takes 85% of its slot, but never less than 1.5, so that bars stay visible over a wide
    // range; there they may overlap.
    const double bar = std::max(1.5, per_damage * 0.85);
    // Starting at 1 keeps the divisions by tallest defined even when there are no outcomes.
    std::uint32_t tallest = 1;
    for (const outcome& e : o.outcomes) tallest = std::max(tallest, e.weight);
    // The half puts a damage in the middle of its slot: lo stands half a slot right of the axis,
    // so its bar does not cross it.
    auto x_of = [&](double damage) { return left + (damage - lo + 0.5) * per_damage; };
    svg::writer svg;
    open_chart(svg, width, height);
    svg.text("text", {{"class", "title"}, {"x", left}, {"y", 16}},
             "Damage per hit: chance of each damage")
        .newline();
    // Legend.
    const struct {
        double x;
        const char* colour;
        const char* name;
    } legend[] = {{width - 250, palette::normal_hit, "normal"},
                  {width - 180, palette::critical_hit, "critical hit"}};
    for (const auto& entry : legend)
        svg.leaf("rect",
                 {{"x", entry.x}, {"y", 6}, {"width", 12}, {"height", 12}, {"fill", entry.colour}})
            .text("text", {{"x", entry.x + 16}, {"y", 16}}, entry.name)
            .newline();
    // Axes.
    svg.leaf("line", {{"x1", left},
                      {"y1", top + plot_h},
                      {"x2", left + plot_w},
                      {"y2", top + plot_h},
                      {"stroke", palette::axis}})
        .newline();
    svg.leaf("line", {{"x1", left},
                      {"y1", top},
                      {"x2", left},
                      {"y2", top + plot_h},
                      {"stroke", palette::axis}})
        .newline();
    const double step = svg::tick_step(static_cast<double>(hi - lo), 1);
    for (double t : svg::ticks(static_cast<double>(lo), static_cast<double>(hi), step))
        svg.leaf("line", {{"x1", x_of(t)},
                          {"y1", top + plot_h},
                          {"x2", x_of(t)},
                          {"y2", top + plot_h + 5},
                          {"stroke", palette::axis}})
            .text("text",
                  {{"class", "small"},
                   {"text-anchor", "middle"},
                   {"x", x_of(t)},
                   {"y", top + plot_h + 18}},
                  svg::tick_text(t, step))
            .newline();
    svg.text("text",
             {{"class", "small"},
              {"text-anchor", "middle"},
              {"x", left + plot_w / 2},
              {"y", height - 6}},
             "damage")
        .newline();
    // Bars are scaled to the tallest one, not to 100%, so the top of the axis is labelled with
    // that bar's chance. Heights can therefore not be compared between two matchups' charts
    // without reading this label.
    const cpp_rational top_chance(tallest, draw_count);
    svg.text("text", {{"class", "small"}, {"text-anchor", "end"}, {"x", left - 6}, {"y", top + 4}},
             percent_text(top_chance))
        .newline();
    svg.text("text",
             {{"class", "small"}, {"text-anchor", "end"}, {"x", left - 6}, {"y", top + plot_h}},
             "0%")
        .newline();
    for (const outcome& e : o.outcomes) {
        // The tallest weight fills the plot's height of 262 - 44 - 44 = 174, and half that weight
        // reaches 87. SVG's y grows downwards, so the bar starts at the base line less its height.
        const double h = plot_h * e.weight / tallest;
        // The rect is opened and closed rather than written as a leaf because it holds a title
        // element, which browsers show when the pointer rests on the bar.
        svg.open("rect", {{"x", x_of(e.damage) - bar / 2},
                          {"y", top + plot_h - h},
                          {"width", bar},
                          {"height", h},
                          {"fill", e.critical ? palette::critical_hit : palette::normal_hit}})
            .text("title", {},
                  std::to_string(e.damage) + (e.critical ? " (critical)" : "") + ": " +
                      percent_text(cpp_rational(e.weight, draw_count)))
            .close("rect")
            .newline();
    }
    // Where one hit knocks the defender out.
    if (o.defender_max_hp >= lo && o.defender_max_hp <= hi) {
        // Half a slot left of the max HP's centre, so the line falls between bars: those to its
        // right knock out in one hit, those to its left do not. With lo 40, slots of 27.4 and max
        // HP 50, the centre is 56 + 10.5 * 27.4 = 343.7 and the line stands at 330. A max HP
        // outside the axis gets no line.
        const double x = x_of(o.defender_max_hp) - per_damage / 2;
        svg.leaf("line", {{"x1", x},
                          {"y1", top - 10},
                          {"x2", x},
                          {"y2", top + plot_h},
                          {"stroke", palette::knock_out},
                          {"stroke-width", 1.5},
                          {"stroke-dasharray", "5 3"}})
            .text("text",
                  {{"class", "small"},
                   {"x", x + 4},
                   {"y", top - 4},
                   {"style", std::string("fill: ") + palette::knock_out}},
                  "max HP " + std::to_string(o.defender_max_hp))
            .newline();
    }
    svg.close("svg").newline();
    return svg.str();
}

// Draws one row per entry of ko, where entry n - 1 is the chance after n hits. The height follows
// the number of rows: three entries make 28 + 3 * 24 + 8 = 108.
std::string knock_out_chart(const matchup_view& v) {
    const std::vector<cpp_rational>& ko = v.odds.ko;
    const double width = 330, row = 24, left = 58, bar_w = 170, top = 28;
    const double height = top + row * static_cast<double>(ko.size()) + 8;
    svg::writer svg;
    open_chart(svg, width, height);
    svg.text("text", {{"class", "title"}, {"x", 0}, {"y", 16}}, "Knock-out after n hits").newline();
    for (std::size_t n = 1; n <= ko.size(); ++n) {
        const double y = top + row * static_cast<double>(n - 1);
        // Unlike the histogram, this scale is fixed: the full 170 is a chance of 1, so a half is
        // 85 wide and rows compare across matchups. The ground bar is drawn first, since SVG
        // paints later shapes over earlier ones.
        const double w = bar_w * approximately(ko[n - 1]);
        svg.text("text", {{"x", 0}, {"y", y + 15}}, std::to_string(n) + (n == 1 ? " hit" : " hits"))
            .leaf("rect", {{"x", left},
                           {"y", y + 3},
                           {"width", bar_w},
                           {"height", 16},
                           {"fill", palette::bar_ground}})
            .leaf("rect", {{"x", left},
                           {"y", y + 3},
                           {"width", w},
                           {"height", 16},
                           {"fill", palette::knock_out}})
            .text("text", {{"x", left + bar_w + 8}, {"y", y + 15}}, percent_text(ko[n - 1]))
            .newline();
    }
    svg.close("svg").newline();
    return svg.str();
}

std::string stat_chart(const character& c, const char* name, const stat_curve& s) {
    const double width = 210, height = 130, left = 40, right = 10, top = 24, bottom = 22;
    const double plot_w = width - left - right, plot_h = height - top - bottom;
    // The range starts from the character's own value and not from the curve, so that the circle
    // for it stays inside the plot even when that value lies beyond the curve's.
    int lo = s.own, hi = s.own;
    for (int value : s.by_level) {
        lo = std::min(lo, value);
        hi = std::max(hi, value);
    }
    // A flat curve would make y_of divide by zero. Widened by one each way, it runs through the
    // middle: a constant 50 is drawn between the labels 49 and 51.
    if (hi == lo) {
        --lo;
        ++hi;
    }
    // Level 1 falls on the left edge and level 20 on the right, 19 steps apart over a width of
    // 160: level 10 is at 40 + 9 / 19 * 160, about 115.8. The 19 and the labels 1, 10 and 20 must
    // agree with highest_level_shown, or the curve leaves the plot.
    auto x_of = [&](double level) { return left + (level - 1.0) / 19.0 * plot_w; };
    // Turned over because y grows downwards: hi lands at 24 and lo at 24 + 84 = 108. The cast
    // comes before the division, which between whole numbers would drop the fraction.
    auto y_of = [&](int value) {
        return top + plot_h - static_cast<double>(value - lo) / (hi - lo) * plot_h;
    };
    svg::writer svg;
    open_chart(svg, width, height);
    svg.leaf("rect", {{"x", 0.5},
                      {"y", 0.5},
                      {"width", width - 1},
                      {"height", height - 1},
                      {"fill", palette::plot},
                      {"stroke", palette::grid}})
        .newline();
    svg.text("text", {{"class", "title"}, {"x", 8}, {"y", 16}}, name)
        .text("text", {{"class", "small"}, {"text-anchor", "end"}, {"x", width - 8}, {"y", 16}},
              "level " + c.level.text + ": " + std::to_string(s.own))
        .newline();
    svg.text("text", {{"class", "small"}, {"text-anchor", "end"}, {"x", left - 4}, {"y", top + 4}},
             std::to_string(hi))
        .text("text",
              {{"class", "small"}, {"text-anchor", "end"}, {"x", left - 4}, {"y", top + plot_h}},
              std::to_string(lo))
        .newline();
    for (int level : {1, 10, 20})
        svg.text(
            "text",
            {{"class", "small"}, {"text-anchor", "middle"}, {"x", x_of(level)}, {"y", height - 6}},
            std::to_string(level));
    // Pairs of "x,y" parted by spaces, as a polyline takes them. Level 1 is entry 0 of by_level,
    // which must hold at least highest_level_shown values.
    std::string points;
    for (int level = 1; level <= highest_level_shown; ++level)
        points += (level > 1 ? " " : "") + svg::number(x_of(level)) + "," +
                  svg::number(y_of(s.by_level[level - 1]));
    svg.newline()
        .leaf("polyline", {{"fill", "none"},
                           {"stroke", palette::normal_hit},
                           {"stroke-width", 2},
                           {"points", points}})
        .newline();
    // A level outside the axis gets no circle, though its value still stands in the chart's
    // heading and still widens the range.
    if (s.own_level >= 1.0 && s.own_level <= highest_level_shown)
        svg.leaf("circle", {{"cx", x_of(s.own_level)},
                            {"cy", y_of(s.own)},
                            {"r", 4},
                            {"fill", palette::critical_hit}})
            .newline();
    svg.close("svg").newline();
    return svg.str();
}

void write_matchup_table(std::ostream& out, const roster& r,
                         const std::vector<matchup_view>& views) {
    // Headings and cells both come from this one list of columns, so the two rows of markup cannot
    // fall out of step, and a column added there appears here without a change.
    const std::span<const column> table = matchup_columns();
    out << "<table class=\"matchups\">\n<tr>";
    for (const column& c : table) out << "<th>" << markup_text(c.title) << "</th>";
    out << "</tr>\n";
    for (std::size_t i = 0; i < views.size(); ++i) {
        out << "<tr>";
        for (std::size_t c = 0; c < table.size(); ++c) {
            // Escaped once, here, because the text may carry names from the roster; the link below
            // wraps the result and must not escape it again.
            const std::string cell = markup_text(table[c].cell(r, views[i]));
            out << (table[c].align == alignment::right ? "<td class=\"n\">" : "<td>");
            // The first column names the row: it leads to the matchup's charts.
            if (c == 0)
                out << "<a href=\"#m" << i << "\">" << cell << "</a>";
            else
                out << cell;
            out << "</td>";
        }
        out << "</tr>\n";
    }
    out << "</table>\n";
}

}  // namespace

// views must keep one order throughout the call, and each derived stat must hold one curve per
// character of r, in the roster's order, because the curves are looked up by the character's
// index.
void write_report(std::ostream& out, const roster& r, const std::vector<matchup_view>& views,
                  const std::vector<derived_stat>& stats) {
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
           "charset=\"utf-8\"/>\n<title>Balance: "
        << markup_text(r.file) << "</title>\n<style>" << style() << "</style>\n</head>\n<body>\n";
    out << "<h1>Balance of " << markup_text(r.file) << "</h1>\n";
    // The counts in this note make up the whole range of draws: 768 * 33 + 232 * 32 = 25344 + 7424
    // = 32768. They are fixed text, so they must be changed by hand if draw_count, by which the
    // charts divide, ever changes.
    out << "<p class=\"note\">Every roll of every matchup, resolved by the game's own rules. "
           "A roll k from 0 to 999 comes up 33 times in 32768 draws below 768 and 32 times "
           "from 768 up, so every chance here is exact: 0% and 100% mean exactly never and "
           "always. The chance to knock out after n hits is the chance that n hits add up to "
           "at least the defender's max HP, <strong>each hit's roll taken as an independent "
           "draw</strong>. A damage marked <em>saturated</em> is too large for the game's "
           "numbers and stops at the end of their range.</p>\n";

    out << "<h2>Matchups</h2>\n";
    write_matchup_table(out, r, views);

    out << "<h2>Damage and knock-out by matchup</h2>\n";
    for (std::size_t i = 0; i < views.size(); ++i) {
        const matchup_view& v = views[i];
        // The id is the target of the table's link in row i, so both loops must number the views
        // alike.
        out << "<section class=\"matchup\" id=\"m" << i << "\">\n<h3>"
            << markup_text(matchup_title(r, v.m)) << "</h3>\n";
        out << "<p class=\"facts\">damage " << markup_text(damage_range_text(v.odds)) << ", mean "
            << decimal_text(v.odds.mean, 2) << ", critical hit " << percent_text(v.odds.critical)
            << ", the defender's max HP " << v.odds.defender_max_hp << ": "
            << markup_text(knock_out_text(v.odds)) << "</p>\n<div class=\"charts\">\n";
        // The charts are markup already: passed through markup_text, they would show as source
        // text instead of pictures.
        out << histogram(v) << knock_out_chart(v);
        out << "</div>\n</section>\n";
    }

    out << "<h2>Derived stats over levels 1 to 20</h2>\n";
    for (std::size_t c = 0; c < r.characters.size(); ++c) {
        out << "<section class=\"character\">\n<h3>" << markup_text(level_name(r.characters[c]))
            << "</h3>\n<div class=\"stats\">\n";
        for (const derived_stat& s : stats)
            out << stat_chart(r.characters[c], s.name, s.characters[c]);
        out << "</div>\n</section>\n";
    }
    out << "</body>\n</html>\n";
}

}  // namespace tarnvale_balance
