// The command line's changes to a roster's numbers: --set PATH=VALUE, and
// the paths that --vary sweeps (compute/sweep.h, read/sweep_range.h).
//
// A path names one number: KIND.NAME.KEY, KIND one of character, weapon,
// move and fight, NAME the table's name (in double quotes when it holds a
// '.', a '=' or a '"', which is written \"), KEY one of the numbers of that
// kind (changeable_keys in read/roster_file.h). A move's mastery.min and mastery.max
// name one end of its range. A value is written as the roster writes it and
// read as the roster reads it (roster_change).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compute/matchups.h"
#include "compute/odds.h"
#include "compute/roster.h"
#include "compute/roster_path.h"
#include "read/roster_file.h"

namespace tarnvale_balance {

// "PATH=VALUE": the path read up to its '=', and the words after it. A path
// that cannot be read is a usage_error beginning with origin.
struct assignment {
    roster_path path;
    std::string value;
};
assignment read_assignment(std::string_view words, const std::string& origin);

// A name as a path writes it: bare when it holds letters, digits, '_' and
// '-' alone, else in double quotes with '"' and '\' escaped.
std::string path_name(const std::string& name);

// A path that names nothing in the roster is a usage_error beginning with
// origin that lists the names there are, with a suggestion for a
// misspelling. A path names a number; with words_too (--set) it may name a
// word key too (word_keys in read/roster_file.h).
void check_path(const roster& r, const roster_path& p, const std::string& origin,
                bool words_too = false);

// The change that gives the path a value (TOML text); for one end of a
// mastery, the range with its other end as the roster gives it.
roster_change change_at(const roster& r, const roster_path& p, const std::string& value,
                        const std::string& origin);

// The number the roster gives at the path, exactly: as written, or what a
// key left out stands for (a cost of 0, a fight's 20 rounds).
cpp_rational own_value(const roster& r, const roster_path& p);

// Whether the game takes the whole part of the number at the path (every
// number but a level).
bool takes_whole_part(const roster_path& p);

// Each --set read against the roster: its path checked, each number given
// once.
std::vector<roster_change> read_sets(const roster& r, const std::vector<std::string>& sets);

// Whether two changes give the same number.
bool same_number(const roster_change& a, const roster_change& b);

// A roster file and its changes: the numbers of a script's registrations
// (--numbers-from, read/registrations_file.h) and the --set changes, a --set
// of the same number in place of the script's. Its text (from which a sweep
// builds a roster for each value), the changes, the roster they give, and
// the notes on the registrations' entries that have no pair.
struct changed_roster {
    std::string file, text;
    std::vector<roster_change> changes;
    roster r;
    std::vector<std::string> notes;
};
changed_roster read_changed_roster(const std::string& path, const std::vector<std::string>& sets,
                                   const std::string& numbers_from = "");
// The same from the file's text as already read (the live page's server
// reads it once for each version of the file).
changed_roster changed_roster_of(const std::string& path, std::string text,
                                 const std::vector<std::string>& sets,
                                 const std::string& numbers_from = "");

}  // namespace tarnvale_balance
