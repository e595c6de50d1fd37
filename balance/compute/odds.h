// The odds of a matchup: every roll of one character's attack on another
// with one move and one weapon, resolved by the plug-in's own rules, and
// the exact chances that follow from the rolls' weights.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "brannock_rules/attack.h"
#include "compute/residues.h"
#include "compute/roster.h"

namespace tarnvale_balance {

using boost::multiprecision::cpp_int;
using boost::multiprecision::cpp_rational;

// The rolls' exact weights in draw_count draws, the rules library's.
using brannock::draw_count;
using brannock::roll_weight;

struct matchup {
    int attacker, defender, move, weapon;  // indexes into the roster
};

// What a matchup's attack reads, as the plug-in would read it for
// characters and records registered with the roster's numbers.
brannock::attack attack_of(const roster& r, const matchup& m, int draw);

// The defender's max HP: what stat_maxhp returns at its level.
int max_hp(const roster& r, int character);

struct outcome {
    int damage;
    bool critical;
    std::uint32_t weight;  // in draw_count draws
};

// The least number of hits whose knock-out chance is at least 1/2, searched
// up to most_hits_to_half.
inline constexpr int most_hits_to_half = 1000;
struct hits_to_half {
    int hits = 0;            // 0: no number of hits up to most_hits_to_half
    bool no_damage = false;  // none ever, for no roll does damage
    bool decided = true;     // false: the work allowed did not tell
};

struct matchup_odds {
    int defender_max_hp = 0;
    int damage_min = 0, damage_max = 0;
    cpp_rational mean, critical;
    std::vector<outcome> outcomes;  // ascending damage, a non-critical first
    std::vector<cpp_rational> ko;   // ko[n - 1]: n hits reach the max HP
    struct hits_to_half half;
};

// The chances of a matchup, knock-out for 1 to hits hits and the hits to
// 50%; with hits 0 only the outcomes, the mean and the critical chance.
// rolls, when given, receives every roll's damage and flag.
matchup_odds work_out(const roster& r, const matchup& m, int hits,
                      brannock::roll_outcome (*rolls)[brannock::roll_count] = nullptr);

// The outcomes' damages, each once with its whole weight, in ascending order.
std::vector<damage_weight> distinct_damages(const std::vector<outcome>& outcomes);

// The chance that the sum of n independent hits reaches hp, for n = 1 to
// hits, from the distinct damages and their weights in draw_count draws.
// Refused (std::runtime_error, saying what it would take and how many hits
// would do) when it would take more than a few seconds: at once, or where
// only counting can tell, after a pass modulo one prime, a small share of
// the time allowed.
std::vector<cpp_rational> knock_out(const std::vector<outcome>& outcomes, int hp, int hits);

// The least n with a knock-out chance of at least 1/2 after n hits, given
// the exact chances ko for the first hits. Every verdict is exact: bounds
// worked out in floating point with a proven error decide where they can,
// exact counts where they cannot.
struct hits_to_half find_hits_to_half(const std::vector<outcome>& outcomes, int hp,
                                      const std::vector<cpp_rational>& ko);

// The first attacks of a new game in one matchup, from the generator's start.
struct attack_in_sequence {
    int draw, roll, damage;
    bool critical;
};
std::vector<attack_in_sequence> opening_sequence(const roster& r, const matchup& m, int attacks);

// Whether a damage sits at an end of the var range, where the plug-in
// saturates a result too large to hold.
constexpr bool saturated(int damage) {
    return damage == brannock::var_whole_max || damage == brannock::var_whole_min;
}

}  // namespace tarnvale_balance
