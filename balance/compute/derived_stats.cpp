/*
 * Runs every rule of one stat table over the whole roster, giving one curve per character for each
 * stat. Results are grouped by stat first, then by character in roster order.
 */
#include "compute/derived_stats.h"

#include <cstddef>

namespace tarnvale_balance {

using namespace brannock;

namespace {

struct stat_rule {
    const char* name;
    double (*of)(const character_record&, float);
};

// Takes a level it ignores, so that it fits the table's function pointer type.
double critical_stat(const character_record& c, float) {
    return stats::critical(c);
}
double move_stat(const character_record& c, float) {
    return stats::move(c);
}

// The row order here is the order of the result.
const stat_rule stat_rules[] = {
    {"max HP", stats::max_hp},     {"max EP", stats::max_ep}, {"weaponry", stats::weaponry},
    {"ether", stats::ether},       {"skill", stats::skill},   {"resistance", stats::resistance},
    {"critical %", critical_stat}, {"move", move_stat},
};

}  // namespace

std::vector<derived_stat> derived_stats(const roster& r) {
    std::vector<derived_stat> all;
    for (const stat_rule& rule : stat_rules) {
        derived_stat stat{rule.name, {}};
        for (const character& c : r.characters) {
            stat_curve curve;
            // Level 1 lands in slot 0 and level 20 in slot 19.
            for (int level = 1; level <= highest_level_shown; ++level)
                curve.by_level[static_cast<std::size_t>(level - 1)] =
                    truncate_to_var_whole(rule.of(c.record, static_cast<float>(level)));
            const float own_level = var_to_float(c.level.value);
            curve.own_level = own_level;
            // Worked out apart from by_level, since own_level is a float and may fall between its
            // whole levels.
            curve.own = truncate_to_var_whole(rule.of(c.record, own_level));
            stat.characters.push_back(curve);
        }
        all.push_back(std::move(stat));
    }
    return all;
}

}  // namespace tarnvale_balance
