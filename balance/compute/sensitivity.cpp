#include "compute/sensitivity.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "compute/worker_pool.h"

namespace tarnvale_balance {

namespace {

fight_headline fight_at(const roster& r, int fight, const exact_limits& limits) {
    return headline_of(work_out_fight(set_up_fight(r, r.fights[fight]), limits));
}

}  // namespace

fight_sensitivity work_out_sensitivity(const roster& r, const sensitivity_plan& plan) {
    fight_sensitivity out;
    out.fight = plan.fight;
    out.own = fight_at(r, plan.fight, {});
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
        sensitivity_row row{plan.numbers[i], steps[2 * i], steps[2 * i + 1], "", 0};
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
    std::stable_sort(
        out.rows.begin(), out.rows.end(),
        [](const sensitivity_row& a, const sensitivity_row& b) { return a.swing > b.swing; });
    return out;
}

}  // namespace tarnvale_balance
