// Where a log's rolls lie in the game's random generator. Every new game's
// thread draws the same sequence from the generator's start state, and every
// attack takes the next draw, so the rolls of a log are a stretch of that
// sequence, with gaps where draws did not reach the log. The search looks at
// all 2^32 states for those whose draws give the log's first rolls, follows
// them through the log, and counts each state's place from the start state.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnvale_balance {

// A roll read from an account: k of u = k / 999, the draw's remainder by 1000.
struct logged_roll {
    std::uint64_t account = 0, line = 0;
    int roll = 0;
};

struct generator_gap {
    std::uint64_t after_account = 0, after_line = 0;
    std::uint64_t draws_skipped = 0;
};

struct location {
    // Attack n takes the n-th draw from the start state: a new game's first
    // attack is attack 1.
    std::uint64_t first_attack = 0, last_attack = 0;
    std::uint64_t first_account = 0, last_account = 0;
    std::vector<generator_gap> gaps;
    std::vector<logged_roll> unplaced;  // rolls found nowhere near the sequence followed
    // The places in the sequence that explain the log as well as the one
    // shown: 1 when the log singles its place out, more when it has too few
    // rolls to. (Every stretch of draws comes twice in the generator's
    // period, 2^31 draws apart; the earlier place is the one shown and
    // counted.)
    std::uint64_t states_that_fit = 1;
};

// Draws skipped between two accounts that the following finds by stepping
// on; a longer gap is found when the accounts after it are searched for
// afresh.
inline constexpr int longest_gap = 100;
// Rolls a search must find in the sequence, with gaps, before a state is
// taken: enough that no other state fits by chance (about 1 in 500 that one
// does).
inline constexpr int rolls_to_single_out = 10;

// Empty when no state gives the rolls (or there are none).
std::optional<location> locate_rolls(const std::vector<logged_roll>& rolls, unsigned threads);

// The generator as jumps: the state a number of draws after another, and
// the draws from one state to another (every state lies on the one cycle).
std::uint32_t state_after(std::uint32_t state, std::uint64_t draws);
std::uint32_t draws_between(std::uint32_t from, std::uint32_t to);

// The attack a state is drawn for, counted from the start state.
std::uint64_t attack_of_state(std::uint32_t state);

}  // namespace tarnvale_balance
