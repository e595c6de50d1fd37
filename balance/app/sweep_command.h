// A sweep run from the command line (--vary, with --want): the plan read
// from the words, worked out, and shown as a table or a JSON document, with
// its warnings and, when asked, its report page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/output_file.h"
#include "compute/matchups.h"
#include "compute/sweep.h"
#include "read/overrides.h"

namespace tarnvale_balance {

struct sweep_request {
    const changed_roster* base = nullptr;
    std::vector<std::string> varies;
    std::optional<std::string> want;
    filters f;
    std::vector<std::string> fight_names;
    bool fights_only = false, matchups_only = false, json = false, strict = false;
    int hits = 5;
    std::uint64_t sample = 0;
    unsigned threads = 1;
    std::string report_file;
    bool in_fights = false;  // --in-fights: only the matchups the base roster's fights give
    std::uint64_t memory = state_byte_limit;  // an exact fight's budget (--memory)
    bool exact = false;                       // --exact: exact odds or an error, never a sample
    side_outputs side{};                      // the warnings' and the report's
};

// The plan's rosters at its values, read from base: its text with the --set
// changes and each value's own (base outlives the plan).
void read_values_from(sweep_plan& plan, const changed_roster& base);

// The exit status: 0, or 2 when --strict turns the warnings into errors.
// Anything wrong with the words or the roster is thrown, and so is a
// failed write (write_error), as soon as it is known.
int sweep_command(const sweep_request& q, output_file& out);

}  // namespace tarnvale_balance
