/*
 * Carries out a sweep request from start to end: a plan is filled from the request and checked,
 * run, and its rows shown as a table or JSON, then in a report if one is wanted. Warnings gather
 * in one list along the way, from the roster, from the swept values and, once rows exist, from
 * saturated damage. Results go to standard output and warnings to standard error, so a JSON
 * document is never mixed with them. The plan holds pointers to the roster and goal, which must
 * outlive it.
 */
#include "sweep_command.h"

#include <fstream>
#include <iostream>

#include "command_words.h"
#include "derived_stats.h"
#include "report.h"
#include "roster_checks.h"
#include "sweep.h"
#include "sweep_output.h"
#include "sweep_report.h"

namespace tarnvale_balance {

namespace {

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
            // A cpp_rational is kept in lowest terms, so a denominator of 1 means a whole number:
            // 5/2 goes on, 4/2 is stored as 2 and is skipped.
            if (denominator(v) == 1) continue;
            // The var of the value: times 1024, truncated toward zero.
            const cpp_int raw = numerator(v) * 1024 / denominator(v);
            // For 2.7, 2.7 * 1024 = 2764.8, so raw is 2764.
            const written_number n{static_cast<brannock::var>(static_cast<std::int32_t>(raw)),
                                   decimal_number_text(v)};
            found.push_back({a.origin, dropped_fraction_text(a.path.text, n)});
            break;
        }
    }
}

// The first value at which each matchup's damage saturates.
void saturations(const sweep_plan& plan, const std::vector<sweep_row>& rows,
                 std::vector<roster_warning>& found) {
    // Relies on row.matchups having the order of plan.matchups; with matchups outermost, the break
    // limits each to one warning.
    for (std::size_t m = 0; m < plan.matchups.size(); ++m)
        for (const sweep_row& row : rows)
            if (row.matchups[m].saturates) {
                found.push_back(
                    saturation_warning(plan.base->r, plan.matchups[m], value_words(plan, row)));
                break;
            }
}

}  // namespace

int sweep_command(const sweep_request& q) {
    const changed_roster& base = *q.base;
    const roster& r = base.r;
    sweep_plan plan;
    plan.base = &base;
    for (const std::string& words : q.varies) plan.axes.push_back(read_vary(base, words));
    std::optional<goal> want;
    if (q.want) {
        want = read_goal(*q.want);
        // Points into the local optional, so want must not be reset or moved while the plan is in
        // use.
        plan.want = &*want;
    }
    if (!q.fights_only) plan.matchups = select(r, q.f);
    if (!q.matchups_only)
        for (const fight* f : select_fights(r, q.fight_names, q.fights_only))
            plan.fights.push_back(static_cast<int>(f - r.fights.data()));
    plan.hits = q.hits;
    plan.sample = q.sample;
    plan.threads = q.threads;
    check_plan(plan);

    std::vector<roster_warning> warnings = roster_warnings(r);
    dropped_fractions(plan, warnings);
    std::vector<sweep_row> rows;
    // The JSON is written as the values come; under --strict only once the
    // warnings are known, so that a refused run writes nothing.
    if (q.json && !q.strict) {
        sweep_json document(std::cout, r, plan, !q.fights_only);
        rows = run_sweep(
            plan, [&](const sweep_point& p) { return document.entry(p); },
            [&](const std::string& entry) { document.add(entry); });
        saturations(plan, rows, warnings);
        tell_warnings(std::cerr, warnings, false);
        document.finish(rows);
    } else {
        rows = run_sweep(plan);
        saturations(plan, rows, warnings);
        // Leaves before anything reaches standard output or the report file is opened.
        if (!tell_warnings(std::cerr, warnings, q.strict)) return 2;
        if (q.json) {
            sweep_json document(std::cout, r, plan, !q.fights_only);
            // A second run of the same plan feeds the document; the rows of the first serve for
            // its end.
            run_sweep(
                plan, [&](const sweep_point& p) { return document.entry(p); },
                [&](const std::string& entry) { document.add(entry); });
            document.finish(rows);
        } else {
            write_sweep_table(std::cout, r, plan, rows);
            if (plan.want)
                std::cout << '\n' << goal_text(r, plan, rows, weigh_goal(plan, rows)) << '\n';
        }
    }
    if (!q.report_file.empty()) {
        std::ofstream page(q.report_file, std::ios::binary);
        if (!page) throw usage_error("cannot write the report " + q.report_file);
        report_additions additions{warning_lines(warnings), [&](std::ostream& out) {
                                       write_sweep_section(out, r, plan, rows);
                                   }};
        write_report(page, r, {}, derived_stats(r), {}, additions);
        // Buffered text may fail to reach the disk only here, so the flush is checked too.
        if (!page.flush()) throw usage_error("cannot write the report " + q.report_file);
    }
    return 0;
}

}  // namespace tarnvale_balance
