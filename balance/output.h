// What tarnvale-balance prints: the terminal table, every roll, the opening
// sequence and the JSON document (the HTML report is report.h's). It shows
// what the computing layer (explore.h) worked out and works out nothing
// itself. Every number in them is formatted here from whole numbers and
// exact fractions, never by the C runtime's printf, so the same roster gives
// the same bytes on every system.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/shown_text.h"
#include "explore.h"

namespace tarnvale_balance {

// A name or a file name as the JSON document holds it: control characters
// as U+XXXX and bytes that are no UTF-8 as \xNN (a JSON text with such a
// byte is no longer valid), letters beyond ASCII as they are.
inline std::string shown_name(std::string_view name) {
    return tarnvale::shown_text(name, tarnvale::beyond_ascii::kept);
}

// A damage, marked when the plug-in saturated it.
std::string damage_text(int damage);
// "56..169", or one damage when every roll gives it.
std::string damage_range_text(const matchup_odds& odds);
// "guaranteed after 2 hits", "after 2 hits: 37.51%" or "none after 5 hits":
// the first count of hits whose sum reaches the max HP with a chance other
// than 0.
std::string knock_out_text(const matchup_odds& odds);
// "3", "never", "never (no roll does damage)" or "not worked out".
std::string hits_to_half_text(const hits_to_half& half);

// The matchup table: one column per quantity, the same for the terminal and
// the report. The first column names the row.
enum class alignment { left, right };
struct column {
    const char* title;
    alignment align;  // names and words to the left, numbers to the right
    std::string (*cell)(const roster& r, const matchup_view& v);
};
std::span<const column> matchup_columns();
// Rows of cells in columns two spaces apart, each column as wide as its
// widest cell and aligned as align says.
void write_rows(std::ostream& out, const std::vector<std::vector<std::string>>& rows,
                std::span<const alignment> align);

void write_table(std::ostream& out, const roster& r, const std::vector<matchup_view>& views);
void write_rolls(std::ostream& out, const roster& r, const matchup_view& view);
void write_knock_out(std::ostream& out, const roster& r, const matchup_view& view);
void write_sequence(std::ostream& out, const roster& r, const matchup_view& view);
void write_json(std::ostream& out, const roster& r, const std::vector<matchup_view>& views,
                bool rolls, bool sequence);
// The JSON document: the roster's name and, when views are given, its
// "matchups"; other parts (the fights) may join it before it is written.
nlohmann::ordered_json json_document(const roster& r, const std::vector<matchup_view>* views,
                                     bool rolls, bool sequence);

}  // namespace tarnvale_balance
