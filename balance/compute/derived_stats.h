// Each character's eight derived stats over levels 1 to 20, as the
// plug-in's stat exports return them for the character's base stats.
#pragma once

#include <array>
#include <vector>

#include "compute/roster.h"

namespace tarnvale_balance {

inline constexpr int highest_level_shown = 20;

// One character's values of one stat.
struct stat_curve {
    std::array<int, highest_level_shown> by_level{};  // [level - 1]
    double own_level = 0;  // the character's level as the plug-in reads it
    int own = 0;           // the stat at that level
};

struct derived_stat {
    const char* name;                    // "max HP", "critical %", ...
    std::vector<stat_curve> characters;  // in the roster's order
};

// The eight stats in the order the plug-in's exports list them.
std::vector<derived_stat> derived_stats(const roster& r);

}  // namespace tarnvale_balance
