// The headline numbers of a matchup and of a fight: what a sweep's rows
// show and what a diff compares. A matchup's: its mean damage, its chance of
// a critical hit, its knock-out chance after the run's number of hits and
// its hits to 50%; a fight's: the chances that the heroes win, that the foes
// win and that it is undecided.
#pragma once

#include "compute/fight/fight.h"
#include "compute/matchups.h"

namespace tarnvale_balance {

struct matchup_headline {
    cpp_rational mean, critical, ko;  // ko: after hits hits
    int hits = 0;
    struct hits_to_half half;
    bool saturates = false;  // some roll's damage is saturated
};

struct fight_headline {
    estimate heroes_win, foes_win, undecided;
    bool sampled = false;
};

// hits: the knock-out chance's; the odds hold at least that many.
matchup_headline headline_of(const matchup_odds& o, int hits);
fight_headline headline_of(const fight_odds& o);

}  // namespace tarnvale_balance
