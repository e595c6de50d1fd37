/*
 * Turns reals into whole numbers by clamping first to 32 bits, then to a var's narrower range.
 */
#include "brannock_rules/var.h"

#include <cmath>
#include <limits>

namespace brannock {

std::int32_t truncate_to_int(double x) {
    // NaN would fail both comparisons below and reach the undefined cast.
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    // -2147483648.5 passes on to the cast, which truncates it to -2147483648, still in range.
    if (x <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

int truncate_to_var_whole(double x) {
    const std::int32_t whole = truncate_to_int(x);
    if (whole > var_whole_max) return var_whole_max;
    if (whole < var_whole_min) return var_whole_min;
    return whole;
}

}  // namespace brannock
