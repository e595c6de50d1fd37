#include "compute/sensitivity.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>

#include "compute/table_index.h"
#include "compute/worker_pool.h"

namespace tarnvale_balance {

namespace {

// The fight at one value: exact, or sampled (sample fights from the same
// start states at every value, on the calling thread).
fight_odds odds_at(const roster& r, int fight, const exact_limits& limits,
                   std::uint64_t sample = 0) {
    const fight_setup s = set_up_fight(r, entry(r.fights, fight));
    if (sample > 0) return sample_fight(s, sample, 1);
    return work_out_fight(s, limits);
}

fight_headline fight_at(const roster& r, int fight, const exact_limits& limits,
                        std::uint64_t sample) {
    return headline_of(odds_at(r, fight, limits, sample));
}

// The search toward the target for number i, from its own value, whose
// odds are own: each way, steps of 1, 2, 4, ... until the fight crosses
// the target (then halving the last gap to the two values either side of
// it), the roster refuses a value (then halving the gap to the last value
// it takes), the fight moves away from the target twice in a row, or the
// reach. Every value worked out is weighed: the closest to the target, of
// two as close the nearer the roster's own, is the one found.
void search_toward(const sensitivity_plan& plan, std::size_t i, const fight_odds& own,
                   std::uint64_t sample, sensitivity_row& row) {
    const goal_clause& c = *plan.toward;
    const cpp_rational start = plan.numbers[i].value;
    const exact_limits alone = within_budget(plan.fight_bytes);
    cpp_rational best = fight_shortfall(c, own);
    std::int64_t best_k = 0;
    row.toward = stepped_fight{start, headline_of(own)};
    row.searched_from = row.searched_to = start;
    const auto side_of = [&](const fight_odds& o) {
        const cpp_rational q = fight_quantity(c, o);
        return q < c.target ? -1 : q > c.target ? 1 : 0;
    };
    const int own_side = side_of(own);
    bool crossed = own_side == 0;
    // The fight at start + k steps, worked out once: none where the roster
    // refuses the value.
    std::map<std::int64_t, std::optional<fight_odds>> seen;
    seen[0] = own;
    const auto at = [&](std::int64_t k) -> const std::optional<fight_odds>& {
        const auto known = seen.find(k);
        if (known != seen.end()) return known->second;
        const cpp_rational value = start + cpp_rational(k) * plan.step;
        std::optional<fight_odds> o;
        try {
            o = odds_at(plan.roster_at(i, value), plan.fight, alone, sample);
        } catch (const std::exception&) {
            return seen[k] = std::nullopt;
        }
        row.searched_from = std::min(row.searched_from, value);
        row.searched_to = std::max(row.searched_to, value);
        const cpp_rational shortfall = fight_shortfall(c, *o);
        const std::int64_t away = k < 0 ? -k : k, best_away = best_k < 0 ? -best_k : best_k;
        if (shortfall < best || (shortfall == best && away < best_away)) {
            best = shortfall;
            best_k = k;
            row.toward = stepped_fight{value, headline_of(*o)};
        }
        return seen[k] = std::move(o);
    };
    for (int way : {-1, 1}) {
        if (best == 0) break;
        std::int64_t last = 0;  // the last step taken that the roster takes
        cpp_rational last_shortfall = fight_shortfall(c, own);
        int away = 0;
        for (std::int64_t j = 1; j <= plan.toward_reach; j *= 2) {
            const std::optional<fight_odds>& o = at(way * j);
            if (!o) {
                // The range's end: the last value the roster takes.
                std::int64_t lo = last, hi = j;
                while (hi - lo > 1) {
                    const std::int64_t mid = lo + (hi - lo) / 2;
                    (at(way * mid) ? lo : hi) = mid;
                }
                row.range_ends[way < 0 ? 0 : 1] = true;
                break;
            }
            if (side_of(*o) != own_side) {
                // Crossed: the two values either side of the target.
                crossed = true;
                std::int64_t lo = last, hi = j;
                while (hi - lo > 1) {
                    const std::int64_t mid = lo + (hi - lo) / 2;
                    const std::optional<fight_odds>& m = at(way * mid);
                    if (!m) {
                        hi = mid;
                        continue;
                    }
                    (side_of(*m) == own_side ? lo : hi) = mid;
                }
                break;
            }
            const cpp_rational shortfall = fight_shortfall(c, *o);
            away = shortfall > last_shortfall ? away + 1 : 0;
            if (away == plan.toward_patience) break;
            last = j;
            last_shortfall = shortfall;
        }
    }
    row.toward_shortfall = best;
    row.reached = best == 0 || crossed;
}

}  // namespace

fight_sensitivity work_out_sensitivity(const roster& r, const sensitivity_plan& plan) {
    fight_sensitivity out;
    out.fight = plan.fight;
    fight_odds own_odds;
    try {
        own_odds = odds_at(r, plan.fight, within_budget(plan.fight_bytes));
    } catch (const fight_too_large& e) {
        if (plan.exact) throw;
        out.exact_refused = e.what();
        out.sampled = fallback_sample;
        own_odds = odds_at(r, plan.fight, within_budget(plan.fight_bytes), fallback_sample);
    }
    out.own = headline_of(own_odds);
    const std::uint64_t sample = out.sampled;
    const std::size_t n = plan.numbers.size();
    // Two steps a number: 2i below, 2i + 1 above.
    std::vector<std::optional<stepped_fight>> steps(2 * n);
    std::vector<std::string> notes(2 * n);
    std::atomic<std::uint64_t> held{0};
    exact_limits limits = within_budget(plan.fight_bytes);
    limits.side_by_side = &held;
    // A step that found too little room beside the others is worked out
    // again once they are done, alone; one past the exact limits has that
    // for its note.
    std::vector<char> again(2 * n, 0);
    const auto step = [&](std::size_t k, bool alone) {
        const std::size_t i = k / 2;
        const cpp_rational own = plan.numbers[i].value;
        const cpp_rational value =
            k % 2 == 0 ? cpp_rational(own - plan.step) : cpp_rational(own + plan.step);
        if (plan.same_to_the_game && plan.same_to_the_game(i, own, value)) {
            notes[k] = "the game sees " +
                       std::string(k % 2 == 0 ? "the value below" : "the value above") +
                       " as the roster's own";
            return;
        }
        try {
            steps[k] = stepped_fight{
                value, fight_at(plan.roster_at(i, value), plan.fight, limits, sample)};
        } catch (const fight_too_large& e) {
            if (alone || !e.for_want_of_room)
                notes[k] = e.what();
            else
                again[k] = 1;
        } catch (const std::exception& e) {
            notes[k] = e.what();
        }
    };
    worker_pool(plan.threads, "the fights of a sensitivity").run(2 * n, [&](std::size_t k) {
        step(k, false);
    });
    for (std::size_t k = 0; k < 2 * n; ++k)
        if (again[k]) step(k, true);
    for (std::size_t i = 0; i < n; ++i) {
        sensitivity_row row;
        row.number = plan.numbers[i];
        row.below = steps[2 * i];
        row.above = steps[2 * i + 1];
        for (const std::string& note : {notes[2 * i], notes[2 * i + 1]})
            if (!note.empty()) row.note += (row.note.empty() ? "" : "; ") + note;
        cpp_rational low = out.own.heroes_win.value, high = low;
        for (const auto& s : {row.below, row.above})
            if (s) {
                low = std::min(low, s->odds.heroes_win.value);
                high = std::max(high, s->odds.heroes_win.value);
            }
        row.swing = high - low;
        out.rows.push_back(std::move(row));
    }
    if (plan.toward != nullptr) {
        // Each search holds one fight at a time: one exact fight a core.
        worker_pool(plan.threads, "the searches toward a target").run(n, [&](std::size_t i) {
            search_toward(plan, i, own_odds, sample, out.rows[i]);
        });
        const auto away = [](const sensitivity_row& row) {
            const cpp_rational d = row.toward->value - row.number.value;
            return d < 0 ? cpp_rational(-d) : d;
        };
        std::stable_sort(out.rows.begin(), out.rows.end(),
                         [&](const sensitivity_row& a, const sensitivity_row& b) {
                             if (a.toward_shortfall != b.toward_shortfall)
                                 return a.toward_shortfall < b.toward_shortfall;
                             return away(a) < away(b);
                         });
        return out;
    }
    std::stable_sort(
        out.rows.begin(), out.rows.end(),
        [](const sensitivity_row& a, const sensitivity_row& b) { return a.swing > b.swing; });
    return out;
}

}  // namespace tarnvale_balance
