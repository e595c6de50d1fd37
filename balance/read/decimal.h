// Decimals as the command line and the roster write them, read exactly:
// no floating point between the words and the fraction.
#pragma once

#include <optional>
#include <string_view>

#include "compute/odds.h"

namespace tarnvale_balance {

// [+-]digits[.digits][(e|E)[+-]digits] as the exact fraction it is; nothing
// for any other text, or an exponent past 400 either way.
std::optional<cpp_rational> read_decimal(std::string_view text);

}  // namespace tarnvale_balance
