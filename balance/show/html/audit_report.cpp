/*
 * Writes a finished audit as one HTML page: heading, verdict, findings, statistics, a chart of the
 * rolls and, with a roster at hand, a table of matchups. write_audit_report drives it all in page
 * order between open_page and close_page, and the helpers before it each supply one piece. Counts,
 * expectations and p-values arrive worked out in audit_result. The chart is built as a string
 * before it goes to the stream, while the table is written straight into it.
 */
#include "show/html/audit_report.h"

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>

#include "common/markup_text.h"
#include "common/svg.h"
#include "compute/table_index.h"
#include "show/html/page_style.h"
#include "show/number_text.h"

namespace tarnvale_balance {

using tarnvale::markup_text;
namespace svg = tarnvale::svg;
namespace palette = tarnvale::svg::palette;

namespace {

// The audit's rules beside the shared ones: its verdict and its findings.
page_rules audit_rules() {
    // The class names verdict and findings must match those that write_audit_report puts on its
    // elements. pre-wrap keeps the findings' line breaks yet folds overlong lines.
    page_rules own;
    own.notes =
        "p.verdict { font-size: 17px; font-weight: 600; }\n"
        "pre.findings { background: #fff; border: 1px solid #dde1e7; border-radius: 6px; "
        "padding: 10px 14px; white-space: pre-wrap; }\n";
    return own;
}

// The size at which label widths are measured. The text itself carries only the class small, so
// the room reserved in rolls_chart fits as long as the page style draws that class no larger.
constexpr double small_size = 11;

// With 1000 rolls in ten bands each is 100 wide, so band 0 reads 0-99 and band 3 reads 300-399.
// roll_count has to be a multiple of roll_bands, or the last rolls would fall in no named band.
std::string band_name(int band) {
    const int width = brannock::roll_count / roll_bands;
    return std::to_string(band * width) + "-" + std::to_string(band * width + width - 1);
}

// The rolls of each band, bars, against the number the roll weights lead to
// expect, a mark across each bar.
std::string rolls_chart(const audit_statistics& st) {
    // y_of divides by the top mark's value, so highest starts at 1 to give the scale some height
    // even when every band is empty.
    double highest = 1;
    for (int b = 0; b < roll_bands; ++b)
        highest =
            std::max({highest, static_cast<double>(st.band_rolls[static_cast<std::size_t>(b)]),
                      st.band_expected[static_cast<std::size_t>(b)].convert_to<double>()});
    const double step = svg::tick_step(highest, 1);
    const std::vector<double> marks = svg::ticks(0, highest + step * 0.5, step);
    const double top_value = marks.back();
    double left = 0;
    for (double m : marks)
        left = std::max(left, svg::text_width(svg::tick_text(m, step), small_size));
    left += 10;
    // The last band's numbers have the most digits, so a slot that holds its name holds the others
    // too.
    const double slot = std::max(56.0, svg::text_width(band_name(roll_bands - 1), small_size) + 10);
    const double top = 58, plot_h = 170, width = left + slot * roll_bands + 10;
    const double bottom = top + plot_h, height = bottom + 40;
    // SVG's y grows downward, so a height is taken off bottom: with a top mark of 200, a count of
    // 50 lies 170 * 50 / 200 = 42.5 pixels above it.
    const auto y_of = [&](double v) { return bottom - plot_h * v / top_value; };

    svg::writer svg;
    svg.open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                     {"width", width},
                     {"height", height},
                     {"role", "img"}})
        .newline();
    svg.text("text", {{"class", "title"}, {"x", 0}, {"y", 16}}, "Rolls in ten bands of 100")
        .newline();
    // The legend in a row of its own.
    svg.leaf("rect",
             {{"x", 0}, {"y", 28}, {"width", 12}, {"height", 12}, {"fill", palette::normal_hit}})
        .text("text", {{"class", "small"}, {"x", 18}, {"y", 38}}, "seen")
        .leaf("line", {{"x1", 64},
                       {"y1", 34},
                       {"x2", 80},
                       {"y2", 34},
                       {"stroke", palette::ink},
                       {"stroke-width", 2}})
        .text("text", {{"class", "small"}, {"x", 86}, {"y", 38}}, "expected from the roll weights")
        .newline();
    // The axis line runs along 0: no grid line under it.
    for (double m : marks) {
        if (m > 0)
            svg.leaf("line", {{"x1", left},
                              {"y1", y_of(m)},
                              {"x2", width - 10},
                              {"y2", y_of(m)},
                              {"stroke", palette::grid}});
        svg.text("text",
                 {{"class", "small"}, {"x", left - 6}, {"y", y_of(m) + 4}, {"text-anchor", "end"}},
                 svg::tick_text(m, step))
            .newline();
    }
    for (int b = 0; b < roll_bands; ++b) {
        const double x = left + slot * b,
                     seen = static_cast<double>(st.band_rolls[static_cast<std::size_t>(b)]);
        const double expected = st.band_expected[static_cast<std::size_t>(b)].convert_to<double>();
        // The rect is opened, not written as a leaf, so that it can hold a title, which browsers
        // show as a tooltip. The bar is inset 8 pixels in its slot and the expected mark only 4,
        // so the mark juts out past the bar on both sides.
        svg.open("rect", {{"class", "bar"},
                          {"x", x + 8},
                          {"y", y_of(seen)},
                          {"width", slot - 16},
                          {"height", bottom - y_of(seen)},
                          {"fill", palette::normal_hit}})
            .text("title", {},
                  "rolls " + band_name(b) + ": " +
                      std::to_string(st.band_rolls[static_cast<std::size_t>(b)]) + " seen, " +
                      decimal_text(st.band_expected[static_cast<std::size_t>(b)], 2) + " expected")
            .close("rect")
            .leaf("line", {{"x1", x + 4},
                           {"y1", y_of(expected)},
                           {"x2", x + slot - 4},
                           {"y2", y_of(expected)},
                           {"stroke", palette::ink},
                           {"stroke-width", 2}})
            .text("text",
                  {{"class", "small"},
                   {"x", x + slot / 2},
                   {"y", bottom + 16},
                   {"text-anchor", "middle"}},
                  band_name(b))
            .newline();
    }
    svg.leaf("line", {{"x1", left},
                      {"y1", bottom},
                      {"x2", width - 10},
                      {"y2", bottom},
                      {"stroke", palette::axis}})
        .text("text", {{"class", "small"}, {"x", left}, {"y", bottom + 34}}, "rolls k of u = k/999")
        .newline();
    svg.close("svg").newline();
    return svg.str();
}

