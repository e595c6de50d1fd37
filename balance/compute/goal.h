// Goals for a sweep (--want): comparisons of the headline numbers joined by
// "and", such as "ko(3) >= 50% and mean >= 40", judged exactly on fractions.
//
//     goal       := comparison { "and" comparison }
//     comparison := quantity op number
//     quantity   := mean | critical | ko(N) | hits_to_half       of a matchup
//                 | heroes_win | foes_win | undecided           of a fight
//     op         := >= | > | <= | < | = | == | ~
//     number     := decimal [ "/" whole ] [ "%" ]
//
// "~" asks for a number as close to the target as can be: it holds only
// where the number is the target, and falls short by how far it is from it.
// A chance is compared as a fraction (0.5, 1/2 or 50%); a mean and hits to
// 50% as plain numbers. Hits to 50% that never come (or were not worked
// out) count as more hits than any number. A comparison of a matchup's
// number holds when it holds for every matchup of the run; one of a fight's,
// for every fight of the run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compute/fight/fight.h"
#include "compute/matchups.h"

namespace tarnvale_balance {

enum class goal_quantity { mean, critical, ko, hits_to_half, heroes_win, foes_win, undecided };
enum class goal_comparison { at_least, above, at_most, below, equal, nearest };

struct goal_clause {
    goal_quantity quantity = goal_quantity::mean;
    int hits = 0;  // of ko(N)
    goal_comparison comparison = goal_comparison::at_least;
    cpp_rational target;
    std::string text;  // as written, in a plain form: "ko(3) >= 50%"
    bool of_fights() const;
};

struct goal {
    std::string text;
    std::vector<goal_clause> clauses;
    int most_hits() const;  // the largest N of its ko(N), 0 without
    bool of_matchups() const;
    bool of_fights() const;
};

// How one value of a sweep fares: whether it meets the goal and, when it
// does not, by how much it falls short. A chance's shortfall is the chance
// it lacks; a mean's or hits' the part of the target they lack (of the
// target, or of 1 when the target is nearer 0); summed over every
// comparison and every matchup or fight that fails it.
struct goal_verdict {
    bool met = true;
    cpp_rational shortfall = 0;
    // The first comparison that fails, on which matchup or fight (an index
    // into the run's), and the number found there.
    int clause = -1, subject = -1;
    cpp_rational found;
    bool found_never = false;  // hits to 50% never reached (or not worked out)
};

// ko holds the chances for at least most_hits() hits.
goal_verdict judge(const goal& g, const std::vector<matchup_view>& matchups,
                   const std::vector<fight_view>& fights);
// How far a fight's odds fall short of one comparison of a fight's number,
// as goal_verdict says: 0 where it holds.
cpp_rational fight_shortfall(const goal_clause& c, const fight_odds& o);
// The fight's number that the comparison speaks of.
cpp_rational fight_quantity(const goal_clause& c, const fight_odds& o);

// A value judged a part at a time: whole takes in the verdict of a part
// (some of the run's matchups, from the first'th on, or its fights), as if
// judged together.
void add_verdict(goal_verdict& whole, const goal_verdict& part, std::size_t first);

}  // namespace tarnvale_balance
