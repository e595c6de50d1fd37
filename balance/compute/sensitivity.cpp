#include "compute/sensitivity.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <map>
#include <set>
#include <utility>

#include "compute/table_index.h"
#include "compute/worker_pool.h"

namespace tarnvale_balance {

namespace {

// An exact fight that held this many bytes of states, or was refused,
// gives what it freed back to the system at once: the C library keeps a
// thread's freed memory for that thread, and the next large fight would
// take as much again on another.
constexpr std::uint64_t large_fight_bytes = std::uint64_t{32} << 20;

// The fight at one value: exact (its steps shared over threads), or
// sampled (sample fights from the same start states at every value, on the
// calling thread).
fight_odds odds_at(const roster& r, int fight, const exact_limits& limits, std::uint64_t sample = 0,
                   unsigned threads = 1) {
    const fight_setup s = set_up_fight(r, entry(r.fights, fight));
    if (sample > 0) return sample_fight(s, sample, 1);
    fight_odds o;
    try {
        o = work_out_fight(s, limits, threads);
    } catch (const fight_too_large&) {
        give_back_free_memory();
        throw;
    }
    if (o.most_bytes >= large_fight_bytes) give_back_free_memory();
    return o;
}

fight_headline fight_at(const roster& r, int fight, const exact_limits& limits,
                        std::uint64_t sample) {
    return headline_of(odds_at(r, fight, limits, sample));
}

// A search toward the target that found too little room beside the fights
// worked out with it: it is searched again alone once the others are done.
struct wants_room_alone {};

// The fights a search toward the target has worked out, kept for its search
// again alone: none where one cannot be worked out.
using worked_out_values = std::map<std::int64_t, std::optional<fight_odds>>;

// Number i at k steps from its own value.
cpp_rational value_of(const sensitivity_plan& plan, std::size_t i, std::int64_t k) {
    return plan.numbers[i].value + cpp_rational(k) * plan.step;
}

// Whether the roster takes number i at k steps, without a warning, with a
// fight that can be set up (none is worked out).
bool takes(const sensitivity_plan& plan, std::size_t i, std::int64_t k) {
    try {
        const roster r = plan.roster_at(i, value_of(plan, i, k));
        set_up_fight(r, r.fights[static_cast<std::size_t>(plan.fight)]);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Number i's range, in steps from its own value: the lowest and the highest
// the roster takes, found each way by steps of 1, 2, 4, ... while it takes
// them, then the gap halved down to the last it takes.
using number_range = std::array<std::int64_t, 2>;
number_range range_of(const sensitivity_plan& plan, std::size_t i) {
    number_range ends = {0, 0};
    for (int way : {-1, 1}) {
        std::int64_t last = 0, j = 1;
        while (j <= plan.toward_reach && takes(plan, i, way * j)) {
            last = j;
            j *= 2;
        }
        if (j <= plan.toward_reach)
            while (j - last > 1) {
                const std::int64_t mid = last + (j - last) / 2;
                (takes(plan, i, way * mid) ? last : j) = mid;
            }
        ends[way < 0 ? 0 : 1] = way * last;
    }
    return ends;
}

bool weighed_whole(const sensitivity_plan& plan, const number_range& ends) {
    return ends[1] - ends[0] < plan.toward_every_value;
}

// The fight with number i at k steps, within limits, its states' bytes held
// to most_bytes: none where it cannot be worked out (the roster refuses the
// value, or the fight passes the limits alone or most_bytes). Refused
// beside the fights worked out with it, it throws wants_room_alone.
std::optional<fight_odds> try_odds(const sensitivity_plan& plan, std::size_t i, std::int64_t k,
                                   const exact_limits& limits, std::uint64_t sample,
                                   std::uint64_t most_bytes = UINT64_MAX) {
    // Held to fewer bytes of its own, it shares the room the others share.
    exact_limits held_to = limits;
    held_to.bytes = std::min(limits.bytes, most_bytes);
    if (limits.side_by_side != nullptr && held_to.shared_bytes == 0)
        held_to.shared_bytes = limits.bytes;
    try {
        return odds_at(plan.roster_at(i, value_of(plan, i, k)), plan.fight, held_to, sample);
    } catch (const fight_too_large& e) {
        const bool past_its_own = held_to.bytes < limits.bytes && !e.beside_others();
        if (e.for_want_of_room() && limits.side_by_side != nullptr && !past_its_own)
            throw wants_room_alone{};
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The search toward the target for number i, from its own value, whose
// odds are own, over the number's range (range_of): a range of at most
// toward_every_value values is weighed whole (its fights, worked out side
// by side beforehand, found in known). A larger one is searched each way
// in steps of 1, 2, 4, ... until the fight crosses the target (then
// halving the last gap to the two values either side of it), the range
// ends, or the fight moves away from the target toward_patience steps in a
// row; then both ends of the range are weighed (each within eight times
// the bytes of the largest fight the search worked out), and from the
// closest value found its neighbours, as long as one comes closer, up to
// toward_walk steps. The closest value (of two as close the nearer the
// roster's own, of two as near the lower) is the one found, proven closest
// when every value that could beat it was weighed. Its fights are worked
// out within limits; where they share their room with other searches' and
// find too little, wants_room_alone is thrown, the values worked out so
// far kept in known.
void search_toward(const sensitivity_plan& plan, std::size_t i, const fight_odds& own,
                   std::uint64_t sample, const exact_limits& limits, const number_range& ends,
                   worked_out_values& known, sensitivity_row& row) {
    const goal_clause& c = *plan.toward;
    const cpp_rational start = plan.numbers[i].value;
    const auto value_at = [&](std::int64_t k) { return value_of(plan, i, k); };
    const std::int64_t low = ends[0], high = ends[1];
    row.range_from = value_at(low);
    row.range_to = value_at(high);

    // Of two values, the better: the closer to the target, then the nearer
    // the roster's own, then the lower.
    const auto away = [](std::int64_t k) { return k < 0 ? -k : k; };
    const auto before = [&](const cpp_rational& shortfall, std::int64_t k,
                            const cpp_rational& best_shortfall, std::int64_t best_k) {
        if (shortfall != best_shortfall) return shortfall < best_shortfall;
        if (away(k) != away(best_k)) return away(k) < away(best_k);
        return k < best_k;
    };
    cpp_rational best = fight_shortfall(c, own);
    std::int64_t best_k = 0;
    row.toward = stepped_fight{start, headline_of(own)};
    row.searched_from = row.searched_to = start;
    row.tried = 1;
    const auto side_of = [&](const fight_odds& o) {
        const cpp_rational q = fight_quantity(c, o);
        return q < c.target ? -1 : q > c.target ? 1 : 0;
    };
    const int own_side = side_of(own);
    bool crossed = own_side == 0;
    // The fight at start + k steps, worked out once and weighed once: none
    // where it cannot be worked out (past the exact limits alone).
    // A fight held to most_bytes that passes them is one not worked out,
    // unless the room it wanted was taken by the fights beside it.
    known.emplace(0, own);
    std::set<std::int64_t> weighed{0};
    std::uint64_t largest = own.most_bytes;
    const auto at = [&](std::int64_t k,
                        std::uint64_t most_bytes = UINT64_MAX) -> const std::optional<fight_odds>& {
        if (weighed.count(k) != 0) return known.at(k);
        const cpp_rational value = value_at(k);
        if (known.count(k) == 0) known[k] = try_odds(plan, i, k, limits, sample, most_bytes);
        weighed.insert(k);
        const std::optional<fight_odds>& o = known.at(k);
        if (!o) return o;
        largest = std::max(largest, o->most_bytes);
        ++row.tried;
        row.searched_from = std::min(row.searched_from, value);
        row.searched_to = std::max(row.searched_to, value);
        if (side_of(*o) != own_side) crossed = true;
        const cpp_rational shortfall = fight_shortfall(c, *o);
        if (before(shortfall, k, best, best_k)) {
            best = shortfall;
            best_k = k;
            row.toward = stepped_fight{value, headline_of(*o)};
        }
        return o;
    };

    if (weighed_whole(plan, ends)) {
        for (std::int64_t k = low; k <= high; ++k) at(k);
    } else {
        // A step away from the roster's own value is held to 64 times the
        // bytes of the roster's own fight (64M at least): a number doubled
        // toward two million would otherwise have its fights grow with it
        // until the whole memory budget is taken, and the search on a
        // 64-bit build, whose budget is many times a 32-bit one's, take
        // minutes and gigabytes where the 32-bit one is refused at once.
        const std::uint64_t step_room =
            std::max<std::uint64_t>(64 * own.most_bytes, std::uint64_t{64} << 20);
        for (int way : {-1, 1}) {
            const std::int64_t end = away(ends[way < 0 ? 0 : 1]);
            std::int64_t last = 0;  // the last step taken
            cpp_rational last_shortfall = fight_shortfall(c, own);
            int moving_away = 0;
            for (std::int64_t j = 1; last < end; j *= 2) {
                const std::int64_t step = std::min(j, end);
                const std::optional<fight_odds>& o = at(way * step, step_room);
                if (!o) break;
                if (side_of(*o) != own_side) {
                    // Crossed: the two values either side of the target.
                    std::int64_t lo = last, hi = step;
                    while (hi - lo > 1) {
                        const std::int64_t mid = lo + (hi - lo) / 2;
                        const std::optional<fight_odds>& m = at(way * mid, step_room);
                        if (!m) {
                            hi = mid;
                            continue;
                        }
                        (side_of(*m) == own_side ? lo : hi) = mid;
                    }
                    break;
                }
                const cpp_rational shortfall = fight_shortfall(c, *o);
                moving_away = shortfall > last_shortfall ? moving_away + 1 : 0;
                if (moving_away == plan.toward_patience) break;
                last = step;
                last_shortfall = shortfall;
            }
        }
        // A range's far end may lie past all proportion (a stat of two
        // million): its fight is held to eight times the bytes of the
        // largest the search worked out (16M at least).
        for (std::int64_t end : {low, high})
            at(end, std::max<std::uint64_t>(8 * largest, std::uint64_t{16} << 20));
        // The closest value's neighbours, while one comes closer.
        for (int moves = 0; moves < plan.toward_walk; ++moves) {
            const std::int64_t from = best_k;
            for (std::int64_t k : {from - 1, from + 1})
                if (k >= low && k <= high) at(k);
            if (best_k == from) break;
        }
    }
    row.toward_shortfall = best;
    row.reached = best == 0 || crossed;
    // Proven: every value of the range that could come before the one found
    // was weighed (with a shortfall, every value of the range); a value in
    // it that the roster refuses after all is none.
    const auto worked = [&](std::int64_t k) {
        return (weighed.count(k) != 0 && known.at(k).has_value()) || !takes(plan, i, k);
    };
    bool proven = true;
    if (best == 0) {
        const std::int64_t b = away(best_k);
        for (std::int64_t k = std::max(low, -b); proven && k <= std::min(high, b); ++k)
            if (before(0, k, 0, best_k)) proven = worked(k);
    } else {
        for (std::int64_t k = low; proven && k <= high; ++k) proven = worked(k);
    }
    row.proven = proven;
}

}  // namespace

fight_sensitivity work_out_sensitivity(const roster& r, const sensitivity_plan& plan) {
    fight_sensitivity out;
    out.fight = plan.fight;
    fight_odds own_odds;
    try {
        // Before the values' pool: the roster's own fight takes every core.
        own_odds = odds_at(r, plan.fight, within_budget(plan.fight_bytes), 0, plan.threads);
    } catch (const fight_too_large& e) {
        if (plan.exact) throw;
        out.exact_refused = e.refusal;
        out.sampled = fallback_sample;
        own_odds = odds_at(r, plan.fight, within_budget(plan.fight_bytes), fallback_sample);
    }
    out.own = headline_of(own_odds);
    const std::uint64_t sample = out.sampled;
    const std::size_t n = plan.numbers.size();
    // Two steps a number: 2i below, 2i + 1 above.
    std::vector<std::optional<stepped_fight>> steps(2 * n);
    std::vector<std::optional<step_note>> notes(2 * n);
    // The steps' fights share the budget; a step refused beside the others
    // is worked out again once they are done, alone; one past the exact
    // limits alone has that for its note.
    std::atomic<std::uint64_t> held{0};
    const exact_limits side_by_side = side_by_side_within(plan.fight_bytes, held);
    const exact_limits alone = within_budget(plan.fight_bytes);
    std::vector<char> again(2 * n, 0);
    const auto step = [&](std::size_t k, bool alone_now) {
        const std::size_t i = k / 2;
        const cpp_rational own = plan.numbers[i].value;
        const cpp_rational value =
            k % 2 == 0 ? cpp_rational(own - plan.step) : cpp_rational(own + plan.step);
        step_note note;
        note.above = k % 2 == 1;
        if (plan.same_to_the_game && plan.same_to_the_game(i, own, value)) {
            note.same_to_the_game = true;
            notes[k] = std::move(note);
            return;
        }
        try {
            steps[k] = stepped_fight{value, fight_at(plan.roster_at(i, value), plan.fight,
                                                     alone_now ? alone : side_by_side, sample)};
        } catch (const fight_too_large& e) {
            // Refused beside the others, it is worked out alone, whose
            // message names the whole budget.
            if (alone_now) {
                note.refused = e.refusal;
                notes[k] = std::move(note);
            } else {
                again[k] = 1;
            }
        } catch (const std::exception& e) {
            note.error = e.what();
            notes[k] = std::move(note);
        }
    };
    worker_pool(plan.threads, "the fights of a sensitivity").run(2 * n, [&](std::size_t k) {
        step(k, false);
    });
    for (std::size_t k = 0; k < 2 * n; ++k)
        if (again[k]) {
            give_back_free_memory();
            step(k, true);
        }
    for (std::size_t i = 0; i < n; ++i) {
        sensitivity_row row;
        row.number = plan.numbers[i];
        row.below = steps[2 * i];
        row.above = steps[2 * i + 1];
        for (std::size_t k : {2 * i, 2 * i + 1})
            if (notes[k]) row.notes.push_back(std::move(*notes[k]));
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
        // Each number's range first (no fight worked out), then every
        // fight: each search of a large range holds one fight at a time,
        // and each value of a range weighed whole is a fight of its own, the
        // longest first (the searches), all side by side sharing the budget
        // as the steps do. A search or value that found too little room is
        // worked out again alone, a search from the values it has worked
        // out; then the ranges weighed whole are weighed.
        std::vector<number_range> ranges(n);
        worker_pool pool(plan.threads, "the searches toward a target");
        pool.run(n, [&](std::size_t i) { ranges[i] = range_of(plan, i); });
        struct toward_job {
            std::size_t number;
            std::int64_t k;  // a value of a range weighed whole; else the search
            bool search;
        };
        std::vector<toward_job> jobs;
        for (std::size_t i = 0; i < n; ++i)
            if (!weighed_whole(plan, ranges[i])) jobs.push_back({i, 0, true});
        for (std::size_t i = 0; i < n; ++i)
            if (weighed_whole(plan, ranges[i]))
                for (std::int64_t k = ranges[i][0]; k <= ranges[i][1]; ++k)
                    if (k != 0) jobs.push_back({i, k, false});
        std::vector<worked_out_values> known(n);
        std::vector<std::optional<fight_odds>> values(jobs.size());
        std::vector<char> again(jobs.size(), 0);
        const auto work = [&](std::size_t j, const exact_limits& limits) {
            const toward_job& job = jobs[j];
            if (!job.search) {
                values[j] = try_odds(plan, job.number, job.k, limits, sample);
                return;
            }
            sensitivity_row& row = out.rows[job.number];
            row.toward.reset();
            search_toward(plan, job.number, own_odds, sample, limits, ranges[job.number],
                          known[job.number], row);
        };
        pool.run(jobs.size(), [&](std::size_t j) {
            try {
                work(j, side_by_side);
            } catch (const wants_room_alone&) {
                again[j] = 1;
            }
        });
        for (std::size_t j = 0; j < jobs.size(); ++j)
            if (again[j]) {
                give_back_free_memory();
                work(j, alone);
            }
        for (std::size_t j = 0; j < jobs.size(); ++j)
            if (!jobs[j].search) known[jobs[j].number][jobs[j].k] = std::move(values[j]);
        for (std::size_t i = 0; i < n; ++i)
            if (weighed_whole(plan, ranges[i]))
                search_toward(plan, i, own_odds, sample, alone, ranges[i], known[i], out.rows[i]);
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
