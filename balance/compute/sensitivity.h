// What moves a fight (--sensitivity): every number of the roster that one
// fight uses, one step below and one step above the roster's own, the
// fight worked out exactly at each with every other number as it is, and
// the numbers ranked by how far they move the heroes' chance to win.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compute/fight/fight.h"
#include "compute/goal.h"
#include "compute/headline.h"
#include "compute/roster_path.h"

namespace tarnvale_balance {

// One number the fight uses: its path as --set takes it, and the roster's
// own value there.
struct sensitivity_number {
    roster_path path;
    cpp_rational value;
};

// The fight with one number at another value.
struct stepped_fight {
    cpp_rational value;
    fight_headline odds;
};

// Why a step has no fight: the game sees its value as the roster's own,
// the fight's exact odds were refused there, or the roster refused the
// value (its reader's message, in error).
struct step_note {
    bool above = false;  // the step above the roster's own, else the one below
    bool same_to_the_game = false;
    std::optional<exact_refusal> refused;
    std::string error;
};

struct sensitivity_row {
    sensitivity_number number;
    // The fight one step below and one above; none where the roster takes
    // no such value, or the step changes nothing the game sees, and the
    // notes (below's first) say which.
    std::optional<stepped_fight> below, above;
    std::vector<step_note> notes;
    // --toward: the value nearest the roster's own whose fight comes
    // closest to the target, and how close (its shortfall, 0 where the
    // comparison holds); reached when the values weighed cross the target,
    // or meet it; range_from to range_to, the values the roster takes
    // around its own; searched_from to searched_to, the lowest and highest
    // worked out, tried of them in all; proven, whether every value of the
    // range that could come closer was weighed (else the value is the
    // closest found).
    std::optional<stepped_fight> toward;
    cpp_rational toward_shortfall;
    bool reached = false, proven = false;
    cpp_rational range_from, range_to, searched_from, searched_to;
    std::size_t tried = 0;
    // How far the heroes' chance to win moves: from the lowest of the
    // fight's own and its steps' to the highest.
    cpp_rational swing;
};

struct fight_sensitivity {
    int fight = 0;  // index into roster::fights
    // Sampled: the fights of each value (0: exact), every value's sample
    // from the same start states, so that the differences between values
    // are not those of different samples; and, when sampled for want of
    // exact odds, why exact odds were refused.
    std::uint64_t sampled = 0;
    std::optional<exact_refusal> exact_refused;
    fight_headline own;
    // The largest swing first (with --toward: the closest to the target
    // first, then the nearest the roster's own); ties in the numbers' order.
    std::vector<sensitivity_row> rows;
};

struct sensitivity_plan {
    int fight = 0;
    std::vector<sensitivity_number> numbers;
    cpp_rational step = 1;
    // The roster with number i at a value, from the command's reader: what
    // it throws (a roster that refuses the value) is the step's note.
    std::function<roster(std::size_t, const cpp_rational&)> roster_at;
    // Whether the game sees number i at both values as the same (a
    // fraction it drops).
    std::function<bool(std::size_t, const cpp_rational&, const cpp_rational&)> same_to_the_game;
    unsigned threads = 1;
    std::uint64_t fight_bytes = state_byte_limit;  // an exact fight's budget (--memory)
    // exact: exact odds or an error. Else a fight whose exact odds would
    // pass the limits is sampled, at every value, with fallback_sample
    // fights.
    bool exact = false;
    // --toward: one comparison of the fight's numbers, such as heroes_win ~
    // 50%; each number searched over its range (the values the roster takes
    // around its own, at most toward_reach steps each way): every value of
    // a range of at most toward_every_value, else steps of 1, 2, 4, ... each
    // way until the fight crosses the target (the last gap then halved to
    // the two values either side of it), the range ends or the fight moves
    // away from the target toward_patience steps in a row, then the range's
    // ends and the closest value's neighbours, walking on toward_walk steps
    // at most while one comes closer.
    const goal_clause* toward = nullptr;
    int toward_patience = 2, toward_walk = 4;
    std::int64_t toward_every_value = 64, toward_reach = std::int64_t{1} << 22;
};

// The fight at every step, the fights worked out side by side on every
// core, their states' bytes within two thirds of one exact fight's budget
// together (side_by_side_within); a step or a search toward the target
// that finds too little room beside the others is worked out again alone,
// within the whole budget, once they are done. The fight at the roster's
// own values past the exact limits is thrown.
fight_sensitivity work_out_sensitivity(const roster& r, const sensitivity_plan& plan);

}  // namespace tarnvale_balance
