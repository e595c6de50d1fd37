// What tarnvale-balance shows of --sensitivity: for each fight, its numbers
// ranked by how far one step moves the heroes' chance to win, as a table
// and as the JSON document's "sensitivity" array.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "compute/sensitivity.h"

namespace tarnvale_balance {

// Why a number's steps have no fight, below's first, "; " between them:
// "the game sees the value above as the roster's own", a refusal of exact
// odds, or the roster's message; empty when both steps have one.
std::string notes_text(const sensitivity_row& row);

// The numbers that move the fight most, the largest first: at most shown of
// them (all when shown is 0), the count of the rest said after them.
void write_sensitivity(std::ostream& out, const roster& r, const fight_sensitivity& s,
                       std::size_t shown);
// --toward: for each number the value nearest its own that comes closest
// to the target, the closest first.
void write_toward(std::ostream& out, const roster& r, const fight_sensitivity& s,
                  const goal_clause& target, std::size_t shown);
nlohmann::ordered_json sensitivity_json(const roster& r, const std::vector<fight_sensitivity>& all);

}  // namespace tarnvale_balance
