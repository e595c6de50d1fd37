#include "compute/sweep.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <span>

#include "compute/table_index.h"
#include "compute/worker_pool.h"

namespace tarnvale_balance {

namespace {

// The parts of every value, in order.
std::vector<sweep_piece> pieces_of(const sweep_plan& plan) {
    std::vector<sweep_piece> pieces;
    const std::size_t matchups = plan.matchups.size();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const std::size_t start = pieces.size();
        for (std::size_t first = 0; first < matchups; first += sweep_piece_matchups)
            pieces.push_back(
                {i, false, first, std::min(matchups, first + sweep_piece_matchups), false, false});
        if (!plan.fights.empty()) pieces.push_back({i, true, 0, 0, false, false});
        if (pieces.size() == start) continue;
        pieces[start].opens = true;
        pieces.back().closes = true;
    }
    return pieces;
}

// A value's roster, read by the first of its parts to need it and let go
// when the last is done.
struct value_roster {
    // Read by the first part that needs it. Not by std::call_once: the
    // Windows runtime leaves its flag locked when the reading throws (a
    // value out of range), and the value's next part would wait for ever.
    std::mutex read_lock;
    bool read = false;                // under read_lock
    std::exception_ptr read_failure;  // under read_lock
    std::shared_ptr<const roster> r;  // under read_lock
    std::atomic<std::size_t> parts_left{0};
};

// What a part gives beside its headlines (which go straight into its
// value's row).
struct piece_result {
    std::string text;
    goal_verdict verdict;
    bool alone = false;  // an exact fight that wants more room than the others leave
    std::exception_ptr failure;
};

void work_out_piece(const sweep_plan& plan, const sweep_piece& p, int most, unsigned inner,
                    const exact_limits& limits, const roster& r, sweep_row& row,
                    piece_result& result, const sweep_render& render) {
    std::vector<matchup_view> matchups;
    std::vector<fight_view> fights;
    if (p.fights) {
        for (int f : plan.fights) {
            fight_view& v = fights.emplace_back();
            v.setup = set_up_fight(r, entry(r.fights, f));
            if (plan.sample > 0) {
                v.odds = sample_fight(v.setup, plan.sample, inner);
                continue;
            }
            try {
                v.odds = work_out_fight(v.setup, limits, inner);
            } catch (const fight_too_large& e) {
                // Beside the others it is worked out again alone, whose
                // refusal names the whole budget; alone, it is sampled, from
                // the same start states at every value.
                if (limits.side_by_side != nullptr || plan.exact) throw;
                v.exact_refused = e.refusal;
                v.odds = sample_fight(v.setup, fallback_sample, inner);
            }
        }
    } else {
        const std::span<const matchup> some(plan.matchups.data() + p.first, p.end - p.first);
        matchups = work_out_all(r, some, {most, false, 0}, 1);
    }
    if (plan.want) result.verdict = judge(*plan.want, matchups, fights);
    for (std::size_t k = 0; k < matchups.size(); ++k) {
        row.matchups[p.first + k] = headline_of(matchups[k].odds, plan.hits, plan.want);
        matchups[k].odds.ko.resize(static_cast<std::size_t>(plan.hits));
    }
    for (std::size_t k = 0; k < fights.size(); ++k) {
        row.fights[k] = headline_of(fights[k].odds);
        row.exact_refused[k] = fights[k].exact_refused;
    }
    if (render) result.text = render({p, r, matchups, fights});
}

cpp_rational distance(const sweep_plan& plan, const sweep_row& row) {
    cpp_rational d = 0;
    for (std::size_t j = 0; j < plan.axes.size(); ++j) d += abs(row.values[j] - plan.axes[j].own);
    return d;
}

}  // namespace

std::size_t sweep_plan::size() const {
    std::size_t n = 1;
    for (const sweep_axis& a : axes) n *= a.values.size();
    return n;
}

std::vector<cpp_rational> sweep_plan::values(std::size_t i) const {
    std::vector<cpp_rational> v(axes.size());
    for (std::size_t j = axes.size(); j-- > 0;) {
        v[j] = axes[j].values[i % axes[j].values.size()];
        i /= axes[j].values.size();
    }
    return v;
}

void check_plan(const sweep_plan& plan) {
    if (plan.size() > sweep_value_limit)
        throw usage_error("a grid of " + std::to_string(plan.axes[0].values.size()) + " by " +
                          std::to_string(plan.axes[1].values.size()) + " values: more than the " +
                          std::to_string(sweep_value_limit) + " a sweep takes");
    const std::size_t each = plan.matchups.size() + plan.fights.size();
    if (each > 0 && plan.size() > sweep_row_limit / each)
        throw usage_error("a sweep of " + std::to_string(plan.size()) + " values over " +
                          std::to_string(plan.matchups.size()) + " matchups and " +
                          std::to_string(plan.fights.size()) + " fights: more than the " +
                          std::to_string(sweep_row_limit) +
                          " rows a sweep holds; narrow it with --attacker, --defender, --move, "
                          "--weapon, --fight or --fights-only, or take fewer values");
    if (plan.want == nullptr) return;
    const std::string want = "--want \"" + plan.want->text + "\": ";
    if (plan.want->of_matchups() && plan.matchups.empty())
        throw usage_error(want +
                          "it speaks of matchups (mean, critical, ko, hits_to_half), and "
                          "the run has none");
    if (plan.want->of_fights() && plan.fights.empty())
        throw usage_error(want +
                          "it speaks of fights (heroes_win, foes_win, undecided), and "
                          "the run has none");
}

