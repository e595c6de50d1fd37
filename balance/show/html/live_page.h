// The live balance page that tarnvale-balance serve gives at "/": every
// number of the roster an input in place, grouped by entry; each change
// worked out at once by the server and the report's sections redrawn from
// its answer. The page is one document in the report's style, its script
// inline and plain; it asks nothing of anywhere but the server's own API
// (/api/roster, /api/run, /api/report, /api/save, balance/README.md), and
// reads its token and its changes from its own address.
#pragma once

#include <string>

namespace tarnvale_balance {

// The page for the roster file named file (shown in its title and heading
// as text, whatever it holds).
std::string live_page_html(const std::string& file);

}  // namespace tarnvale_balance
