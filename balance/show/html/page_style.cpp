/*
 * Writes the start and the end of an HTML page around whatever the caller puts between them on the
 * same stream.
 */
#include "show/html/page_style.h"

#include "common/markup_text.h"
#include "common/svg.h"

namespace tarnvale_balance {

namespace palette = tarnvale::svg::palette;

void open_page(std::ostream& out, const std::string& title, const page_rules& own) {
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>"
        << tarnvale::markup_text(title) << "</title>\n<style>\n";
    // Between rules of equal specificity the later one wins, so each of the page's own strings can
    // override the shared rules written before it, such as the margins of h2, but not those after
    // it. They go in unescaped and must be complete CSS.
    out << "body { font: 15px/1.45 system-ui, sans-serif; color: #1d2330; background: #f6f7f9; "
           "margin: 24px 32px; }\n"
           "h1 { font-size: 26px; margin: 0 0 4px; }\n"
           "h2 { font-size: 20px; margin: 36px 0 10px; border-bottom: 2px solid #d5d9e0; "
           "padding-bottom: 4px; }\n"
        << own.headings << "p.note { max-width: 60em; color: #404858; }\n"
        << own.notes
        << "table.matchups { border-collapse: collapse; background: #fff; "
           "font-variant-numeric: tabular-nums; }\n"
           "table.matchups th, table.matchups td { padding: 4px 10px; border-bottom: 1px solid "
           "#e3e6eb; text-align: left; white-space: nowrap; }\n"
           "table.matchups th { background: #e9ecf1; position: sticky; top: 0; }\n"
           "table.matchups td.n { text-align: right; }\n"
           "table.matchups tr:nth-child(even) td { background: #fafbfc; }\n"
        << own.tables << "svg text { font: 12px system-ui, sans-serif; fill: " << palette::ink
        << "; }\n"
           "svg text.title { font-weight: 600; font-size: 13px; }\n"
           "svg text.small { font-size: 11px; fill: "
        << palette::faint_ink << "; }\n"
        << own.parts << "</style>\n</head>\n<body>\n";
}

// Ends the two elements that open_page leaves open, so it comes once, after the last of the page's
// content.
void close_page(std::ostream& out) {
    out << "</body>\n</html>\n";
}

}  // namespace tarnvale_balance
