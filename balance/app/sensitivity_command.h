// tarnvale-balance ROSTER --sensitivity: what moves each fight, number by
// number (compute/sensitivity.h works it out, show/sensitivity_output.h
// shows it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/output_file.h"
#include "compute/sensitivity.h"
#include "read/overrides.h"

namespace tarnvale_balance {

struct sensitivity_request {
    const changed_roster* base = nullptr;
    std::vector<std::string> fight_names;  // --fight: these alone (every fight when none)
    bool all = false;                      // --all: every number, not the ten that move most
    bool json = false;
    unsigned threads = 1;
    std::optional<std::string> toward;
    std::string report_file;  // --report: the tornado charts' page
    bool exact = false;  // --exact: exact odds or an error, never a sample  // --toward "GOAL": one
                         // comparison of a fight's number
    std::uint64_t memory = state_byte_limit;  // an exact fight's budget (--memory)
    side_outputs side{};                      // the warnings' and the report's
};

// The numbers one fight uses, as --set names them: each fighter's level and
// base stats, its first weapon's magnitude, each move it uses (its
// magnitude, mastery's ends and cost), and the fight's rounds.
std::vector<roster_path> fight_number_paths(const roster& r, const fight& f);

// Every fight's sensitivity as the request asks for it (the bench's entry).
std::vector<fight_sensitivity> work_out_sensitivities(const sensitivity_request& q);

// The exit status: 0. What the roster refuses at a step is that step's
// note; anything else wrong is thrown.
int sensitivity_command(const sensitivity_request& q, output_file& out);

}  // namespace tarnvale_balance
