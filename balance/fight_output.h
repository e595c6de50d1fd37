// What tarnvale-balance shows of whole fights: the fights section of the
// table, each replay, and the "fights" array of the JSON document. It takes
// worked-out fights and calls no rule; every number is formatted here from
// whole numbers and exact fractions (a sample's interval bounds from doubles
// rounded to fixed decimals), the same bytes on every system.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <vector>

#include "fight.h"

namespace tarnvale_balance {

struct fight_view {
    fight_setup setup;
    fight_odds odds;
    std::optional<fight_replay> replay;  // with --replay
    std::uint32_t earlier_draws = 0;
};

// "heroes", "foes" or "undecided".
const char* winner_name(fight_winner w);

void write_fights(std::ostream& out, const roster& r, const std::vector<fight_view>& views);
nlohmann::ordered_json fights_json(const roster& r, const std::vector<fight_view>& views);

}  // namespace tarnvale_balance
