// Paying for a move out of a pool of whole points, as move_use pays: the
// rule the plug-in and the tools share.
#pragma once

#include <cstdint>

#include "brannock_rules/var.h"

namespace brannock {

// A move can be paid with p whole points when its cost is not above p.
constexpr bool cost_covered(int cost, int points) {
    return cost <= points;
}

// The points a paid move leaves: p - cost, saturated like every whole
// result (2097151 points and a cost of -1 leave 2097151, where the shift to
// a var alone would wrap to -2097152).
constexpr int points_after_cost(int cost, int points) {
    return saturate_to_var_whole(std::int64_t{points} - cost);
}

}  // namespace brannock
