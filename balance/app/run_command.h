// A single run from the command line (no --vary): the matchups and fights
// the words select, worked out and shown as the table and listings, or as a
// JSON document, with the warnings and, when asked, the report page.
//
// The matchups are worked out a batch at a time and streamed: a first pass
// works every one of them out, keeping only the table's cells (for the
// table's widths) and which of them saturate (the warnings come before
// anything is shown, and a run that fails shows nothing); a second pass
// works them out again and writes the listings after the table, or the
// JSON document, a batch at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/output_file.h"
#include "compute/fight/fight.h"
#include "compute/matchups.h"
#include "read/overrides.h"

namespace tarnvale_balance {

struct run_request {
    const changed_roster* base = nullptr;
    filters f;
    std::vector<std::string> fight_names;
    bool fights_only = false, matchups_only = false, json = false, strict = false;
    bool rolls = false;
    // --exact: the fights' exact fractions beside their percentages, and
    // exact odds or an error (no fight sampled for want of them).
    bool exact = false;
    bool chances = false;  // --hits given: each matchup's knock-out chances listed
    int hits = 5, sequence = 0;
    std::optional<std::uint32_t> replay;  // earlier draws
    std::uint64_t sample = 0;
    unsigned threads = 1;
    std::string report_file;
    bool in_fights = false;                   // --in-fights: only the matchups the fights give
    std::uint64_t memory = state_byte_limit;  // an exact fight's budget (--memory)
    side_outputs side{};                      // the warnings' and the report's
};

// The exit status: 0, or 2 when --strict turns the warnings into errors.
// Anything wrong with the words or the roster is thrown, and so is a
// failed write (write_error), as soon as it is known.
int run_command(const run_request& q, output_file& out);

}  // namespace tarnvale_balance
