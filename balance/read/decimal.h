// Decimals as the roster and the command line write them (a roster's
// numbers, --set values, --vary ranges, --want targets, and the whole
// numbers of --hits, --replay, --sample, --sequence and --threads), read
// exactly by this one reader: no floating point between the words and the
// fraction, and one grammar wherever a designer writes a number: in
// decimal, with no leading zero (08 and 010 are refused, as TOML refuses
// them, not read as octal), no 0x, 0o or 0b form, and at most digit_limit
// digits.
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
// for any other text, for an exponent written past decimal_exponent_limit
// either way, or for a last digit more than twice that many places below
// the point. The limit keeps the powers of ten a number is worked out with
// small (10^400 is some 1,330 bits), far past any number the game holds.
// When it is nothing and fault is given, *fault says why for a number
// refused for its form ("a number is written without leading zeros ..."),
// and is empty for text that is no number at all.
inline constexpr int decimal_exponent_limit = 400;
std::optional<cpp_rational> read_decimal(std::string_view text, std::string* fault = nullptr);

// digits alone, a whole number, read as read_decimal reads its digits.
std::optional<cpp_int> read_whole(std::string_view text, std::string* fault = nullptr);

}  // namespace tarnvale_balance
