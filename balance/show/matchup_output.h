// What tarnvale-balance prints: the terminal table, every roll, the opening
// sequence and the JSON document (the HTML report is show/html/report.h's). It shows
// what the computing layer (compute/matchups.h) worked out and works out nothing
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
#include "compute/headline.h"
#include "compute/matchups.h"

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
std::string damage_range_text(int lowest, int highest);
// "guaranteed after 2 hits", "after 2 hits: 37.51%" or "none after 5 hits":
// the first count of hits whose sum reaches the max HP with a chance other
// than 0.
std::string knock_out_text(const matchup_odds& odds);
std::string knock_out_text(const knock_out_line& line);
// "3", "never", "never (no roll does damage)" or "not worked out".
std::string hits_to_half_text(const hits_to_half& half);

// The matchup table: one column per quantity, the same for the terminal and
// the report. The first column names the row.
enum class alignment { left, right };
struct column {
    const char* title;
    alignment align;  // names and words to the left, numbers to the right
    bool worked_out;  // the cell shows what was worked out, not the roster's names
    std::string (*cell)(const roster& r, const matchup_view& v);
};
std::span<const column> matchup_columns();
// Rows of cells in columns two spaces apart, each column as wide as its
// widest cell and aligned as align says.
void write_rows(std::ostream& out, const std::vector<std::vector<std::string>>& rows,
                std::span<const alignment> align);

// The terminal's matchup table a row at a time, written once every row is
// in (each column is as wide as its widest cell). Of a row only its
// worked-out cells are kept, some 50 bytes (the damage, the mean, the
// chances and the max HP) and never more than a few hundred however long
// the names, whose cells are made again from the roster when it is
// written. Past most_kept bytes of them it keeps none, only the widths:
// the rows are then handed to it again, one at a time, to be written.
inline constexpr std::size_t table_kept_bytes = std::size_t{256} << 20;
class matchup_table {
  public:
    explicit matchup_table(std::size_t most_kept = table_kept_bytes);
    // A row's worked-out cells, as the table takes them.
    static std::string cells(const roster& r, const matchup_view& v);
    void add(const roster& r, const matchup& m, const std::string& cells);
    // Whether it keeps every row added.
    bool keeps_rows() const { return keeps_; }
    // The titles, then every row it keeps (rows: the matchups of the rows
    // added, in their order).
    void write(std::ostream& out, const roster& r, std::span<const matchup> rows) const;
    // For a table that keeps no rows: the titles, then each row again.
    void write_titles(std::ostream& out) const;
    void write_row(std::ostream& out, const roster& r, const matchup& m,
                   const std::string& cells) const;

  private:
    static std::size_t line(const roster& r, const matchup& m, const std::string& cells,
                            std::size_t at, std::vector<std::string>& row);
    std::vector<std::size_t> width_;
    std::size_t most_kept_, kept_bytes_ = 0;
    bool keeps_ = true;
    std::vector<std::string> kept_;  // the rows' cells, a megabyte of rows a piece
};

void write_table(std::ostream& out, const roster& r, const std::vector<matchup_view>& views);
void write_rolls(std::ostream& out, const roster& r, const matchup_view& view);
// exact: each chance's fraction beside its percentage.
void write_knock_out(std::ostream& out, const roster& r, const matchup_view& view,
                     bool exact = false);
void write_sequence(std::ostream& out, const roster& r, const matchup_view& view);

// JSON written a part at a time, each part the bytes the whole document's
// dump(2) gives for it: a part dumped alone is set where it stands, at a
// depth of indent spaces, by moving every line after its first right.
std::string json_at(const std::string& dumped, std::size_t indent);
// An array whose elements come one at a time, each as it stands at indent
// (the array's own line at indent - 2).
class json_array {
  public:
    json_array(std::ostream& out, std::size_t indent);
    void add(const std::string& element);
    void close();

  private:
    std::ostream& out_;
    std::size_t indent_;
    bool empty_ = true;
};
// A matchup's object as it stands at indent: its rolls and sequence, with
// rolls and sequence, made into JSON one at a time.
std::string matchup_json_text(const roster& r, const matchup_view& v, bool rolls, bool sequence,
                              std::size_t indent);
// The JSON document's start: "{" and the roster's name. Each part after it
// begins with its comma and key (",\n  \"matchups\": "); "\n}\n" ends it.
void write_json_head(std::ostream& out, const roster& r);
// The end of a document that an error cut short, after its last whole
// part: its "error", the message, and the closing "}", so that what was
// written stays one valid document.
void write_json_error(std::ostream& out, const std::string& message);
// The document of these matchups, no fights.
void write_json(std::ostream& out, const roster& r, const std::vector<matchup_view>& views,
                bool rolls, bool sequence);

}  // namespace tarnvale_balance
