// A script's registrations held against a roster (compute/registrations.h),
// as the designer reads it: one line for each difference, with both places,
//
//   tarnvale.wdl:70: weapon 3 (troll_club, "models/troll_club.mdl"): magnitude 8, but
//   demo/roster.toml:70 ("troll club") says 7
//
// (on one line), then a line that sums it up.
#pragma once

#include <ostream>
#include <vector>

#include "compute/registrations.h"

namespace tarnvale_balance {

std::string difference_line(const script_registrations& s, const roster& r,
                            const registration_difference& d);

// Every difference's line, then the summary: how many there are, or that
// the script registers what the roster holds.
void write_registration_differences(std::ostream& out, const script_registrations& s,
                                    const roster& r,
                                    const std::vector<registration_difference>& differences);

}  // namespace tarnvale_balance
