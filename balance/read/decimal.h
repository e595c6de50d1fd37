// Decimals as the command line and the roster write them, read exactly:
// no floating point between the words and the fraction. Every number is
// read in decimal, the same way wherever it is written (--vary, --want, the
// whole numbers of --hits, --replay, --sample, --sequence and --threads):
// no leading zero (08 and 010 are refused, as the roster refuses them, not
// read as octal), no 0x, 0o or 0b form, and at most digit_limit digits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "compute/odds.h"

namespace tarnvale_balance {

// The most digits a number has (its whole part, fraction and exponent
// together): enough for any chance's exact fraction (the knock-out chances
// of 64 hits have denominators of 290 digits), and few enough to be read
// at once (the exact reading's time grows with the square of the digits).
inline constexpr std::size_t digit_limit = 1000;

// [+-]digits[.digits][(e|E)[+-]digits] as the exact fraction it is; nothing
// for any other text, or an exponent past 400 either way. When it is
// nothing and fault is given, *fault says why, for a number refused for its
// form ("a number is written without leading zeros ..."), and is empty for
// text that is no number at all.
std::optional<cpp_rational> read_decimal(std::string_view text, std::string* fault = nullptr);

// digits alone, a whole number, read as read_decimal reads its digits.
std::optional<cpp_int> read_whole(std::string_view text, std::string* fault = nullptr);

}  // namespace tarnvale_balance
