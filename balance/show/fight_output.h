// What tarnvale-balance shows of whole fights: the fights section of the
// table, each replay, and the "fights" array of the JSON document. It takes
// worked-out fights and calls no rule; every number is formatted here from
// whole numbers and exact fractions (a sample's interval bounds from doubles
// rounded to fixed decimals), the same bytes on every system.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "compute/fight/fight.h"

namespace tarnvale_balance {

// "heroes", "foes" or "undecided".
const char* winner_name(fight_winner w);
// "aldric (5) and mira (4)": one side of a fight.
std::string sides_text(const roster& r, const fight_setup& s, bool heroes);
// A chance in percent; a sample's with its interval: "22.60% (95%: 20.12%
// to 25.29%)".
std::string fight_percent_text(const estimate& e, bool sampled);
// A sample's interval bound rounded to a billionth, as every output writes
// it.
cpp_rational sample_bound(double x);
// A mean to two decimals; a sample's with its interval: "1.58 (1.49 to 1.68)".
std::string fight_mean_text(const estimate& e, bool sampled);

// "1 0%/5.31%, 2 3.12%/15.40% (heroes/foes won); rounds 3 to 20 add 0.02%"
// ("round 20 adds" when one is left):
// the chance that the fight has ended by each round, per side, over the
// rounds from the first that ends one to the one after which less than 0.1%
// more end.
std::string ends_by_round_text(const fight_odds& o);
// "heroes win, all standing", "foes win, rat down", "undecided, mira down":
// one end state of the fight, by the winners who fell (everyone's, when
// undecided).
std::string end_state_text(const fight_setup& s, const fight_end_state& e);

// exact: each exact chance's fraction beside its percentage.
void write_fights(std::ostream& out, const roster& r, const std::vector<fight_view>& views,
                  bool exact = false);
nlohmann::ordered_json fights_json(const roster& r, const std::vector<fight_view>& views);

}  // namespace tarnvale_balance
