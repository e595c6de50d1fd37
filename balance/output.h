// What tarnvale-balance prints: the terminal table, every roll, the opening
// sequence, the JSON document and the HTML report. Every number in them is
// formatted here from whole numbers and exact fractions, never by the C
// runtime's printf, so the same roster gives the same bytes on every system.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "odds.h"
#include "roster.h"

namespace tarnvale_balance {

struct matchup_view {
    matchup m{};
    matchup_odds odds;
    std::vector<brannock::roll_outcome> rolls;  // with --rolls
    std::vector<attack_in_sequence> sequence;   // with --sequence
};

// "aldric (5)": a character and its level as the roster writes it.
std::string level_name(const character& c);
// A damage, marked when the plug-in saturated it.
std::string damage_text(int damage);
// The table's columns and one matchup's row in them.
std::vector<std::string> table_header();
std::vector<std::string> table_row(const roster& r, const matchup_view& view);

// "guaranteed in 2 hits", "2 hits: 37.51%" or "none in 5 hits".
std::string knock_out_text(const matchup_odds& odds);
// "3", "never", "never (no roll does damage)" or "not worked out".
std::string hits_to_half_text(const hits_to_half& half);

void write_table(std::ostream& out, const roster& r, const std::vector<matchup_view>& views);
void write_rolls(std::ostream& out, const roster& r, const matchup_view& view);
void write_knock_out(std::ostream& out, const roster& r, const matchup_view& view);
void write_sequence(std::ostream& out, const roster& r, const matchup_view& view);
void write_json(std::ostream& out, const roster& r, const std::vector<matchup_view>& views,
                bool rolls, bool sequence);

}  // namespace tarnvale_balance
