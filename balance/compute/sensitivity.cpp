#include "compute/sensitivity.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "compute/worker_pool.h"

namespace tarnvale_balance {

namespace {

fight_odds odds_at(const roster& r, int fight, const exact_limits& limits) {
    return work_out_fight(set_up_fight(r, r.fights[fight]), limits);
}

fight_headline fight_at(const roster& r, int fight, const exact_limits& limits) {
    return headline_of(odds_at(r, fight, limits));
}

// The search toward the target for number i, from its own value, whose
// odds are own.
void search_toward(const sensitivity_plan& plan, std::size_t i, const fight_odds& own,
                   sensitivity_row& row) {
    const goal_clause& c = *plan.toward;
    const cpp_rational start = plan.numbers[i].value;
    cpp_rational best = fight_shortfall(c, own);
    row.toward = stepped_fight{start, headline_of(own)};
    bool below = fight_quantity(c, own) <= c.target, above = fight_quantity(c, own) >= c.target;
    cpp_rational best_distance = 0;
    row.searched_from = row.searched_to = start;
    const exact_limits alone;
    for (int way = 0; way < 2 && best > 0; ++way) {
        cpp_rational closest = fight_shortfall(c, own);
        int idle = 0;
        for (int k = 1; k <= plan.toward_reach && idle < plan.toward_patience; ++k) {
            const cpp_rational value = way == 0 ? cpp_rational(start - k * plan.step)
                                                : cpp_rational(start + k * plan.step);
            fight_odds o;
            try {
                o = odds_at(plan.roster_at(i, value), plan.fight, alone);
            } catch (const std::exception&) {
                row.range_ends[way] = true;
                break;
            }
            (way == 0 ? row.searched_from : row.searched_to) = value;
            const cpp_rational q = fight_quantity(c, o), shortfall = fight_shortfall(c, o);
            below = below || q <= c.target;
            above = above || q >= c.target;
            const cpp_rational distance = k * plan.step;
            if (shortfall < best || (shortfall == best && distance < best_distance)) {
                best = shortfall;
                best_distance = distance;
                row.toward = stepped_fight{value, headline_of(o)};
            }
            if (shortfall < closest) {
                closest = shortfall;
                idle = 0;
            } else {
                ++idle;
            }
            if (shortfall == 0) break;
        }
    }
    row.toward_shortfall = best;
    row.reached = best == 0 || (below && above);
}

}  // namespace

fight_sensitivity work_out_sensitivity(const roster& r, const sensitivity_plan& plan) {
    fight_sensitivity out;
    out.fight = plan.fight;
    const fight_odds own_odds = odds_at(r, plan.fight, {});
    out.own = headline_of(own_odds);
    const std::size_t n = plan.numbers.size();
    // Two steps a number: 2i below, 2i + 1 above.
    std::vector<std::optional<stepped_fight>> steps(2 * n);
    std::vector<std::string> notes(2 * n);
    std::atomic<std::uint64_t> held{0};
    exact_limits limits;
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
            steps[k] = stepped_fight{value, fight_at(plan.roster_at(i, value), plan.fight, limits)};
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
            search_toward(plan, i, own_odds, out.rows[i]);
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
