// Whole fights: who wins an encounter of the roster, how often and in which
// round, worked out exactly over every roll of every attack or sampled with
// the game's own generator; and one fight replayed as the game plays it.
//
// The rules of a fight (balance/README.md states them for designers):
// every fighter starts with stat_maxhp and stat_maxep at its level; in each
// round every standing fighter acts once, in the fight's order; it uses the
// first move of its list that its EP pays for, as move_use pays it, or
// waits; it attacks one standing foe, chosen by its target rule, with its
// first weapon; the damage is one roll of that matchup and the target's HP
// drops by it, stopping at 0; the fight ends when a side has no one standing
// or after its last round.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "compute/odds.h"
#include "compute/roster.h"
#include "compute/table_index.h"
#include "compute/tool_error.h"

namespace tarnvale_balance {

// A fight that cannot be set up or worked out as asked: the message names
// the fight.
struct fight_error : tool_error {
    using tool_error::tool_error;
};
// Why a fight's exact odds were refused, as data (show/refusal_text.h
// refusal_text words it): past the states it may hold at one step, past
// the bytes of states of its budget, out of memory within its budget, or
// out of the room the fights worked out side by side with it left.
enum class refusal_kind { states, bytes, memory_ran_out, beside_others };
struct exact_refusal {
    refusal_kind kind = refusal_kind::states;
    std::string fight;     // the fight's name
    int rounds = 0;        // the fight's rounds
    int round = 0;         // from 1: the round it passed the limit in (all but beside_others)
    std::string attacker;  // whose turn it passed it at (states, bytes)
    // states: the distinct states it would reach at one step, at least that
    // many when at_least (the count stopped as it passed), against the
    // state_limit it may hold.
    std::uint64_t states = 0;
    bool at_least = false;
    std::uint64_t state_limit = 0;
    // bytes: the bytes of states it would hold at least: those of the
    // records made, of made_record_bytes each, and those of the step's
    // records it works from, of from_record_bytes each.
    std::uint64_t bytes = 0;
    std::uint64_t records_made = 0, made_record_bytes = 0;
    std::uint64_t records_from = 0, from_record_bytes = 0;
    std::uint64_t budget = 0;  // the memory budget it passed (--memory)
    // The rounds that fitted before the one that passed: every round before
    // it did, so a fight of these many would fit; 0 when even the first
    // passes, and fewer rounds cannot help.
    int rounds_that_fit = 0;
};

// A fight too large to work out exactly within the limits asked for, with
// the refusal's data; for want of room (its states' bytes, or the memory it
// found) unless it passed the number of its states, and beside_others when
// the room it wanted was taken by the fights worked out side by side with
// it (exact_limits::side_by_side), not past its own bytes. met_at: where it
// was met, outermost first (a roster's file, a sweep's value), which the
// refusal's message begins with. what() names the fight alone: the message
// is show's (show/refusal_text.h).
struct fight_too_large : fight_error {
    explicit fight_too_large(exact_refusal refused)
        : fight_error("the fight '" + refused.fight + "'"), refusal(std::move(refused)) {}
    exact_refusal refusal;
    std::vector<std::string> met_at;
    bool for_want_of_room() const { return refusal.kind != refusal_kind::states; }
    bool beside_others() const { return refusal.kind == refusal_kind::beside_others; }
};

// The exact computation works within a memory budget: at most that many
// bytes of states (those of the step it works from, and of the one it works
// out), and at most one distinct state at one step for each
// budget_bytes_per_state bytes of it, never fewer than state_limit (the
// states of state_byte_limit, a 32-bit build's budget); past either it
// stops. The bytes bound what a smaller budget holds.
inline constexpr std::uint64_t budget_bytes_per_state = 192;
inline constexpr std::uint64_t state_byte_limit = std::uint64_t{768} << 20;
inline constexpr std::size_t state_limit = state_byte_limit / budget_bytes_per_state;
static_assert(state_limit == std::size_t{1} << 22);
struct exact_limits {
    std::size_t states = state_limit;
    std::uint64_t bytes = state_byte_limit;
    // For fights worked out side by side: the bytes of states all of them
    // hold, which stay within shared_bytes (a megabyte at a time is taken;
    // 0: within bytes, each fight's own limit then the same as theirs);
    // null for a fight worked out alone.
    std::atomic<std::uint64_t>* side_by_side = nullptr;
    std::uint64_t shared_bytes = 0;
    // The products of a limb and a roll's weight that a 64-bit column of
    // the weights' sums takes between settlings of its carries: at most
    // 2^16, the most it can take (compute/fight/weights.h); fewer settle
    // more often, to the same whole numbers.
    std::uint32_t settle_every = std::uint32_t{1} << 16;
    // A step shared over threads is shared in pieces of at least this many
    // records, and one of fewer than eight pieces' worth worked out on one
    // thread: below some tens of thousands of records, handing a step to
    // other threads costs more than it saves. Fewer share smaller steps, to
    // the same fractions.
    std::size_t piece_records = 8192;
};
// The limits of a memory budget of these many bytes (--memory): the bytes,
// and the states that follow from them.
exact_limits within_budget(std::uint64_t budget);
// The limits of exact fights worked out side by side within one budget
// (a sweep's values, a sensitivity's steps and searches): two thirds of its
// bytes shared by all of them, counted in held, since what each holds
// beside its states (the counting walk's keys, the C library's spare room)
// comes on top. A fight that finds too little left is worked out again
// alone, within the whole budget, once the others are done.
exact_limits side_by_side_within(std::uint64_t budget, std::atomic<std::uint64_t>& held);
// What the threads' fights held and freed, given back to the system before
// a fight is worked out alone with all of the budget: the C library would
// keep much of what each thread freed for that thread.
void give_back_free_memory();

// --sample takes at most this many fights.
inline constexpr std::uint64_t sample_limit = 10000000;
// A fight whose exact odds would pass the limits, without --exact or
// --sample, is sampled instead with this many fights.
inline constexpr std::uint64_t fallback_sample = 100000;

// One damage of an attack and its weight in draw_count draws.
struct hit_damage {
    int damage;
    std::uint32_t weight;
};

// One attack of a fight: an attacker's move on one target with its weapon.
struct fight_attack {
    brannock::roll_outcome rolls[brannock::roll_count];  // what each roll gives
    std::vector<hit_damage> damages;                     // distinct, ascending
    // at_least[k]: the weight of damages[k] and all above it.
    std::vector<std::uint32_t> at_least;
    std::int64_t total = 0;  // the sum of every roll's damage times its weight
};

// A fighter as the fight sees it before the first round.
struct fight_fighter {
    std::string name;
    int character = 0;  // index into roster::characters
    bool hero = true;
    int max_hp = 0, max_ep = 0, speed = 0;  // stat_maxhp, stat_maxep, stat_move
    int weapon = -1;                        // index into roster::weapons; -1: none
    target_rule target = target_rule::first;
    // For each round, from the first: the move it uses when it stands at its
    // turn (index into roster::moves, -1: it waits) and its EP before it. A
    // standing fighter has acted in every earlier round, so its EP depends
    // on the round alone.
    std::vector<int> move, ep;
};

struct fight_setup {
    std::string name;
    int rounds = 0;
    fight_order order = fight_order::sides;
    std::vector<fight_fighter> fighters;  // the heroes, then the foes, in listed order
    std::vector<int> turns;               // one round's turns: indexes into fighters
    // The attack of fighter a on fighter t in round r (from 0): attacks[a]
    // [r][t] indexes attack_tables; -1 when a waits or t is on a's side.
    std::vector<std::vector<std::vector<int>>> attacks;
    std::vector<fight_attack> attack_tables;

