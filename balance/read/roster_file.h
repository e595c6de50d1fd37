// Reading a roster from its TOML file: every table checked, every error
// "file:line:column: what was expected", and the command line's changes
// to its numbers read as the file's own would be.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compute/roster.h"
#include "compute/tool_error.h"
#include "read/input_file.h"

namespace tarnvale_balance {

// Anything wrong with a roster, as "file:line:column: what was expected".
struct roster_error : tool_error {
    using tool_error::tool_error;
};

// One value of the roster given on the command line instead of the file's
// (--set, --vary): the key of the table of that kind and name, in TOML as
// the roster would write it ("20", "[85, 120]", "\"ether\""). It is read as
// the file's value would be, with the same conversions and checks; its
// messages begin with origin (the command line's words) instead of a line
// and column.
struct roster_change {
    std::string kind;  // "character", "weapon", "move" or "fight"
    std::string name, key, value, origin;
};

// The keys of each kind of table that a change may give: its numbers.
const std::map<std::string, std::vector<std::string>, std::less<>>& changeable_keys();

// The keys a --set may give one of a few words (a fight's order, a
// character's target), which a sweep, a goal and --sensitivity never take:
// they are not numbers. A change gives the word as a TOML string.
struct word_key {
    std::string kind, key;
    std::vector<std::string> words;  // the first is what a key left out stands for
};
const std::vector<word_key>& word_keys();
// The word key of that kind and key, or null.
const word_key* word_key_of(std::string_view kind, std::string_view key);

// A roster file holds at most 16 MiB: far more than a roster of the
// plug-in's full tables takes (some 70 KB, a few MB with long names and
// every character listing every move), and few enough bytes that the TOML
// library's tables of them fit in a few hundred megabytes whatever the
// bytes are. A device or a pipe is read up to that limit and no further.
inline constexpr input_kind roster_input{"a roster file", std::uint64_t{16} << 20, "16 MiB"};

// file names the roster in messages and in the output.
roster parse_roster(std::string_view text, const std::string& file,
                    std::span<const roster_change> changes = {});
roster read_roster(const std::string& path);
// The file's text, for parse_roster: an input_error when it cannot be
// read or holds more than roster_input's limit.
std::string read_roster_text(const std::string& path);

}  // namespace tarnvale_balance
