/*
 * Copies a few numbers out of full odds, and finds the first count of hits with a knock-out chance
 * above 0. The chance after n hits sits at index n - 1 throughout.
 */
#include "compute/headline.h"

#include <algorithm>

namespace tarnvale_balance {

// A goal of ko(3), ko(5), ko(3) with hits 5 gives {3}; headline_of fills goal_ko in this order, so
// the two lists match by index.
std::vector<int> goal_hits(const goal& g, int hits) {
    std::vector<int> counts;
    for (const goal_clause& c : g.clauses)
        if (c.quantity == goal_quantity::ko && c.hits != hits &&
            std::find(counts.begin(), counts.end(), c.hits) == counts.end())
            counts.push_back(c.hits);
    return counts;
}

matchup_headline headline_of(const matchup_odds& o, int hits, const goal* want) {
    matchup_headline h{o.mean, o.critical, o.ko[hits - 1], hits, o.half, false, {}};
    for (const outcome& e : o.outcomes) h.saturates = h.saturates || saturated(e.damage);
    if (want != nullptr)
        for (int n : goal_hits(*want, hits)) h.goal_ko.push_back(o.ko[n - 1]);
    return h;
}

fight_headline headline_of(const fight_odds& o) {
    return {o.heroes_win, o.foes_win, o.undecided, o.sampled > 0};
}

// Chances 0, 0, 3/8 give hits 3 and worked_out 3.
knock_out_line first_knock_out(const std::vector<cpp_rational>& ko) {
    knock_out_line line;
    line.worked_out = static_cast<int>(ko.size());
    for (std::size_t n = 1; n <= ko.size(); ++n)
        if (ko[n - 1] != 0) {
            line.hits = static_cast<int>(n);
            line.chance = ko[n - 1];
            break;
        }
    return line;
}

}  // namespace tarnvale_balance
