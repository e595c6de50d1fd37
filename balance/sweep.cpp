/*
 * Works out a roster's matchups and fights again at each value of one or two swept numbers, then
 * weighs the results against a goal. An axis is read into a list of exact rationals, and the plan
 * is checked for size before any work starts; run_sweep does not repeat those checks. Each value's
 * work is cut into parts for a worker pool. The parts of one value share one parsed roster and
 * write to separate slots of its row, while verdicts are merged and texts emitted afterwards, in
 * part order, on the calling thread. The finished rows are what weigh_goal ranks.
 */
#include "sweep.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <span>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "command_words.h"
#include "worker_pool.h"

namespace tarnvale_balance {

namespace {

// FROM..TO[:STEP] exactly.
void read_range(sweep_axis& a, const std::string& range) {
    const std::string expected =
        ": expected FROM..TO or FROM..TO:STEP after '=', such as 1..20 or 0.5..2:0.25";
    // In "0.5..2:0.25" the dots are found at 3 and the colon at 6, so FROM is "0.5", TO is the one
    // character at 5 and STEP is "0.25".
    const std::size_t dots = range.find("..");
    if (dots == std::string::npos) throw usage_error(a.origin + expected);
    const std::size_t colon = range.find(':', dots);
    const std::string from = range.substr(0, dots);
    // Without a colon the length passed is npos, which makes substr run to the end of the words.
    const std::string to =
        range.substr(dots + 2, colon == std::string::npos ? colon : colon - dots - 2);
    const std::string step = colon == std::string::npos ? "1" : range.substr(colon + 1);
    const auto f = read_decimal(from), t = read_decimal(to), s = read_decimal(step);
    if (!f || !t || !s) throw usage_error(a.origin + expected);
    if (*s <= 0) throw usage_error(a.origin + ": the step must be above 0, found " + step);
    if (*f > *t) throw usage_error(a.origin + ": FROM must not exceed TO");
    a.from = *f;
    a.to = *t;
    a.step = *s;
    // The division is exact and then cut to a whole number. 0.5..2:0.25 makes 6 steps and so 7
    // values; 1..2:0.3 makes 10/3, cut to 3, and so 4 values, the last of them 1.9. TO is a bound,
    // reached only when a step lands on it. The checks above keep the quotient from being
    // negative, so the cut rounds down.
    const cpp_rational steps = (*t - *f) / *s;
    const cpp_int count = numerator(steps) / denominator(steps) + 1;
    // Tested while only the count exists, so that a tiny step over a wide range is refused before
    // its values take up memory.
    if (count > sweep_value_limit)
        throw usage_error(a.origin + ": " + count.str() + " values, more than the " +
                          std::to_string(sweep_value_limit) +
                          " a sweep takes: a larger step or a narrower range");
    // Rationals keep the steps exact: from 0 by 0.1, the value at i = 10 is 1 itself, where adding
    // 0.1 ten times in doubles would miss it.
    for (cpp_int i = 0; i < count; ++i) a.values.push_back(*f + cpp_rational(i) * *s);
}

// "--vary PATH=FROM..TO at 5" (a grid's axes joined by "and").
std::string value_label(const sweep_plan& plan, std::size_t i) {
    const std::vector<cpp_rational> values = plan.values(i);
    std::string label;
    for (std::size_t j = 0; j < values.size(); ++j)
        label += (j ? " and " : "") + plan.axes[j].origin + " at " + decimal_number_text(values[j]);
    return label;
}

// What the threads' attempts held, given back to the system before a fight
// is worked out alone with all of the room: the C library would keep much
// of what each thread freed for that thread.
void give_back_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The roster at value i.
roster roster_at(const sweep_plan& plan, std::size_t i) {
    const std::vector<cpp_rational> values = plan.values(i);
    // A copy, because several threads build rosters from the same base at once. The swept changes
    // go in after the base's own.
    std::vector<roster_change> changes = plan.base->changes;
    for (std::size_t j = 0; j < plan.axes.size(); ++j) {
        const sweep_axis& a = plan.axes[j];
        const std::string value = decimal_number_text(values[j]);
        // The origin carries the value as well as the option, so that a complaint about this
        // change can say at which value it arose.
        changes.push_back(change_at(plan.base->r, a.path, value, a.origin + " at " + value));
    }
    // Parsing the text anew gives each value a roster of its own and leaves the base roster as it
    // was.
    return parse_roster(plan.base->text, plan.base->file, changes);
}

// The parts of every value, in order.
std::vector<sweep_piece> pieces_of(const sweep_plan& plan) {
    std::vector<sweep_piece> pieces;
    const std::size_t matchups = plan.matchups.size();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const std::size_t start = pieces.size();
        // 130 matchups give the runs 0 to 64, 64 to 128 and 128 to 130, with the end left out of
        // each; the fights, if there are some, follow as one more part.
        for (std::size_t first = 0; first < matchups; first += sweep_piece_matchups)
            pieces.push_back(
                {i, false, first, std::min(matchups, first + sweep_piece_matchups), false, false});
        if (!plan.fights.empty()) pieces.push_back({i, true, 0, 0, false, false});
        // With neither matchups nor fights a value has no part, and pieces[start] would lie past
        // the end.
        if (pieces.size() == start) continue;
        // A value with a single part has both marks on it.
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
    // Counted up before the pool starts, and down by a part that has finished its work. Atomic
    // because the count is taken down outside read_lock.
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

// Works out one part from the roster at its value. The row is written only after the views are
// complete and judged, so a fight that runs out of room leaves the row untouched and the part can
// be worked out again.
void work_out_piece(const sweep_plan& plan, const sweep_piece& p, int most, unsigned inner,
                    const exact_limits& limits, const roster& r, sweep_row& row,
                    piece_result& result, const sweep_render& render) {
    std::vector<matchup_view> matchups;
    std::vector<fight_view> fights;
    if (p.fights) {
        for (int f : plan.fights) {
            fight_view& v = fights.emplace_back();
            v.setup = set_up_fight(r, r.fights[f]);
            v.odds = plan.sample > 0 ? sample_fight(v.setup, plan.sample, inner)
                                     : work_out_fight(v.setup, limits);
        }
    } else {
        const std::span<const matchup> some(plan.matchups.data() + p.first, p.end - p.first);
        matchups = work_out_all(r, some, {most, false, 0}, 1);
    }
    // Judged before the knock-out chances are cut below, since the goal may ask about more hits
    // than the run shows.
    if (plan.want) result.verdict = judge(*plan.want, matchups, fights);
    for (std::size_t k = 0; k < matchups.size(); ++k) {
        // If the run shows 5 hits and the goal reads 8, the chances were worked out for 8; cutting
        // them back to 5 gives the headline and the text the form of a run without the goal.
        matchups[k].odds.ko.resize(plan.hits);
        // The row's vectors already have their full size and the parts' ranges do not overlap, so
        // threads fill the same row without a lock. Resizing it here would break that.
        row.matchups[p.first + k] = headline_of(matchups[k].odds, plan.hits);
    }
    for (std::size_t k = 0; k < fights.size(); ++k) row.fights[k] = headline_of(fights[k].odds);
    if (render) result.text = render({p, r, matchups, fights});
}

// Adds up how far each axis is from the roster's own value: with own values 5 and 2, the row at 7
// and 1 is 2 + 1 = 3 away. The axes count alike, whatever their units or steps.
cpp_rational distance(const sweep_plan& plan, const sweep_row& row) {
    cpp_rational d = 0;
    for (std::size_t j = 0; j < plan.axes.size(); ++j) d += abs(row.values[j] - plan.axes[j].own);
    return d;
}

}  // namespace

// Reads one --vary option. The path is checked before a change is built from it, and the range is
// read last, so a bad path is reported ahead of a bad range.
sweep_axis read_vary(const changed_roster& base, const std::string& words) {
    sweep_axis a;
    a.origin = "--vary " + words;
    const assignment given = read_assignment(words, a.origin);
    a.path = given.path;
    check_path(base.r, a.path, a.origin);
    if (a.path.key == "mastery" && a.path.end < 0)
        throw usage_error(a.origin +
                          ": a sweep takes one number: mastery.min or mastery.max, one end of "
                          "the range");
    // Built only to compare which number it sets with those the --set changes set; its value "0"
    // is not applied to the roster.
    const roster_change swept = change_at(base.r, a.path, "0", a.origin);
    for (const roster_change& c : base.changes)
        if (same_number(c, swept))
            throw usage_error(a.origin + ": " + c.origin +
                              " sets what this sweeps: a number is set or swept, not both");
    read_range(a, given.value);
    a.own = own_value(base.r, a.path);
    return a;
}

// The product of the axes' value counts, or 1 when there are no axes.
std::size_t sweep_plan::size() const {
    std::size_t n = 1;
    for (const sweep_axis& a : axes) n *= a.values.size();
    return n;
}

std::vector<cpp_rational> sweep_plan::values(std::size_t i) const {
    std::vector<cpp_rational> v(axes.size());
    for (std::size_t j = axes.size(); j-- > 0;) {
        // Treats i as a number whose last digit is the last axis. With 3 and 4 values, i = 6 gives
        // 6 % 4 = 2 on the second axis, then 6 / 4 = 1 and so index 1 on the first. This order
        // must match the rows', which run_sweep fills by the same i.
        v[j] = axes[j].values[i % axes[j].values.size()];
        i /= axes[j].values.size();
    }
    return v;
}

void check_plan(const sweep_plan& plan) {
    if (plan.axes.size() == 2) {
        const roster_change first = change_at(plan.base->r, plan.axes[0].path, "0", "");
        const roster_change second = change_at(plan.base->r, plan.axes[1].path, "0", "");
        if (same_number(first, second))
            throw usage_error(plan.axes[1].origin + ": " + plan.axes[0].origin +
                              " sweeps the same number");
    }
    // Naming both axes is possible here because read_range already holds a single axis to this
    // limit, so only a grid can pass it.
    if (plan.size() > sweep_value_limit)
        throw usage_error("a grid of " + std::to_string(plan.axes[0].values.size()) + " by " +
                          std::to_string(plan.axes[1].values.size()) + " values: more than the " +
                          std::to_string(sweep_value_limit) + " a sweep takes");
    const std::size_t each = plan.matchups.size() + plan.fights.size();
    // Dividing the limit avoids a product that could overflow. With 300 rows a value the quotient
    // is 3333: 3333 values make 999900 rows and pass, 3334 would make 1000200 and are refused. The
    // test of each guards the division by zero.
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

// Render is called from the pool's threads, several at a time, and must bear that; emit is called
// only from the calling thread. A part's failure is carried out of the pool in its result and
// thrown from here.
std::vector<sweep_row> run_sweep(const sweep_plan& plan, const sweep_render& render,
                                 const sweep_emit& emit) {
    const std::size_t n = plan.size();
    std::vector<sweep_row> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        rows[i].values = plan.values(i);
        rows[i].matchups.resize(plan.matchups.size());
        rows[i].fights.resize(plan.fights.size());
    }
    // The larger of what is shown and what the goal reads, so that one calculation serves both.
    const int most = std::max(plan.hits, plan.want ? plan.want->most_hits() : 0);
    const std::vector<sweep_piece> pieces = pieces_of(plan);
    std::vector<value_roster> rosters(n);
    // Must be complete before the first part runs, or a roster could be let go while parts still
    // need it.
    for (const sweep_piece& p : pieces) ++rosters[p.value].parts_left;
    // A part's text is at most some 200 KB a matchup (a thousand outcomes,
    // 64 knock-out chances): no more parts at work at once than hold 128 MB.
    const std::size_t part_bytes = sweep_piece_matchups * (std::size_t{200} << 10);
    // A part is reckoned at 64 times 200 KB, so 128 MB holds 10 of them. Without render no text is
    // kept and this sets no bound.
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
    // may hold (what they hold beside their states comes on top); one that
    // finds too little left is worked out again alone, with all of them.
    std::atomic<std::uint64_t> held{0};
    exact_limits side_by_side;
    side_by_side.bytes = state_byte_limit / 3 * 2;
    side_by_side.side_by_side = &held;

    // A part's work, its failure named by its value.
    const auto work = [&](const sweep_piece& p, piece_result& result, const exact_limits& limits,
                          unsigned threads) {
        try {
            value_roster& v = rosters[p.value];
            std::shared_ptr<const roster> r;
            {
                // Held through the whole reading, so that a value's other parts wait for the one
                // roster instead of parsing it again.
                const std::lock_guard<std::mutex> hold(v.read_lock);
                if (!v.read) {
                    // Set before the attempt, so that a failed reading is not tried again: later
                    // parts of the value find the stored failure and throw it in place of using an
                    // empty pointer.
                    v.read = true;
                    try {
                        v.r = std::make_shared<const roster>(roster_at(plan, p.value));
                    } catch (...) {
                        v.read_failure = std::current_exception();
                    }
                }
                if (v.read_failure) std::rethrow_exception(v.read_failure);
                // This part's own share in the roster, which lets it work on outside the lock.
                r = v.r;
            }
            try {
                work_out_piece(plan, p, most, threads, limits, *r, rows[p.value], result, render);
            } catch (const fight_too_large& e) {
                // Want of room is worth a second try only if the room was shared. A fight too
                // large for another reason, or one that had no shared count, fails like other
                // work.
                if (!e.for_want_of_room || !limits.side_by_side) throw;
                give_back_free_memory();
                // Returns without counting the part as done, so the value's roster is still there
                // when the part is worked out alone.
                result.alone = true;
                return;
            }
            if (--v.parts_left == 0) {
                const std::lock_guard<std::mutex> hold(v.read_lock);
                v.r.reset();
            }
        } catch (const roster_error&) {
            result.failure = std::current_exception();  // it names the value already
        } catch (const std::exception& e) {
            // These errors do not say where in the sweep they arose, so the value's label is put
            // in front, as in "--vary PATH=1..20 at 5: ...".
            result.failure =
                std::make_exception_ptr(usage_error(value_label(plan, p.value) + ": " + e.what()));
        }
    };
    std::vector<piece_result> results;
    for (std::size_t first = 0; first < pieces.size();) {
        // Renewing the results also drops the texts of the batch before, so they do not pile up
        // over a long sweep.
        results.assign(std::min(batch_matchups, pieces.size() - first), piece_result{});
        // Once the batch's texts pass batch_bytes, or a part has failed, no
        // further part is started: those taken before make the batch.
        std::atomic<std::size_t> bytes{0}, end{results.size()};
        std::atomic<bool> failed{false};
        pool.run(results.size(), [&](std::size_t k) {
            if (bytes >= batch_bytes || failed) {
                for (std::size_t e = end; k < e && !end.compare_exchange_weak(e, k);) {
                }
                return;
            }
            work(pieces[first + k], results[k], side_by_side, inner);
            if (results[k].failure) failed = true;
            bytes += results[k].text.size();
        });
        // By now pool.run has returned and no other part is holding states, so these parts get
        // default limits and all of the plan's threads, one part after another.
        for (std::size_t k = 0; k < end; ++k) {
            if (!results[k].alone) continue;
            give_back_free_memory();
            // Clears the alone mark and whatever else the first attempt left.
            results[k] = piece_result{};
            work(pieces[first + k], results[k], exact_limits{}, plan.threads);
        }
        for (std::size_t k = 0; k < end; ++k) {
            const sweep_piece& p = pieces[first + k];
            piece_result& result = results[k];
            // Walking in part order makes the first failure by position the one thrown, whichever
            // happened first in time. Texts of parts before it have been emitted already.
            if (result.failure) std::rethrow_exception(result.failure);
            // The judge saw only this part's matchups, counted from 0; p.first tells where they
            // start among the run's.
            if (plan.want) add_verdict(rows[p.value].verdict, result.verdict, p.first);
            if (emit) emit(p, result.text);
        }
        first += end;
    }
    return rows;
}

// Ranks the rows by index and leaves them in place. The closest row is worked out even if some
// rows meet the goal.
goal_outcome weigh_goal(const sweep_plan& plan, const std::vector<sweep_row>& rows) {
    goal_outcome o;
    // Worked out once for each row, as the sort compares the same rows many times over.
    std::vector<cpp_rational> away;
    for (const sweep_row& row : rows) away.push_back(distance(plan, row));
    const auto nearer = [&](std::size_t a, std::size_t b) {
        if (away[a] != away[b]) return away[a] < away[b];
        // Breaks ties by the values themselves, first axis first: with an own value of 5, the rows
        // at 4 and 6 are both 1 away and 4 comes first. The order therefore does not hang on how
        // the sort treats equals.
        return rows[a].values < rows[b].values;
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].verdict.met) o.met.push_back(i);
    std::sort(o.met.begin(), o.met.end(), nearer);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const cpp_rational &s = rows[i].verdict.shortfall,
                           &best = rows[o.closest].verdict.shortfall;
        // Row 0 is the starting choice, so the loop begins at 1. An equal shortfall replaces it
        // only if the row is nearer.
        if (s < best || (s == best && nearer(i, o.closest))) o.closest = i;
    }
    return o;
}

}  // namespace tarnvale_balance
