// The command line of a run (tarnvale-balance ROSTER ...): a single run, a
// sweep (--vary) or what moves each fight (--sensitivity), read and carried
// out. The program's main reads its own words through it, and the live
// page's server (app/serve_command.h) the words its requests stand for, so
// that an answer is the command line's by construction.
#pragma once

#include <iostream>
#include <string>

#include "app/output_file.h"

namespace tarnvale_balance {

// Where a run's texts go, and where its roster comes from.
struct run_io {
    std::string* out = nullptr;      // standard output's text kept here; null: standard output
    std::ostream* err = &std::cerr;  // warnings and errors, "tarnvale-balance: ..."
    side_outputs side;               // the report page kept in memory, when asked
    // The roster file's bytes as already read; null: the file is read.
    const std::string* roster_text = nullptr;
    // Set when the run failed for asking more than a run takes (past_limit,
    // or an exact fight past its budget under --exact).
    bool* past_limits = nullptr;
};

// The exit status, as the program's: 0, or 2 with the reason on err.
int run_words(int argc, char** argv, const run_io& io);

}  // namespace tarnvale_balance
