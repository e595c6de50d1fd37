#include "report.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/markup_text.h"

namespace tarnvale_balance {

using namespace brannock;
using tarnvale::markup_text;

namespace {

// A coordinate to a tenth of a pixel, written by hand: the same bytes on
// every system.
std::string px(double x) {
    const long tenths = std::lround(x * 10.0);
    const long whole = std::labs(tenths) / 10, tenth = std::labs(tenths) % 10;
    return (tenths < 0 ? "-" : "") + std::to_string(whole) +
           (tenth ? "." + std::to_string(tenth) : std::string());
}

// A chance as a real, for drawing only: never printed.
double approximately(const cpp_rational& x) {
    return static_cast<double>(x);
}

const char* const style = R"(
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
svg text { font: 12px system-ui, sans-serif; fill: #2c3340; }
svg text.title { font-weight: 600; font-size: 13px; }
svg text.small { font-size: 11px; fill: #566070; }
)";

const char* const normal_colour = "#3b7dd8";
const char* const critical_colour = "#e8590c";
const char* const hp_colour = "#c92a2a";

std::string matchup_title(const roster& r, const matchup& m) {
    return level_name(r.characters[m.attacker]) + " \xE2\x86\x92 " +
           level_name(r.characters[m.defender]) + " \xC2\xB7 " + r.moves[m.move].name +
           " \xC2\xB7 " + r.weapons[m.weapon].name;
}

// About six round steps over a range of whole numbers.
int tick_step(long long span) {
    const long long wanted = std::max(1LL, span / 6);
    long long step = 1;
    while (step * 10 <= wanted) step *= 10;
    if (step * 5 <= wanted) return static_cast<int>(step * 5);
    if (step * 2 <= wanted) return static_cast<int>(step * 2);
    return static_cast<int>(step);
}

void histogram(std::ostream& out, const matchup_view& v) {
    const matchup_odds& o = v.odds;
    const double width = 620, height = 262, left = 56, right = 16, top = 44, bottom = 44;
    const double plot_w = width - left - right, plot_h = height - top - bottom;
    const long long lo = o.damage_min, hi = std::max<long long>(o.damage_max, o.damage_min + 1);
    const double per_damage = plot_w / static_cast<double>(hi - lo + 1);
    const double bar = std::max(1.5, per_damage * 0.85);
    std::uint32_t tallest = 1;
    for (const outcome& e : o.outcomes) tallest = std::max(tallest, e.weight);
    auto x_of = [&](long long damage) {
        return left + (static_cast<double>(damage - lo) + 0.5) * per_damage;
    };
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << px(width) << "\" height=\""
        << px(height) << "\" role=\"img\">\n";
    out << "<text class=\"title\" x=\"" << px(left) << "\" y=\"16\">Damage per hit: chance of each "
        << "damage</text>\n";
    // Legend.
    out << "<rect x=\"" << px(width - 250) << "\" y=\"6\" width=\"12\" height=\"12\" fill=\""
        << normal_colour << "\"/><text x=\"" << px(width - 234) << "\" y=\"16\">normal</text>\n";
    out << "<rect x=\"" << px(width - 180) << "\" y=\"6\" width=\"12\" height=\"12\" fill=\""
        << critical_colour << "\"/><text x=\"" << px(width - 164)
        << "\" y=\"16\">critical hit</text>\n";
    // Axes.
    out << "<line x1=\"" << px(left) << "\" y1=\"" << px(top + plot_h) << "\" x2=\""
        << px(left + plot_w) << "\" y2=\"" << px(top + plot_h) << "\" stroke=\"#8a93a3\"/>\n";
    out << "<line x1=\"" << px(left) << "\" y1=\"" << px(top) << "\" x2=\"" << px(left)
        << "\" y2=\"" << px(top + plot_h) << "\" stroke=\"#8a93a3\"/>\n";
    const int step = tick_step(hi - lo);
    for (long long t = (lo / step) * step; t <= hi; t += step) {
        if (t < lo) continue;
        out << "<line x1=\"" << px(x_of(t)) << "\" y1=\"" << px(top + plot_h) << "\" x2=\""
            << px(x_of(t)) << "\" y2=\"" << px(top + plot_h + 5) << "\" stroke=\"#8a93a3\"/>"
            << "<text class=\"small\" text-anchor=\"middle\" x=\"" << px(x_of(t)) << "\" y=\""
            << px(top + plot_h + 18) << "\">" << t << "</text>\n";
    }
    out << "<text class=\"small\" text-anchor=\"middle\" x=\"" << px(left + plot_w / 2) << "\" y=\""
        << px(height - 6) << "\">damage</text>\n";
    const cpp_rational top_chance(tallest, draw_count);
    out << "<text class=\"small\" text-anchor=\"end\" x=\"" << px(left - 6) << "\" y=\""
        << px(top + 4) << "\">" << percent_text(top_chance) << "</text>\n";
    out << "<text class=\"small\" text-anchor=\"end\" x=\"" << px(left - 6) << "\" y=\""
        << px(top + plot_h) << "\">0%</text>\n";
    for (const outcome& e : o.outcomes) {
        const double h = plot_h * e.weight / tallest;
        out << "<rect x=\"" << px(x_of(e.damage) - bar / 2) << "\" y=\"" << px(top + plot_h - h)
            << "\" width=\"" << px(bar) << "\" height=\"" << px(h) << "\" fill=\""
            << (e.critical ? critical_colour : normal_colour) << "\"><title>" << e.damage
            << (e.critical ? " (critical)" : "") << ": "
            << percent_text(cpp_rational(e.weight, draw_count)) << "</title></rect>\n";
    }
    // Where one hit knocks the defender out.
    if (o.defender_max_hp >= lo && o.defender_max_hp <= hi) {
        const double x = x_of(o.defender_max_hp) - per_damage / 2;
        out << "<line x1=\"" << px(x) << "\" y1=\"" << px(top - 10) << "\" x2=\"" << px(x)
            << "\" y2=\"" << px(top + plot_h) << "\" stroke=\"" << hp_colour
            << "\" stroke-width=\"1.5\" stroke-dasharray=\"5 3\"/><text class=\"small\" x=\""
            << px(x + 4) << "\" y=\"" << px(top - 4) << "\" style=\"fill: " << hp_colour
            << "\">max HP " << o.defender_max_hp << "</text>\n";
    }
    out << "</svg>\n";
}

void knock_out_chart(std::ostream& out, const matchup_view& v) {
    const std::vector<cpp_rational>& ko = v.odds.ko;
    const double width = 330, row = 24, left = 58, bar_w = 170, top = 28;
    const double height = top + row * static_cast<double>(ko.size()) + 8;
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << px(width) << "\" height=\""
        << px(height) << "\" role=\"img\">\n";
    out << "<text class=\"title\" x=\"0\" y=\"16\">Knock-out within n hits</text>\n";
    for (std::size_t n = 1; n <= ko.size(); ++n) {
        const double y = top + row * static_cast<double>(n - 1);
        const double w = bar_w * approximately(ko[n - 1]);
        out << "<text x=\"0\" y=\"" << px(y + 15) << "\">" << n << (n == 1 ? " hit" : " hits")
            << "</text>";
        out << "<rect x=\"" << px(left) << "\" y=\"" << px(y + 3) << "\" width=\"" << px(bar_w)
            << "\" height=\"16\" fill=\"#e9ecf1\"/>";
        out << "<rect x=\"" << px(left) << "\" y=\"" << px(y + 3) << "\" width=\"" << px(w)
            << "\" height=\"16\" fill=\"" << hp_colour << "\"/>";
        out << "<text x=\"" << px(left + bar_w + 8) << "\" y=\"" << px(y + 15) << "\">"
            << percent_text(ko[n - 1]) << "</text>\n";
    }
    out << "</svg>\n";
}

struct stat_line {
    const char* name;
    double (*of)(const character_record&, float);
};

double critical_stat(const character_record& c, float) {
    return stats::critical(c);
}
double move_stat(const character_record& c, float) {
    return stats::move(c);
}

const stat_line stat_lines[] = {
    {"max HP", stats::max_hp},     {"max EP", stats::max_ep}, {"weaponry", stats::weaponry},
    {"ether", stats::ether},       {"skill", stats::skill},   {"resistance", stats::resistance},
    {"critical %", critical_stat}, {"move", move_stat},
};

void stat_chart(std::ostream& out, const character& c, const stat_line& s) {
    const double width = 210, height = 130, left = 40, right = 10, top = 24, bottom = 22;
    const double plot_w = width - left - right, plot_h = height - top - bottom;
    int values[21];
    for (int level = 1; level <= 20; ++level)
        values[level] = truncate_to_var_whole(s.of(c.record, static_cast<float>(level)));
    const int own = truncate_to_var_whole(s.of(c.record, var_to_float(c.level.value)));
    int lo = own, hi = own;
    for (int level = 1; level <= 20; ++level) {
        lo = std::min(lo, values[level]);
        hi = std::max(hi, values[level]);
    }
    if (hi == lo) {
        --lo;
        ++hi;
    }
    auto x_of = [&](double level) { return left + (level - 1.0) / 19.0 * plot_w; };
    auto y_of = [&](int value) {
        return top + plot_h - static_cast<double>(value - lo) / (hi - lo) * plot_h;
    };
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << px(width) << "\" height=\""
        << px(height) << "\" role=\"img\">\n";
    out << "<rect x=\"0.5\" y=\"0.5\" width=\"" << px(width - 1) << "\" height=\"" << px(height - 1)
        << "\" fill=\"#fbfcfd\" stroke=\"#e3e6eb\"/>\n";
    out << "<text class=\"title\" x=\"8\" y=\"16\">" << s.name << "</text>"
        << "<text class=\"small\" text-anchor=\"end\" x=\"" << px(width - 8) << "\" y=\"16\">level "
        << markup_text(c.level.text) << ": " << own << "</text>\n";
    out << "<text class=\"small\" text-anchor=\"end\" x=\"" << px(left - 4) << "\" y=\""
        << px(top + 4) << "\">" << hi << "</text><text class=\"small\" text-anchor=\"end\" x=\""
        << px(left - 4) << "\" y=\"" << px(top + plot_h) << "\">" << lo << "</text>\n";
    for (int level : {1, 10, 20})
        out << "<text class=\"small\" text-anchor=\"middle\" x=\"" << px(x_of(level)) << "\" y=\""
            << px(height - 6) << "\">" << level << "</text>";
    out << "\n<polyline fill=\"none\" stroke=\"" << normal_colour
        << "\" stroke-width=\"2\" points=\"";
    for (int level = 1; level <= 20; ++level)
        out << (level > 1 ? " " : "") << px(x_of(level)) << "," << px(y_of(values[level]));
    out << "\"/>\n";
    const double own_level = var_to_float(c.level.value);
    if (own_level >= 1.0 && own_level <= 20.0)
        out << "<circle cx=\"" << px(x_of(own_level)) << "\" cy=\"" << px(y_of(own))
            << "\" r=\"4\" fill=\"" << critical_colour << "\"/>\n";
    out << "</svg>\n";
}

}  // namespace

void write_report(std::ostream& out, const roster& r, const std::vector<matchup_view>& views) {
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
           "charset=\"utf-8\"/>\n<title>Balance: "
        << markup_text(r.file) << "</title>\n<style>" << style << "</style>\n</head>\n<body>\n";
    out << "<h1>Balance of " << markup_text(r.file) << "</h1>\n";
    out << "<p class=\"note\">Every roll of every matchup, resolved by the game's own rules. "
           "A roll k from 0 to 999 comes up 33 times in 32768 draws below 768 and 32 times "
           "from 768 up, so every chance here is exact: 0% and 100% mean exactly never and "
           "always. The chance to knock out in n hits is the chance that n hits add up to the "
           "defender's max HP, <strong>each hit's roll taken as an independent draw</strong>. "
           "A damage marked <em>saturated</em> is too large for the game's numbers and stops at "
           "the end of their range.</p>\n";

    out << "<h2>Matchups</h2>\n<table class=\"matchups\">\n<tr>";
    for (const std::string& h : table_header()) out << "<th>" << markup_text(h) << "</th>";
    out << "</tr>\n";
    for (std::size_t i = 0; i < views.size(); ++i) {
        const std::vector<std::string> row = table_row(r, views[i]);
        out << "<tr>";
        for (std::size_t c = 0; c < row.size(); ++c) {
            out << (c >= 4 && c <= 7 ? "<td class=\"n\">" : "<td>");
            if (c == 0)
                out << "<a href=\"#m" << i << "\">" << markup_text(row[c]) << "</a>";
            else
                out << markup_text(row[c]);
            out << "</td>";
        }
        out << "</tr>\n";
    }
    out << "</table>\n";

    out << "<h2>Damage and knock-out by matchup</h2>\n";
    for (std::size_t i = 0; i < views.size(); ++i) {
        const matchup_view& v = views[i];
        out << "<section class=\"matchup\" id=\"m" << i << "\">\n<h3>"
            << markup_text(matchup_title(r, v.m)) << "</h3>\n";
        out << "<p class=\"facts\">damage " << markup_text(table_row(r, v)[4]) << ", mean "
            << decimal_text(v.odds.mean, 2) << ", critical hit " << percent_text(v.odds.critical)
            << ", the defender's max HP " << v.odds.defender_max_hp << ": "
            << markup_text(knock_out_text(v.odds)) << "</p>\n<div class=\"charts\">\n";
        histogram(out, v);
        knock_out_chart(out, v);
        out << "</div>\n</section>\n";
    }

    out << "<h2>Derived stats over levels 1 to 20</h2>\n";
    for (const character& c : r.characters) {
        out << "<section class=\"character\">\n<h3>" << markup_text(level_name(c))
            << "</h3>\n<div class=\"stats\">\n";
        for (const stat_line& s : stat_lines) stat_chart(out, c, s);
        out << "</div>\n</section>\n";
    }
    out << "</body>\n</html>\n";
}

}  // namespace tarnvale_balance