std::vector<sweep_row> run_sweep(const sweep_plan& plan, const sweep_render& render,
                                 const sweep_emit& emit) {
    const std::size_t n = plan.size();
    std::vector<sweep_row> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        rows[i].values = plan.values(i);
        rows[i].matchups.resize(plan.matchups.size());
        rows[i].fights.resize(plan.fights.size());
        rows[i].exact_refused.resize(plan.fights.size());
    }
    const int most = std::max(plan.hits, plan.want ? plan.want->most_hits() : 0);
    const std::vector<sweep_piece> pieces = pieces_of(plan);
    std::vector<value_roster> rosters(n);
    for (const sweep_piece& p : pieces) ++rosters[p.value].parts_left;
    // A part's text is at most some 200 KB a matchup (a thousand outcomes,
    // 64 knock-out chances): no more parts at work at once than hold 128 MB.
    const std::size_t part_bytes = sweep_piece_matchups * (std::size_t{200} << 10);
    const std::size_t at_once =
        render ? std::max<std::size_t>(1, (std::size_t{128} << 20) / part_bytes) : SIZE_MAX;
    worker_pool pool(static_cast<unsigned>(std::max<std::size_t>(
                         1, std::min({std::size_t{plan.threads}, pieces.size(), at_once}))),
                     "values");
    // With fewer parts than cores, each part's sampled fights share the rest.
    const unsigned inner = std::max<unsigned>(
        1, plan.threads / static_cast<unsigned>(std::max<std::size_t>(
                              1, std::min<std::size_t>(pieces.size(), plan.threads))));
    // Exact fights worked out side by side share two thirds of the bytes one
    // may hold (what they hold beside their states comes on top); one
    // refused beside them is worked out again alone, with all of them.
    std::atomic<std::uint64_t> held{0};
    const exact_limits side_by_side = side_by_side_within(plan.fight_bytes, held);
    const exact_limits alone = within_budget(plan.fight_bytes);

    // A part's work, its failure named by its value.
    const auto work = [&](const sweep_piece& p, piece_result& result, const exact_limits& limits,
                          unsigned threads) {
        try {
            value_roster& v = rosters[p.value];
            std::shared_ptr<const roster> r;
            {
                const std::lock_guard<std::mutex> hold(v.read_lock);
                if (!v.read) {
                    v.read = true;
                    try {
                        v.r = std::make_shared<const roster>(plan.roster_at(p.value));
                    } catch (...) {
                        v.read_failure = std::current_exception();
                    }
                }
                // The roster's own error names the value already.
                if (v.read_failure) {
                    result.failure = v.read_failure;
                    return;
                }
                r = v.r;
            }
            try {
                work_out_piece(plan, p, most, threads, limits, *r, rows[p.value], result, render);
            } catch (const fight_too_large&) {
                if (!limits.side_by_side) throw;
                give_back_free_memory();
                result.alone = true;
                return;
            }
            if (--v.parts_left == 0) {
                const std::lock_guard<std::mutex> hold(v.read_lock);
                v.r.reset();
            }
        } catch (const std::bad_alloc&) {
            result.failure = std::make_exception_ptr(
                usage_error(plan.value_label(p.value) + ": memory ran out working out this value"));
        } catch (fight_too_large& e) {
            // Its message, show's, begins with the value.
            e.met_at.insert(e.met_at.begin(), plan.value_label(p.value));
            result.failure = std::current_exception();
        } catch (const std::exception& e) {
            result.failure =
                std::make_exception_ptr(usage_error(plan.value_label(p.value) + ": " + e.what()));
        }
    };
    // A batch ends early once a part has failed: its failure is said in the
    // parts' order, after the texts of the parts before it.
    run_in_batches<piece_result>(
        pool, pieces.size(), {batch_matchups, batch_bytes},
        [&](std::size_t i, piece_result& result) {
            work(pieces[i], result, side_by_side, inner);
            return batch_step{result.text.size(), result.failure != nullptr};
        },
        [&](std::size_t first, std::span<piece_result> results) {
            for (std::size_t k = 0; k < results.size(); ++k) {
                if (!results[k].alone) continue;
                give_back_free_memory();
                results[k] = piece_result{};
                work(pieces[first + k], results[k], alone, plan.threads);
            }
            for (std::size_t k = 0; k < results.size(); ++k) {
                const sweep_piece& p = pieces[first + k];
                const piece_result& result = results[k];
                if (result.failure) std::rethrow_exception(result.failure);
                if (plan.want) add_verdict(rows[p.value].verdict, result.verdict, p.first);
                if (emit) emit(p, result.text);
            }
        });
    return rows;
}

goal_outcome weigh_goal(const sweep_plan& plan, const std::vector<sweep_row>& rows) {
    goal_outcome o;
    std::vector<cpp_rational> away;
    for (const sweep_row& row : rows) away.push_back(distance(plan, row));
    const auto nearer = [&](std::size_t a, std::size_t b) {
        if (away[a] != away[b]) return away[a] < away[b];
        return rows[a].values < rows[b].values;
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].verdict.met) o.met.push_back(i);
    std::sort(o.met.begin(), o.met.end(), nearer);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const cpp_rational &s = rows[i].verdict.shortfall,
                           &best = rows[o.closest].verdict.shortfall;
        if (s < best || (s == best && nearer(i, o.closest))) o.closest = i;
    }
    return o;
}

}  // namespace tarnvale_balance
