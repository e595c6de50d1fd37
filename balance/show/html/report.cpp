/*
 * Writes the balance report as one HTML page, straight to a stream and in reading order: warnings,
 * the sweep if there is one, the fights, the table of matchups with their charts, and the derived
 * stats. The results come in already worked out; here they are only put into words, cells and
 * charts. A matchup's place in the list is its anchor, m0 for the first, which ties the table's
 * links to the sections further down.
 */
#include "show/html/report.h"

#include <algorithm>
#include <string>

#include "common/markup_text.h"
#include "show/html/charts.h"
#include "show/html/fight_report.h"
#include "show/html/page_style.h"
#include "show/matchup_output.h"
#include "show/number_text.h"

namespace tarnvale_balance {

using tarnvale::markup_text;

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
// Keeps a chart at its own width, so that the row wraps instead of squeezing it.
const char* const sweep_style =
    R"(section.matchup .charts svg { flex: none; }
)";

void write_warnings(std::ostream& out, const std::vector<std::string>& warnings) {
    // Without warnings nothing is written, not even the heading; write_report leaves out their
    // style by the same test.
    if (warnings.empty()) return;
    out << "<section class=\"warnings\">\n<h2>Warnings</h2>\n<ul>\n";
    for (const std::string& w : warnings) out << "<li>" << markup_text(w) << "</li>\n";
    out << "</ul>\n</section>\n";
}

// The report's rules beside the shared ones: its matchups' headings, links
// and sections, and its stats' charts.
page_rules report_rules() {
    // The parts are left empty here, for write_report to add to by what the page holds.
    page_rules own;
    own.headings = "h3 { font-size: 16px; margin: 0 0 6px; }\n";
    own.tables =
        "a { color: #1b5fb4; text-decoration: none; }\n"
        "section.matchup { background: #fff; border: 1px solid #dde1e7; border-radius: 6px; "
        "padding: 12px 16px; margin: 14px 0; }\n"
        "section.matchup .charts { display: flex; flex-wrap: wrap; gap: 24px; align-items: "
        "flex-start; }\n"
        "p.facts { margin: 0 0 8px; color: #404858; }\n"
        ".stats { display: flex; flex-wrap: wrap; gap: 14px; align-items: flex-start; }\n";
    return own;
}

void write_matchup_table(std::ostream& out, const roster& r,
                         const std::vector<matchup_view>& views) {
    // The head and the cells come from the same columns, so a column added there appears in both,
    // in the same order.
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

// The order of views must be the same for the table, the sections and the fights' links, so it is
// passed on unchanged to each.
void write_report(std::ostream& out, const roster& r, const std::vector<matchup_view>& views,
                  const std::vector<derived_stat>& stats, const std::vector<fight_view>& fights,
                  const report_additions& additions) {
    // The style has to be complete before open_page, which writes it into the head; a section's
    // rules are therefore chosen here, before any section is written.
    page_rules own = report_rules();
    if (!fights.empty()) own.parts += fight_style;
    if (!additions.warnings.empty()) own.parts += warning_style;
    if (additions.sweep) own.parts += sweep_style;
    open_page(out, "Balance: " + r.file, own);
    out << "<h1>Balance of " << markup_text(r.file) << "</h1>\n";
    write_warnings(out, additions.warnings);
    // The counts in this text add up: 32768 is 32 times 1000 and 768 more, so the rolls 0 to 767
    // get one draw extra, and 768 * 33 + 232 * 32 = 25344 + 7424 = 32768. If the way a roll is
    // drawn changes, this text must change with it.
    out << "<p class=\"note\">Every roll of every matchup, resolved by the game's own rules. "
           "A roll k from 0 to 999 comes up 33 times in 32768 draws below 768 and 32 times "
           "from 768 up, so every chance here is exact: 0% and 100% mean exactly never and "
           "always. The chance to knock out after n hits is the chance that n hits add up to "
           "at least the defender's max HP, <strong>each hit's roll taken as an independent "
           "draw</strong>. A damage marked <em>saturated</em> is too large for the game's "
           "numbers and stops at the end of their range.</p>\n";

    if (additions.sweep) additions.sweep(out);
    write_fights_section(out, r, fights, views);

    // With no matchups both headings and the table are left out, and the loop below writes
    // nothing.
    if (!views.empty()) {
        out << "<h2>Matchups</h2>\n";
        write_matchup_table(out, r, views);
        out << "<h2>Damage and knock-out by matchup</h2>\n";
    }
    for (std::size_t i = 0; i < views.size(); ++i) {
        const matchup_view& v = views[i];
        // This id is what the table's first column links to, so both must count from 0 over the
        // same list.
        out << "<section class=\"matchup\" id=\"m" << i << "\">\n<h3>"
            << markup_text(matchup_title(r, v.m)) << "</h3>\n";
        out << "<p class=\"facts\">damage " << markup_text(damage_range_text(v.odds)) << ", mean "
            << decimal_text(v.odds.mean, 2) << ", critical hit " << percent_text(v.odds.critical)
            << ", the defender's max HP " << v.odds.defender_max_hp << ": "
            << markup_text(knock_out_text(v.odds)) << "</p>\n<div class=\"charts\">\n";
        out << damage_chart(v) << knock_out_chart(v);
        out << "</div>\n</section>\n";
    }

    // Unlike the matchups, this heading is written even when there are no stats.
    out << "<h2>Derived stats over levels 1 to 20</h2>\n<div class=\"stats\">\n";
    for (const derived_stat& s : stats) out << stat_chart(r, s);
    out << "</div>\n";
    close_page(out);
}

}  // namespace tarnvale_balance
