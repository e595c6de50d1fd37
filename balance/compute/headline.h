// The headline numbers of a matchup and of a fight: what a sweep's rows
// show. A matchup's: its mean damage, its chance of a critical hit, its
// knock-out chance after the run's number of hits and its hits to 50%; a
// fight's: the chances that the heroes win, that the foes win and that it is
// undecided. And the table's knock-out line, which a diff compares.
#pragma once

#include <vector>

#include "compute/fight/fight.h"
#include "compute/goal.h"
#include "compute/matchups.h"

namespace tarnvale_balance {

struct matchup_headline {
    cpp_rational mean, critical, ko;  // ko: after hits hits
    int hits = 0;
    struct hits_to_half half;
    bool saturates = false;  // some roll's damage is saturated
    // With a goal: the knock-out chance after each count of hits its ko(N)
    // names, where that is not hits (a sweep's report draws the goal's own
    // number), in the order goal_hits gives them.
    std::vector<cpp_rational> goal_ko;
};

struct fight_headline {
    estimate heroes_win, foes_win, undecided;
    bool sampled = false;
};

// hits: the knock-out chance's; the odds hold at least that many, and the
// goal's counts of hits when a goal is given.
matchup_headline headline_of(const matchup_odds& o, int hits, const goal* want = nullptr);
fight_headline headline_of(const fight_odds& o);

// The counts of hits of a goal's ko(N) other than hits, each once, in the
// order the goal first names them.
std::vector<int> goal_hits(const goal& g, int hits);

// The table's knock-out line: the first count of hits, of those worked out,
// whose chance is not 0, and that chance ("after 2 hits: 37.51%", or
// "guaranteed after N hits" when it is 1); hits 0 when no count up to
// worked_out has any ("none after 5 hits").
struct knock_out_line {
    int hits = 0;
    cpp_rational chance;
    int worked_out = 0;
    bool operator==(const knock_out_line&) const = default;
};
knock_out_line first_knock_out(const std::vector<cpp_rational>& ko);

}  // namespace tarnvale_balance
