// Warnings about numbers a designer cannot mean: a move with no mastery
// range (every hit does 0), a mastery range whose lowest end lies above its
// highest, a character with max HP or max EP at or below 0 at its level, a
// fraction the game drops (a base stat of 1.9 is stored as 1), a move or
// weapon no character fights with, a fighter who can afford none of its
// moves when a fight starts, and a matchup whose damage saturates. Each
// names the place the roster gives the number (file:line:column, or the
// command line's words).
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "compute/matchups.h"

namespace tarnvale_balance {

struct roster_warning {
    std::string place, text;
};

// "place: warning: text", as standard error shows it ("error" for --strict).
std::string warning_line(const roster_warning& w, const char* kind = "warning");

// The roster's warnings but those of matchups, table by table in the
// roster's order.
std::vector<roster_warning> roster_warnings(const roster& r);

// A matchup whose damage saturates on some hits: chance, the chance of those
// hits; at, when given, the value of a sweep it saturates at.
roster_warning saturation_warning(const roster& r, const matchup& m, const std::string& at = "");

// Writes each warning on its own line; with strict, as an error, and false
// when there was any.
bool tell_warnings(std::ostream& err, const std::vector<roster_warning>& warnings, bool strict);
// The same for count warnings made one at a time, as each is written (a run
// may have a warning for each of a great many matchups).
bool tell_warnings(std::ostream& err, std::size_t count,
                   const std::function<roster_warning(std::size_t)>& warning, bool strict);
// The lines tell_warnings writes, for the report.
std::vector<std::string> warning_lines(const std::vector<roster_warning>& warnings);

// A number given a fraction that the game drops, where a whole number is
// taken: "the base stat endurance = 1.9 is stored as 1".
std::string dropped_fraction_text(const std::string& what, const written_number& n);

}  // namespace tarnvale_balance
