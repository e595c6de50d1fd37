#include "show/html/report.h"

#include <algorithm>
#include <string>

#include "common/markup_text.h"
#include "common/svg.h"
#include "show/html/charts.h"
#include "show/html/fight_report.h"
#include "show/matchup_output.h"
#include "show/number_text.h"

namespace tarnvale_balance {

using tarnvale::markup_text;
namespace svg = tarnvale::svg;
namespace palette = tarnvale::svg::palette;

namespace {

// The fights' sections, on a page that has them.
const char* const fight_style =
    R"(section.fight { background: #fff; border: 1px solid #dde1e7; border-radius: 6px; padding: 12px 16px; margin: 14px 0; }
section.fight .charts { display: flex; flex-wrap: wrap; gap: 18px 24px; align-items: flex-start; }
p.exact { margin: 0 0 8px; color: #566070; font-size: 12px; overflow-wrap: anywhere; }
)";

// The warnings' list, on a page that has them, and a sweep's charts.
const char* const warning_style =
    R"(section.warnings { background: #fff8e6; border: 1px solid #f0c36d; border-radius: 6px; padding: 8px 16px; margin: 14px 0; }
section.warnings h2 { margin: 4px 0 6px; border: none; font-size: 17px; }
section.warnings li { overflow-wrap: anywhere; }
)";
const char* const sweep_style =
    R"(section.matchup .charts svg { flex: none; }
)";

void write_warnings(std::ostream& out, const std::vector<std::string>& warnings) {
    if (warnings.empty()) return;
    out << "<section class=\"warnings\">\n<h2>Warnings</h2>\n<ul>\n";
    for (const std::string& w : warnings) out << "<li>" << markup_text(w) << "</li>\n";
    out << "</ul>\n</section>\n";
}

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
.stats { display: flex; flex-wrap: wrap; gap: 14px; align-items: flex-start; }
svg text { font: 12px system-ui, sans-serif; fill: )") +
           palette::ink + R"(; }
svg text.title { font-weight: 600; font-size: 13px; }
svg text.small { font-size: 11px; fill: )" +
           palette::faint_ink + "; }\n";
}

std::string matchup_title(const roster& r, const matchup& m) {
    return level_name(r.characters[m.attacker]) + " \xE2\x86\x92 " +
           level_name(r.characters[m.defender]) + " \xC2\xB7 " + r.moves[m.move].name +
           " \xC2\xB7 " + r.weapons[m.weapon].name;
}

void write_matchup_table(std::ostream& out, const roster& r,
                         const std::vector<matchup_view>& views) {
    const std::span<const column> table = matchup_columns();
    out << "<table class=\"matchups\">\n<tr>";
    for (const column& c : table) out << "<th>" << markup_text(c.title) << "</th>";
    out << "</tr>\n";
    for (std::size_t i = 0; i < views.size(); ++i) {
        out << "<tr>";
        for (std::size_t c = 0; c < table.size(); ++c) {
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

void write_report(std::ostream& out, const roster& r, const std::vector<matchup_view>& views,
                  const std::vector<derived_stat>& stats, const std::vector<fight_view>& fights,
                  const report_additions& additions) {
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta "
           "charset=\"utf-8\"/>\n<title>Balance: "
        << markup_text(r.file) << "</title>\n<style>" << style()
        << (fights.empty() ? "" : fight_style) << (additions.warnings.empty() ? "" : warning_style)
        << (additions.sweep ? sweep_style : "") << "</style>\n</head>\n<body>\n";
    out << "<h1>Balance of " << markup_text(r.file) << "</h1>\n";
    write_warnings(out, additions.warnings);
    out << "<p class=\"note\">Every roll of every matchup, resolved by the game's own rules. "
           "A roll k from 0 to 999 comes up 33 times in 32768 draws below 768 and 32 times "
           "from 768 up, so every chance here is exact: 0% and 100% mean exactly never and "
           "always. The chance to knock out after n hits is the chance that n hits add up to "
           "at least the defender's max HP, <strong>each hit's roll taken as an independent "
           "draw</strong>. A damage marked <em>saturated</em> is too large for the game's "
           "numbers and stops at the end of their range.</p>\n";

    if (additions.sweep) additions.sweep(out);
    write_fights_section(out, r, fights);

    if (!views.empty()) {
        out << "<h2>Matchups</h2>\n";
        write_matchup_table(out, r, views);
        out << "<h2>Damage and knock-out by matchup</h2>\n";
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
        const matchup_view& v = views[i];
        out << "<section class=\"matchup\" id=\"m" << i << "\">\n<h3>"
            << markup_text(matchup_title(r, v.m)) << "</h3>\n";
        out << "<p class=\"facts\">damage " << markup_text(damage_range_text(v.odds)) << ", mean "
            << decimal_text(v.odds.mean, 2) << ", critical hit " << percent_text(v.odds.critical)
            << ", the defender's max HP " << v.odds.defender_max_hp << ": "
            << markup_text(knock_out_text(v.odds)) << "</p>\n<div class=\"charts\">\n";
        out << damage_chart(v) << knock_out_chart(v);
        out << "</div>\n</section>\n";
    }

    out << "<h2>Derived stats over levels 1 to 20</h2>\n<div class=\"stats\">\n";
    for (const derived_stat& s : stats) out << stat_chart(r, s);
    out << "</div>\n";
    out << "</body>\n</html>\n";
}

}  // namespace tarnvale_balance
