/*
 * Judges found numbers against a goal's comparisons in exact fractions. Each number is picked from
 * the odds, reduced to its sign against the target and, where the comparison fails, turned into a
 * shortfall that adds up in one verdict. The verdict also keeps the first failure, by comparison
 * and then by matchup or fight, and verdicts of parts merge under that same order.
 */
#include "compute/goal.h"

#include <algorithm>

namespace tarnvale_balance {

namespace {

// sign is that of the found number less the target; equal and nearest share the default, both
// holding only at 0.
bool holds(int sign, goal_comparison c) {
    switch (c) {
        case goal_comparison::at_least:
            return sign >= 0;
        case goal_comparison::above:
            return sign > 0;
        case goal_comparison::at_most:
            return sign <= 0;
        case goal_comparison::below:
            return sign < 0;
        default:
            return sign == 0;
    }
}

// A number of a matchup or fight, or none for hits to 50% never reached:
// more than any number.
struct found_number {
    cpp_rational value;
    bool never = false;
};

found_number matchup_number(const goal_clause& c, const matchup_odds& o) {
    switch (c.quantity) {
        case goal_quantity::mean:
            return {o.mean};
        case goal_quantity::critical:
            return {o.critical};
        case goal_quantity::ko:
            // Needs c.hits of at least 1 and ko worked out that far: ko(3) reads index 2.
            return {o.ko[c.hits - 1]};
        default:
            if (o.half.decided && o.half.hits > 0) return {o.half.hits};
            return {0, true};
    }
}

found_number fight_number(const goal_clause& c, const fight_odds& o) {
    switch (c.quantity) {
        case goal_quantity::heroes_win:
            return {o.heroes_win.value};
        case goal_quantity::foes_win:
            return {o.foes_win.value};
        default:
            return {o.undecided.value};
    }
}

// How far a number falls short of a comparison, as goal_verdict says.
cpp_rational shortfall(const goal_clause& c, const found_number& f) {
    // Never reached has no number to subtract, so it counts as most_hits_to_half + 1 hits, which
    // keeps the shortfall finite.
    const cpp_rational value = f.never ? cpp_rational(most_hits_to_half + 1) : f.value;
    cpp_rational gap = value - c.target;
    if (c.comparison == goal_comparison::at_least || c.comparison == goal_comparison::above)
        gap = -gap;
    if (gap < 0) gap = -gap;
    const bool chance =
        c.quantity != goal_quantity::mean && c.quantity != goal_quantity::hits_to_half;
    // A mean of 30 against at least 40 falls short by 10/40 = 1/4; the floor of 1 also keeps a
    // target of 0 from dividing by zero.
    const cpp_rational scale = abs(c.target) > 1 ? abs(c.target) : cpp_rational(1);
    return chance ? gap : gap / scale;
}

void weigh(goal_verdict& v, const goal_clause& c, std::size_t clause, std::size_t subject,
           const found_number& f) {
    const int sign = f.never ? 1 : f.value < c.target ? -1 : f.value > c.target ? 1 : 0;
    // A strict comparison missed by equality fails with a shortfall of 0, so met, not the
    // shortfall, tells whether the goal holds.
    if (holds(sign, c.comparison)) return;
    v.shortfall += shortfall(c, f);
    if (v.met) {
        v.met = false;
        v.clause = static_cast<int>(clause);
        v.subject = static_cast<int>(subject);
        v.found = f.value;
        v.found_never = f.never;
    }
}

}  // namespace

cpp_rational fight_quantity(const goal_clause& c, const fight_odds& o) {
    return fight_number(c, o).value;
}

cpp_rational fight_shortfall(const goal_clause& c, const fight_odds& o) {
    goal_verdict v;
    weigh(v, c, 0, 0, fight_number(c, o));
    return v.shortfall;
}

bool goal_clause::of_fights() const {
    return quantity == goal_quantity::heroes_win || quantity == goal_quantity::foes_win ||
           quantity == goal_quantity::undecided;
}

int goal::most_hits() const {
    int most = 0;
    for (const goal_clause& c : clauses) most = std::max(most, c.hits);
    return most;
}

bool goal::of_matchups() const {
    for (const goal_clause& c : clauses)
        if (!c.of_fights()) return true;
    return false;
}

bool goal::of_fights() const {
    for (const goal_clause& c : clauses)
        if (c.of_fights()) return true;
    return false;
}

// A comparison with no matchups or fights to check fails nowhere, and so counts as met.
goal_verdict judge(const goal& g, const std::vector<matchup_view>& matchups,
                   const std::vector<fight_view>& fights) {
    goal_verdict v;
    for (std::size_t i = 0; i < g.clauses.size(); ++i) {
        const goal_clause& c = g.clauses[i];
        if (c.of_fights())
            for (std::size_t f = 0; f < fights.size(); ++f)
                weigh(v, c, i, f, fight_number(c, fights[f].odds));
        else
            for (std::size_t m = 0; m < matchups.size(); ++m)
                weigh(v, c, i, m, matchup_number(c, matchups[m].odds));
    }
    return v;
}

void add_verdict(goal_verdict& whole, const goal_verdict& part, std::size_t first) {
    whole.shortfall += part.shortfall;
    if (part.met) return;
    // A part counts its subjects from 0: subject 2 of a part that starts at 10 is 12 in the whole.
    const int subject = part.subject + static_cast<int>(first);
    // The first comparison that fails, and on it the first matchup or fight.
    if (whole.met || part.clause < whole.clause ||
        (part.clause == whole.clause && subject < whole.subject)) {
        whole.clause = part.clause;
        whole.subject = subject;
        whole.found = part.found;
        whole.found_never = part.found_never;
    }
    // Cleared last, because the test above still needs to know whether whole had failed before
    // this part.
    whole.met = false;
}

}  // namespace tarnvale_balance
