// Which matchups a command line asks for, and their odds worked out over
// every core: what the showing layer (output.h, report.h) is handed.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "odds.h"
#include "roster.h"
#include "tool_error.h"

namespace tarnvale_balance {

// A filter naming nothing, or filters no matchup fits.
struct usage_error : tool_error {
    using tool_error::tool_error;
};

struct filters {
    std::optional<std::string> attacker, defender, move, weapon;
};

// One roll of a matchup as the game resolves it.
struct roll_detail {
    std::uint32_t weight;  // in draw_count draws
    int damage;
    bool critical;
    double final_factor;  // the factor the roll gives the raw damage, before a critical's award
};

// "aldric (5)": a character and its level as the roster writes it, in
// messages and in every table.
std::string level_name(const character& c);

// A matchup and everything worked out for it.
struct matchup_view {
    matchup m{};
    matchup_odds odds;
    std::vector<roll_detail> rolls;            // rolls 0 to 999, with --rolls
    std::vector<attack_in_sequence> sequence;  // with --sequence
};

// Every matchup the filters let through: by attacker, defender, move and
// weapon in the roster's order.
std::vector<matchup> select(const roster& r, const filters& f);

// The fights named, in the order named (every fight of the roster when none
// is); with only set, a roster without fights is an error.
std::vector<const fight*> select_fights(const roster& r, const std::vector<std::string>& names,
                                        bool only);

// Each matchup's odds (knock-out up to hits), with every roll when rolls is
// set and the first sequence attacks of a new game when sequence > 0.
std::vector<matchup_view> work_out_all(const roster& r, const std::vector<matchup>& chosen,
                                       int hits, bool rolls, int sequence, unsigned threads);

}  // namespace tarnvale_balance
