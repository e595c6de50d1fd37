#include "app/sweep_command.h"

#include <iostream>
#include <new>
#include <utility>

#include "compute/derived_stats.h"
#include "compute/sweep.h"
#include "read/goal_text.h"
#include "read/roster_checks.h"
#include "read/roster_file.h"
#include "read/sweep_range.h"
#include "show/html/report.h"
#include "show/html/sweep_report.h"
#include "show/number_text.h"
#include "show/refusal_text.h"
#include "show/sweep_output.h"

namespace tarnvale_balance {

namespace {

// "--vary PATH=FROM..TO at 5" (a grid's axes joined by "and").
std::string value_label(const sweep_plan& plan, std::size_t i) {
    const std::vector<cpp_rational> values = plan.values(i);
    std::string label;
    for (std::size_t j = 0; j < values.size(); ++j)
        label += (j ? " and " : "") + plan.axes[j].origin + " at " + decimal_number_text(values[j]);
    return label;
}

// The roster at value i: the roster's text read again with its --set
// changes and the value's own, whose errors name the value.
roster roster_at(const changed_roster& base, const sweep_plan& plan, std::size_t i) {
    const std::vector<cpp_rational> values = plan.values(i);
    std::vector<roster_change> changes = base.changes;
    for (std::size_t j = 0; j < plan.axes.size(); ++j) {
        const sweep_axis& a = plan.axes[j];
        const std::string value = decimal_number_text(values[j]);
        changes.push_back(change_at(base.r, a.path, value, a.origin + " at " + value));
    }
    return parse_roster(base.text, base.file, changes);
}

// "weapon.w.magnitude = 7 and character.a.level = 2".
std::string value_words(const sweep_plan& plan, const sweep_row& row) {
    std::string words;
    for (std::size_t j = 0; j < plan.axes.size(); ++j)
        words += (j ? " and " : "") + plan.axes[j].path.text + " = " +
                 decimal_number_text(row.values[j]);
    return words;
}

// A swept number the game takes the whole part of, given a fraction: said
// once, at its first such value.
void dropped_fractions(const sweep_plan& plan, std::vector<roster_warning>& found) {
    for (const sweep_axis& a : plan.axes) {
        if (!takes_whole_part(a.path)) continue;
        for (const cpp_rational& v : a.values) {
            if (denominator(v) == 1) continue;
            // The var of the value: times 1024, truncated toward zero.
            const cpp_int raw = numerator(v) * 1024 / denominator(v);
            const written_number n{static_cast<brannock::var>(static_cast<std::int32_t>(raw)),
                                   decimal_number_text(v)};
            found.push_back({a.origin, dropped_fraction_text(a.path.text, n)});
            break;
        }
    }
}

// For each matchup whose damage saturates, the first value at which it
// does (a row's index).
std::vector<std::pair<std::size_t, std::size_t>> saturations(const sweep_plan& plan,
                                                             const std::vector<sweep_row>& rows) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t m = 0; m < plan.matchups.size(); ++m)
        for (std::size_t row = 0; row < rows.size(); ++row)
            if (rows[row].matchups[m].saturates) {
                found.push_back({m, row});
                break;
            }
    return found;
}

}  // namespace

void read_values_from(sweep_plan& plan, const changed_roster& base) {
    // The readers refer to the plan and to base: neither may move while
    // the plan is in use.
    plan.roster_at = [&base, &plan](std::size_t i) { return roster_at(base, plan, i); };
    plan.value_label = [&plan](std::size_t i) { return value_label(plan, i); };
}

int sweep_command(const sweep_request& q, output_file& file) {
    const changed_roster& base = *q.base;
    const roster& r = base.r;
    sweep_plan plan;
    read_values_from(plan, base);
    for (const std::string& words : q.varies) plan.axes.push_back(read_vary(base, words));
    std::optional<goal> want;
    if (q.want) {
        want = read_goal(*q.want);
        plan.want = &*want;
    }
    if (!q.fights_only)
        plan.matchups = q.in_fights ? select_in_fights(r, q.f, q.fight_names) : select(r, q.f);
    if (!q.matchups_only)
        for (const fight* f : select_fights(r, q.fight_names, q.fights_only))
            plan.fights.push_back(static_cast<int>(f - r.fights.data()));
    plan.hits = q.hits;
    plan.sample = q.sample;
    plan.threads = q.threads;
    plan.fight_bytes = q.memory;
    plan.exact = q.exact;
    check_axes(base, plan.axes);
    check_plan(plan);

    std::vector<roster_warning> found = roster_warnings(r);
    dropped_fractions(plan, found);
    std::vector<std::pair<std::size_t, std::size_t>> saturated;
    std::vector<sweep_row> rows;
    const auto warning = [&](std::size_t i) {
        if (i < found.size()) return found[i];
        const auto [m, row] = saturated[i - found.size()];
        return saturation_warning(r, plan.matchups[m], value_words(plan, rows[row]));
    };
    std::ostream& out = file.stream();
    const auto write_json = [&] {
        sweep_json document(out, r, plan);
        try {
            const std::vector<sweep_row> written = run_sweep(
                plan, [&](const sweep_point& p) { return document.part(p); },
                [&](const sweep_piece& piece, const std::string& text) {
                    document.add(piece, text);
                    file.check();
                });
            document.finish(written);
            return written;
        } catch (const write_error&) {
            throw;
        } catch (const std::bad_alloc&) {
            const std::string ran_out =
                "memory ran out working out the sweep of " + in_message(r.file);
            document.fail(ran_out);
            throw tool_error(ran_out);
        } catch (const std::exception& e) {
            // A value that fails once the document has begun: it ends whole,
            // with the error, which standard error says too (exit status 2).
            document.fail(error_text(e));
            throw;
        }
    };
    // The JSON is written as the values come; under --strict only once the
    // warnings are known, so that a refused run writes nothing.
    if (q.json && !q.strict) {
        rows = write_json();
        saturated = saturations(plan, rows);
        tell_warnings(*q.side.warnings, found.size() + saturated.size(), warning, false);
    } else {
        rows = run_sweep(plan);
        saturated = saturations(plan, rows);
        if (!tell_warnings(*q.side.warnings, found.size() + saturated.size(), warning, q.strict))
            return 2;
        if (q.json) {
            write_json();
        } else {
            write_sweep_table(out, r, plan, rows);
            if (plan.want) out << '\n' << goal_text(r, plan, rows, weigh_goal(plan, rows)) << '\n';
        }
    }
    if (!q.report_file.empty()) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < found.size() + saturated.size(); ++i)
            lines.push_back(warning_line(warning(i)));
        const std::unique_ptr<output_file> page = open_report(q.side, q.report_file);
        report_additions additions{
            lines, [&](std::ostream& report) { write_sweep_section(report, r, plan, rows); }};
        write_report(page->stream(), r, {}, derived_stats(r), {}, additions);
        page->close();
    }
    return 0;
}

}  // namespace tarnvale_balance
