// The command line's words for numbers and names (--set, --vary, --want):
// decimals read and written exactly, with no floating point between the
// words and the fraction, and names with a suggestion for a misspelling.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "odds.h"

namespace CLI {
class App;
}

namespace tarnvale_balance {

// Reads the command line into app: nothing when the command goes on, or the
// exit status to end with, CLI11's message written: 0 after --help, 2 for a
// command line that is wrong.
std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv);

// [+-]digits[.digits][(e|E)[+-]digits] as the exact fraction it is; nothing
// for any other text, or an exponent past 400 either way.
std::optional<cpp_rational> read_decimal(std::string_view text);

// A number with a finite decimal expansion (every value a sweep takes) in
// its plainest form: "8", "-2.5", "0.001". Any other number as "p/q".
std::string decimal_number_text(const cpp_rational& x);

// "; did you mean 'troll'?" when one of names is close to word (the same
// but for case, or a letter or two apart); otherwise nothing.
std::string did_you_mean(std::string_view word, const std::vector<std::string>& names);

// "aldric, mira, troll", or "none".
std::string names_text(const std::vector<std::string>& names);

}  // namespace tarnvale_balance