void write_matchups(std::ostream& out, const audit_statistics& st, const roster& r) {
    out << "<table class=\"matchups\">\n<tr><th>attacker</th><th>defender</th><th>move</th>"
           "<th>weapon</th><th>accounts</th><th>critical hits</th><th>expected</th>"
           "<th>mean damage</th><th>expected</th></tr>\n";
    // Move and weapon are looked up in the roster's lists, so the roster must be the one the audit
    // was matched to. Names pass through markup_text because they may hold characters that HTML
    // reads as markup; the numbers cannot.
    for (const matchup_tally& m : st.matchups)
        out << "<tr><td>" << markup_text(characters_text(r, m.attackers)) << "</td><td>"
            << markup_text(characters_text(r, m.defenders)) << "</td><td>"
            << markup_text(entry(r.moves, m.move).name) << "</td><td>"
            << markup_text(entry(r.weapons, m.weapon).name) << "</td><td class=\"n\">" << m.accounts
            << "</td><td class=\"n\">" << m.criticals << "</td><td class=\"n\">"
            << decimal_text(m.expected_criticals, 2) << "</td><td class=\"n\">"
            << decimal_text(m.observed_mean, 2) << "</td><td class=\"n\">"
            << decimal_text(m.expected_mean, 2) << "</td></tr>\n";
    out << "</table>\n";
}

}  // namespace

void write_audit_report(std::ostream& out, const audit_result& a, const audit_view& v) {
    const std::string& file = a.reading.file;
    open_page(out, "Audit: " + file, audit_rules());
    out << "<h1>Audit of " << markup_text(file) << "</h1>\n";
    out << "<p class=\"note\">Every account of the damage log worked out again by the game's own "
           "rules and number formatter and compared line for line";
    if (v.r) out << ", matched to the roster " << markup_text(v.r->file);
    if (v.locate) out << ", and its rolls found in the game's random generator";
    out << ".</p>\n<p class=\"verdict\">" << markup_text(audit_verdict(a, v)) << "</p>\n";

    // The findings go to a string first: it shows whether there are any, and the whole text can be
    // escaped at once before it enters the pre element.
    std::ostringstream findings;
    write_audit_findings(findings, a, v);
    out << "<h2>Findings</h2>\n";
    if (findings.str().empty())
        out << "<p class=\"note\">None.</p>\n";
    else
        out << "<pre class=\"findings\">" << markup_text(findings.str()) << "</pre>\n";

    const audit_statistics& st = a.statistics;
    out << "<h2>Statistics of the " << st.accounts << (st.accounts == 1 ? " account" : " accounts")
        << " that follow the rules</h2>\n";
    // Each p-value is printed only when the statistics say there is enough data for it; otherwise
    // a sentence takes its place. The test on the rolls has one degree of freedom fewer than
    // bands, 9 for ten, since the band counts must add up to the total.
    out << "<p class=\"note\">Critical hits: " << st.criticals << " seen, "
        << decimal_text(st.expected_criticals, 2) << " expected ("
        << fraction_text(st.expected_criticals) << ", each account's exact chance summed); "
        << (st.criticals_tell ? "two-sided p = " + p_value_text(st.critical_p)
                              : std::string("too few accounts to say anything"))
        << ". Rolls against the game's roll weights: "
        << (st.rolls_tell ? "chi-square " + decimal_text(st.chi_square, 2) + " (" +
                                std::to_string(roll_bands - 1) +
                                " degrees of freedom), p = " + p_value_text(st.rolls_p)
                          : "too few rolls to say anything (the test needs " +
                                std::to_string(st.fewest_rolls_to_tell) + ")")
        << ".</p>\n";
    out << rolls_chart(st);
    // The table takes its names from the roster, so without one it is left out; an empty list
    // would leave nothing but a header row.
    if (v.r && !st.matchups.empty()) {
        out << "<h2>Matchups</h2>\n";
        write_matchups(out, st, *v.r);
    }
    close_page(out);
}

}  // namespace tarnvale_balance
