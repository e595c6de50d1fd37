// Sweeps (--vary PATH=FROM..TO[:STEP]): the run's matchups and fights worked
// out once for each value of one number of the roster, or of two (a grid),
// the values side by side on every core; and the values that meet a goal
// (compute/goal.h). The command line's words for them are read by
// read/sweep_range.h.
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
#include "compute/matchups.h"
#include "compute/roster_path.h"

namespace tarnvale_balance {

// At most this many values a sweep (a grid's pairs counted), and this many
// rows: values times the run's matchups and fights.
inline constexpr std::size_t sweep_value_limit = 10000;
inline constexpr std::size_t sweep_row_limit = 1000000;

// One number swept: FROM, FROM + STEP, ... up to TO (STEP 1 when left out).
struct sweep_axis {
    roster_path path;
    std::string origin;  // "--vary PATH=FROM..TO:STEP"
    cpp_rational from, to, step;
    std::vector<cpp_rational> values;
    cpp_rational own;  // the roster's own value
};

struct sweep_plan {
    // The roster at value i, and value i as the command line names it
    // ("--vary PATH=FROM..TO at 5"): given by the command, which reads the
    // roster's text with the value's changes. What roster_at throws names
    // the value already.
    std::function<roster(std::size_t)> roster_at;
    std::function<std::string(std::size_t)> value_label;
    std::vector<sweep_axis> axes;   // one, or two for a grid
    std::vector<matchup> matchups;  // the run's, the same for every value
    std::vector<int> fights;        // indexes into roster::fights
    int hits = 5;                   // the knock-out chance shown
    std::uint64_t sample = 0;       // fights sampled (0: exact)
    // The memory budget of one exact fight (--memory), the bytes of states
    // it may hold: two thirds of them shared by the fights worked out side
    // by side, all of them for one worked out again alone.
    std::uint64_t fight_bytes = state_byte_limit;
    unsigned threads = 1;
    const goal* want = nullptr;
    // exact: exact odds or an error. Else a value whose fight would pass the
    // exact limits (alone, within the whole budget) has it sampled with
    // fallback_sample fights, from the same start states at every value.
    bool exact = false;

    // The values, a grid's row by row (the first axis's value held while
    // the second runs through its own).
    std::size_t size() const;
    std::vector<cpp_rational> values(std::size_t i) const;
};

// Checks the plan's size (values, rows) and the goal against the run: a
// goal of matchups needs matchups, one of fights needs fights.
void check_plan(const sweep_plan& plan);

struct sweep_row {
    std::vector<cpp_rational> values;  // one for each axis
    std::vector<matchup_headline> matchups;
    std::vector<fight_headline> fights;
    // Each fight sampled for want of exact odds: why exact odds were
    // refused; none where the odds are as asked.
    std::vector<std::optional<exact_refusal>> exact_refused;
    goal_verdict verdict;  // with a goal
};

// A part of one value's work: a run of its matchups (indexes first to end
// of the plan's), or its fights. A value's parts are worked out side by
// side with the other values' parts, on every core, each from the roster
// at its value (read once for the value).
inline constexpr std::size_t sweep_piece_matchups = 64;
struct sweep_piece {
    std::size_t value = 0;
    bool fights = false;
    std::size_t first = 0, end = 0;
    bool opens = false, closes = false;  // the value's first part, and its last
};

// A part worked out, in the form a plain run of its value gives
// (knock-out chances for the run's hits).
struct sweep_point {
    const sweep_piece& piece;
    const roster& r;                            // at the value
    const std::vector<matchup_view>& matchups;  // the piece's, from its first
    const std::vector<fight_view>& fights;      // the value's, in its fights' part
};

// Every value's row. With render, each part is turned into text (side by
// side, as the parts are worked out) and the texts are handed to emit in
// the parts' order, a batch of parts at a time (fewer once their texts
// pass batch_bytes). Exact fights worked out side by side share the bytes
// one fight may hold (plan.fight_bytes); one that is refused beside them is
// worked out again alone, with all of them, and one past the limits alone
// is sampled (or, with plan.exact, an error).
using sweep_render = std::function<std::string(const sweep_point&)>;
using sweep_emit = std::function<void(const sweep_piece&, const std::string&)>;
std::vector<sweep_row> run_sweep(const sweep_plan& plan, const sweep_render& render = {},
                                 const sweep_emit& emit = {});

// The values that meet the goal, nearest the roster's own first (by the sum
// of each axis's distance from its own value; of two as near, the lower
// first); and when none does, the one whose shortfall is least (of two as
// short, the nearer).
struct goal_outcome {
    std::vector<std::size_t> met;  // indexes into the rows
    std::size_t closest = 0;       // when none is met
};
goal_outcome weigh_goal(const sweep_plan& plan, const std::vector<sweep_row>& rows);

}  // namespace tarnvale_balance
