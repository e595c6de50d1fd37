// Decimals as the roster and the command line write them (a roster's
// numbers, --set values, --vary ranges, --want targets), read exactly by
// this one reader: no floating point between the words and the fraction,
// and one grammar wherever a designer writes a number.
#pragma once

#include <optional>
#include <string_view>

#include "compute/odds.h"

namespace tarnvale_balance {

// [+-]digits[.digits][(e|E)[+-]digits] as the exact fraction it is; nothing
// for any other text, for an exponent written past decimal_exponent_limit
// either way, or for a last digit more than twice that many places below
// the point. The limit keeps the powers of ten a number is worked out with
// small (10^400 is some 1,330 bits), far past any number the game holds.
inline constexpr int decimal_exponent_limit = 400;
std::optional<cpp_rational> read_decimal(std::string_view text);

}  // namespace tarnvale_balance
