// Exact numbers as the designer reads them: fractions, percentages and
// decimals, every digit worked out from the fraction, never through a
// floating-point number.
#pragma once

#include <cstdint>
#include <string>

#include "compute/odds.h"

namespace tarnvale_balance {

// Exact chances as text: "0", "1" or "p/q" in lowest terms.
std::string fraction_text(const cpp_rational& x);
// A chance in percent with two decimals, or as many more as it takes not to
// round to 0% or 100% when it is neither: "37.51%", "99.998%", "0.003%".
std::string percent_text(const cpp_rational& chance);
// A real with a fixed number of decimals, rounded half away from zero.
std::string decimal_text(const cpp_rational& x, int decimals);

// A number with a finite decimal expansion (every value a sweep takes) in
// its plainest form: "8", "-2.5", "0.001". Any other number as "p/q".
std::string decimal_number_text(const cpp_rational& x);

// A number of bytes as --memory takes it: "4G", "768M", "64K" when it is a
// whole number of them (of 1024^3, 1024^2, 1024 bytes), else "N bytes".
std::string memory_size_text(std::uint64_t bytes);

}  // namespace tarnvale_balance
