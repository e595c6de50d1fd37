#include "sweep.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iostream>
#include <thread>

#include "command_words.h"

namespace tarnvale_balance {

namespace {

// FROM..TO[:STEP] exactly.
void read_range(sweep_axis& a, const std::string& range) {
    const std::string expected =
        ": expected FROM..TO or FROM..TO:STEP after '=', such as 1..20 or 0.5..2:0.25";
    const std::size_t dots = range.find("..");
    if (dots == std::string::npos) throw usage_error(a.origin + expected);
    const std::size_t colon = range.find(':', dots);
    const std::string from = range.substr(0, dots);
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
    const cpp_rational steps = (*t - *f) / *s;
    const cpp_int count = numerator(steps) / denominator(steps) + 1;
    if (count > sweep_value_limit)
        throw usage_error(a.origin + ": " + count.str() + " values, more than the " +
                          std::to_string(sweep_value_limit) +
                          " a sweep takes: a larger step or a narrower range");
    for (cpp_int i = 0; i < count; ++i) a.values.push_back(*f + cpp_rational(i) * *s);
}

// work(k) for k = 0 ... count - 1, shared over threads. A thread the system
// cannot make is no failure: the ones there are share the work. Of the
// failures, the one of the lowest k is passed on.
void side_by_side(std::size_t count, unsigned threads,
                  const std::function<void(std::size_t)>& work) {
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto share = [&] {
        for (std::size_t k; !failed && (k = next++) < count;) {
            try {
                work(k);
            } catch (...) {
                failures[k] = std::current_exception();
                failed = true;
            }
        }
    };
    threads =
        static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(threads, count)));
    {
        std::vector<std::jthread> pool;
        for (unsigned t = 1; t < threads; ++t) {
            try {
                pool.emplace_back(share);
            } catch (const std::exception& e) {
                std::cerr << "tarnvale-balance: note: " << t << " of " << threads
                          << " threads could be started (" << e.what()
                          << "); the values are shared over " << t << "\n";
                break;
            }
        }
        share();
    }
    for (const std::exception_ptr& f : failures)
        if (f) std::rethrow_exception(f);
}

// "--vary PATH=FROM..TO at 5" (a grid's axes joined by "and").
std::string value_label(const sweep_plan& plan, std::size_t i) {
    const std::vector<cpp_rational> values = plan.values(i);
    std::string label;
    for (std::size_t j = 0; j < values.size(); ++j)
        label += (j ? " and " : "") + plan.axes[j].origin + " at " + decimal_number_text(values[j]);
    return label;
}

// What one value gives: its row and, with render, its point's text.
void work_out_value(const sweep_plan& plan, int most, unsigned inner, sweep_row& row,
                    const sweep_render& render, std::string* text, std::size_t i) {
    row.values = plan.values(i);
    std::vector<roster_change> changes = plan.base->changes;
    for (std::size_t j = 0; j < plan.axes.size(); ++j) {
        const sweep_axis& a = plan.axes[j];
        const std::string value = decimal_number_text(row.values[j]);
        changes.push_back(change_at(plan.base->r, a.path, value, a.origin + " at " + value));
    }
    roster r = parse_roster(plan.base->text, plan.base->file, changes);
    std::vector<matchup_view> matchups = work_out_all(r, plan.matchups, most, false, 0, inner);
    std::vector<fight_view> fights;
    for (int f : plan.fights) {
        fight_view& v = fights.emplace_back();
        v.setup = set_up_fight(r, r.fights[f]);
        v.odds =
            plan.sample > 0 ? sample_fight(v.setup, plan.sample, inner) : work_out_fight(v.setup);
    }
    if (plan.want) row.verdict = judge(*plan.want, matchups, fights);
    for (matchup_view& v : matchups) {
        v.odds.ko.resize(plan.hits);
        row.matchups.push_back(headline_of(v.odds, plan.hits));
    }
    for (const fight_view& v : fights) row.fights.push_back(headline_of(v.odds));
    if (render) *text = render({row, r, matchups, fights});
}

cpp_rational distance(const sweep_plan& plan, const sweep_row& row) {
    cpp_rational d = 0;
    for (std::size_t j = 0; j < plan.axes.size(); ++j) d += abs(row.values[j] - plan.axes[j].own);
    return d;
}

}  // namespace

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
    const roster_change swept = change_at(base.r, a.path, "0", a.origin);
    for (const roster_change& c : base.changes)
        if (same_number(c, swept))
            throw usage_error(a.origin + ": " + c.origin +
                              " sets what this sweeps: a number is set or swept, not both");
    read_range(a, given.value);
    a.own = own_value(base.r, a.path);
    return a;
}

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
    if (plan.axes.size() == 2) {
        const roster_change first = change_at(plan.base->r, plan.axes[0].path, "0", "");
        const roster_change second = change_at(plan.base->r, plan.axes[1].path, "0", "");
        if (same_number(first, second))
            throw usage_error(plan.axes[1].origin + ": " + plan.axes[0].origin +
                              " sweeps the same number");
    }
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
    const int most = std::max(plan.hits, plan.want ? plan.want->most_hits() : 0);
    // With fewer values than cores, each value's matchups and sampled fights
    // share the rest.
    const unsigned inner =
        std::max<unsigned>(1, plan.threads / static_cast<unsigned>(std::max<std::size_t>(
                                                 1, std::min<std::size_t>(n, plan.threads))));
    // The texts of the points are kept a batch of values at a time.
    const std::size_t batch = render ? std::max<std::size_t>(4 * plan.threads, 1) : n;
    for (std::size_t first = 0; first < n; first += batch) {
        const std::size_t count = std::min(batch, n - first);
        std::vector<std::string> texts(count);
        side_by_side(count, plan.threads, [&](std::size_t k) {
            try {
                work_out_value(plan, most, inner, rows[first + k], render, &texts[k], first + k);
            } catch (const roster_error&) {
                throw;  // it names the value already
            } catch (const std::exception& e) {
                throw usage_error(value_label(plan, first + k) + ": " + e.what());
            }
        });
        if (emit)
            for (const std::string& text : texts) emit(text);
    }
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
