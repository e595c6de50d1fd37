// Where a log's rolls lie in the game's random generator. Every new game's
// thread draws the same sequence from the generator's start state, and every
// attack takes the next draw, so the rolls of a log are stretches of that
// sequence: one game's attacks in order, with gaps where draws did not reach
// the log, and a new game's from its start again. A new game's start is tried
// first; a stretch that is not one is searched for among all 2^32 states.
// Each account is placed at its attack, or said to be out of place, and
// every place says how strong its evidence is.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnvale_balance {

// A roll read from an account: k of u = k / 999, the draw's remainder by 1000,
// and a digest of the account's lines (two accounts of the same lines are one
// attack written twice).
struct logged_roll {
    std::uint64_t account = 0, line = 0;
    int roll = 0;
    std::uint32_t digest = 0;
};

struct generator_gap {
    std::uint64_t after_account = 0, after_line = 0;
    std::uint64_t draws_skipped = 0;
    // The attack after which draws are missing, and the account of the next
    // attack the log has (later in the log, or earlier when a stretch of
    // the game comes out of order).
    std::uint64_t after_attack = 0, next_account = 0;
};

// An account that is not in its place in the sequence.
struct misplaced_account {
    enum class kind {
        misfit,        // its roll is not the sequence's where the accounts around it are
        out_of_order,  // its roll is another attack's near it, not the one its place calls for
        repeat,        // the same lines as an account already placed: one attack written twice
    };
    kind what = kind::misfit;
    std::uint64_t account = 0, line = 0;
    int roll = 0;
    // misfit: the attack whose draw it took, when its neighbours leave one
    // (0 when they leave none or several), and the roll that draw gives.
    // out_of_order: the attack it is. repeat: the attack and account it
    // repeats.
    std::uint64_t attack = 0;
    int sequence_roll = -1;
    std::uint64_t repeats = 0;
};

// Accounts next to each other in the log whose attacks are the same stretch
// of the sequence in another order: "accounts 5 and 6 are attacks 6 and 5".
struct disorder {
    std::uint64_t first_account = 0, first_line = 0, last_account = 0;
    std::vector<std::uint64_t> attacks;  // of each account placed, in the log's order
};

// How strongly the rolls single out their place: the states that fit as
// well, and the chance that rolls drawn at random would fit as well (for a
// new game's start, from that one state; for a place searched for, from any
// of the generator's 2^31 stretches of draws).
struct evidence {
    std::uint64_t states_that_fit = 1;
    double chance_by_luck = 1;
    bool singled_out() const { return states_that_fit == 1 && chance_by_luck <= 0.01; }
};

// One game of the log: its accounts from the first to the last (another
// game's begin after them), and its attacks.
struct located_game {
    std::uint64_t first_account = 0, first_line = 0, last_account = 0;
    // Attack n takes the n-th draw from the start state: a new game's first
    // attack is attack 1.
    std::uint64_t first_attack = 0, last_attack = 0;
    bool from_start = false;  // found as a new game's start
    std::vector<generator_gap> gaps;
    evidence strength;
};

struct location {
    // The log's first game, as the fields above give it.
    std::uint64_t first_attack = 0, last_attack = 0;
    std::uint64_t first_account = 0, last_account = 0;
    std::vector<generator_gap> gaps;
    // Every game the log holds, the first one too; a second is a new game
    // started, the generator back at its start state.
    std::vector<located_game> games;
    std::vector<logged_roll> unplaced;  // rolls found nowhere near the sequence followed
    std::vector<misplaced_account> out_of_place;
    std::vector<disorder> disorders;
    // The first game's evidence. When it does not single its place out, no
    // place is named: the fields above are 0 and empty, and candidates holds
    // the first attacks of the places that fit as well (a few of them).
    evidence strength;
    std::vector<std::uint64_t> candidates;
    std::uint64_t rolls = 0;  // the rolls looked for
    bool singled_out() const { return strength.singled_out(); }
    // Whether the location is a finding: a place not singled out, a gap, an
    // account out of place, or more than one game.
    bool found_anything() const;
};

// Draws skipped between two accounts that the following finds by stepping
// on; a longer gap is found when the accounts after it are searched for
// afresh.
inline constexpr int longest_gap = 100;
// Rolls a search must find in the sequence, with gaps, before a state is
// taken.
inline constexpr int rolls_to_single_out = 10;
// How far from its place an account's attack may lie and still be taken as
// out of order rather than out of place.
inline constexpr int disorder_reach = 16;

// Empty when no state gives the rolls (or there are none).
std::optional<location> locate_rolls(const std::vector<logged_roll>& rolls, unsigned threads);

// The generator as jumps: the state a number of draws after another, and
// the draws from one state to another (every state lies on the one cycle).
std::uint32_t state_after(std::uint32_t state, std::uint64_t draws);
std::uint32_t draws_between(std::uint32_t from, std::uint32_t to);

// The attack a state is drawn for, counted from the start state.
std::uint64_t attack_of_state(std::uint32_t state);

}  // namespace tarnvale_balance