    int heroes() const;
    const fight_attack* attack(int attacker, int round, int target) const;
};

fight_setup set_up_fight(const roster& r, const fight& f);

// "the fight 'NAME'": how every message of a fight names it.
std::string fight_named(const fight_setup& s);

// The standing foe a fighter attacks by its target rule, or -1 when none
// stands. hp[f] reads fighter f's HP, in setup order.
template <class HP>
int choose_target(const fight_setup& s, int attacker, const HP& hp) {
    const bool hero = entry(s.fighters, attacker).hero;
    const bool weakest = entry(s.fighters, attacker).target == target_rule::weakest;
    int chosen = -1;
    for (int t = 0; t < static_cast<int>(s.fighters.size()); ++t) {
        if (entry(s.fighters, t).hero == hero || hp[t] <= 0) continue;
        if (chosen < 0) {
            chosen = t;
            if (!weakest) break;
        } else if (hp[t] < hp[chosen]) {
            chosen = t;
        }
    }
    return chosen;
}

// A chance or a mean: exact, or a sample's estimate with its 95% interval.
struct estimate {
    cpp_rational value;
    double low = 0, high = 0;  // sampled only
    // Sampled: false when the sample cannot bound a mean (too few fights,
    // or every fight gave the same value), and low and high say nothing.
    bool bounded = true;
};

enum class fight_winner { heroes, foes, undecided };

// One way a fight can end, by who is left standing: the winners, those of
// both sides when undecided, and the loser's side all down.
struct fight_end_state {
    std::vector<bool> standing;  // in setup order
    fight_winner outcome = fight_winner::undecided;
    estimate chance;
};

struct fighter_odds {
    estimate falls, hp_left_mean, damage_dealt_mean;
    std::vector<std::pair<std::int64_t, estimate>> hp_left;  // chance above 0, ascending HP
};

struct fight_odds {
    std::uint64_t sampled = 0;  // the fights sampled; 0: exact
    estimate heroes_win, foes_win, undecided, mean_rounds;
    // For each round, from the first: the chance that the heroes, and that
    // the foes, win in it.
    std::vector<estimate> heroes_win_in, foes_win_in;
    std::vector<fighter_odds> fighters;  // in setup order
    // Every end state the fight reaches, the likeliest first (of two as
    // likely, the one in which the first fighter where they differ stands);
    // the chances sum to 1.
    std::vector<fight_end_state> survivors;
    std::size_t most_states = 0;   // exact: the most at one step,
    std::uint64_t most_bytes = 0;  // and the most bytes of states held
};

// Every roll of every attack: exact chances. Stops with a fight_error past
// the limits. A large fight's steps are shared over threads threads (a
// pool of its own, started at its first step large enough to share): the
// same chances, to the bit, on any number of them.
fight_odds work_out_fight(const fight_setup& s, const exact_limits& limits = {},
                          unsigned threads = 1);

// The end states of a fight from the chance of each set of fighters left
// standing (bit f: fighter f in setup order), sorted as fight_odds holds
// them.
std::vector<fight_end_state> end_states(
    const fight_setup& s, std::vector<std::pair<std::uint32_t, estimate>> by_standing);

// What the exact chances hold at their largest step (work_out_fight's
// most_states and most_bytes), found by the walk that counts the states
// alone, weighing none; past the limits it stops as work_out_fight does.
struct fight_size {
    std::size_t most_states = 0;
    std::uint64_t most_bytes = 0;
};
fight_size measure_fight(const fight_setup& s, const exact_limits& limits = {},
                         unsigned threads = 1);

// fights fights played with the game's generator, fight i starting from the
// generator state sample_start(i, fights), shared over threads.
fight_odds sample_fight(const fight_setup& s, std::uint64_t fights, unsigned threads);

// Fight i's start state: i * 2^31 / fights (rounded down), so that no two
// fights of a sample draw the same sequence.
std::uint32_t sample_start(std::uint64_t i, std::uint64_t fights);

// The fight as a new game plays it, after earlier_draws draws.
struct replayed_turn {
    int round = 0;  // from 1
    int attacker = 0;
    int move = -1;  // -1: the attacker waits, and the rest is not set
    int target = -1;
    int draw = 0, roll = 0, damage = 0;
    bool critical = false;
    std::int64_t target_hp = 0;  // after the attack
};
struct fight_replay {
    std::vector<replayed_turn> turns;
    fight_winner winner = fight_winner::undecided;
    int round = 0;  // the round it ended in: the last one when undecided
};
fight_replay replay_fight(const fight_setup& s, std::uint32_t earlier_draws);

// A fight and everything worked out for it: what the showing layer is
// handed.
struct fight_view {
    fight_setup setup;
    fight_odds odds;
    std::optional<fight_replay> replay;  // with --replay
    std::uint32_t earlier_draws = 0;
    // Sampled for want of exact odds: why exact odds were refused; none
    // when the odds are as asked.
    std::optional<exact_refusal> exact_refused;
    // The matchups the fight can give (compute/matchups.h fight_matchups),
    // for the report to group them by fight.
    std::vector<matchup> matchups;
};

}  // namespace tarnvale_balance
