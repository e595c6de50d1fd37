// What every page of the workbench shares, the balance report's and the
// audit's: the head that opens it, with one style for the type, the
// headings, the notes, the tables of matchups and the charts' words, among
// which each page sets the rules of its own parts; and the end that closes
// it. The pages look alike because they are drawn from the same rules.
#pragma once

#include <ostream>
#include <string>

namespace tarnvale_balance {

// A page's own style rules, each set among the shared ones where it
// belongs (every rule a line of its own, ending in a line break).
struct page_rules {
    std::string headings;  // after the headings h1 and h2
    std::string notes;     // after the notes (p.note)
    std::string tables;    // after the tables of matchups (table.matchups)
    std::string parts;     // last: the sections only some pages have
};

// The page up to and with <body>: titled title, which is shown as text
// whatever it holds.
void open_page(std::ostream& out, const std::string& title, const page_rules& own);

// </body> and </html>.
void close_page(std::ostream& out);

}  // namespace tarnvale_balance
