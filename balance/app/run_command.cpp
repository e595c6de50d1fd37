/*
 * Takes a filled run_request through to its output: it picks the matchups, works out the fights,
 * and streams the matchups through work_out_each. The first stream fills two things the later
 * steps share, the list of saturating matchups and the table's cells. Warnings come next and can
 * end the run under --strict; after them come the report page and then the table or JSON on the
 * output handed in. The caller closes that output, since a failure of text still in its buffer
 * shows only then.
 */
#include "app/run_command.h"

#include <iostream>
#include <new>
#include <optional>
#include <sstream>

#include "compute/derived_stats.h"
#include "read/roster_checks.h"
#include "show/fight_output.h"
#include "show/html/report.h"
#include "show/matchup_output.h"
#include "show/refusal_text.h"

namespace tarnvale_balance {

namespace {

// One view for each chosen fight, in the order select_fights gives them. Under --matchups-only the
// list stays empty, and the JSON document then has no "fights" key.
std::vector<fight_view> work_out_fights(const roster& r, const run_request& q) {
    std::vector<fight_view> fights;
    if (q.matchups_only) return fights;
    for (const fight* chosen : select_fights(r, q.fight_names, q.fights_only)) {
        fight_view& v = fights.emplace_back();
        v.setup = set_up_fight(r, *chosen);
        v.matchups = fight_matchups(r, *chosen);
        // A count given by --sample goes straight to sampling: exact odds are not tried, and the
        // memory budget plays no part.
        if (q.sample > 0) {
            v.odds = sample_fight(v.setup, q.sample, q.threads);
        } else {
            // An answer for every fight: past the exact limits it is
            // sampled at once, unless --exact insists on exact odds.
            try {
                v.odds = work_out_fight(v.setup, within_budget(q.memory), q.threads);
            } catch (const fight_too_large& e) {
                // Under --exact the refusal leaves as an exception and ends the run; otherwise it
                // is kept in the view beside the sampled odds used in place of the exact ones.
                if (q.exact) throw;
                v.exact_refused = e.refusal;
                v.odds = sample_fight(v.setup, fallback_sample, q.threads);
            }
        }
        // Tests that a replay was asked for, not its number: 0 earlier draws is still a replay.
        if (q.replay) {
            v.replay = replay_fight(v.setup, *q.replay);
            v.earlier_draws = *q.replay;
        }
    }
    return fights;
}

// What follows the table for one matchup.
std::string listings(const roster& r, const run_request& q, const matchup_view& v) {
    std::ostringstream text;
    if (q.chances) write_knock_out(text, r, v, q.exact);
    if (q.rolls) write_rolls(text, r, v);
    if (q.sequence > 0) write_sequence(text, r, v);
    return text.str();
}

}  // namespace

int run_command(const run_request& q, output_file& file) {
    const roster& r = q.base->r;
    std::vector<matchup> chosen;
    // With --fights-only the list stays empty, so the passes and the report below have no matchup
    // to go through.
    if (!q.fights_only)
        chosen = q.in_fights ? select_in_fights(r, q.f, q.fight_names) : select(r, q.f);
    const bool report = !q.report_file.empty();
    if (report && chosen.size() > report_matchup_limit)
        throw past_limit("--report " + in_message(q.report_file) + ": " +
                         std::to_string(chosen.size()) + " matchups, more than the " +
                         std::to_string(report_matchup_limit) +
                         " a report page draws; narrow them with --attacker, --defender, --move "
                         "or --weapon (or --fights-only)");
    // The fights first: an exact fight's states, the most memory a run
    // takes at once, are gone before the table's cells are kept.
    const std::vector<fight_view> fights = work_out_fights(r, q);

    // The first pass: every matchup's odds, for the warnings and the table.
    const matchup_work odds_only{q.hits, false, 0};
    const matchup_work everything{q.hits, q.rolls, q.sequence};
    std::vector<std::size_t> saturated;
    matchup_table table;
    const matchup_show cells = [&](std::size_t, const matchup_view& v) {
        return matchup_table::cells(r, v);
    };
    // For JSON the empty matchup_show means no cells are made, and the pass serves only to find
    // what saturates.
    work_out_each(r, chosen, odds_only, q.threads, q.json ? matchup_show{} : cells,
                  [&](std::size_t i, const shown_matchup& shown) {
                      if (shown.saturates) saturated.push_back(i);
                      if (!q.json) table.add(r, chosen[i], shown.text);
                  });

    const std::vector<roster_warning> found = roster_warnings(r);
    const std::size_t warnings = found.size() + saturated.size();
    // Roster warnings come first, then the saturated matchups. With 2 roster warnings and
    // saturated holding 4 and 9, there are 4 warnings, and index 3 reads saturated[1], the matchup
    // at 9.
    const auto warning = [&](std::size_t i) {
        return i < found.size() ? found[i]
                                : saturation_warning(r, chosen[saturated[i - found.size()]]);
    };
    // Stopping here comes before the report's file is created or emptied, so a run refused by
    // --strict leaves an earlier report as it was.
    if (!tell_warnings(*q.side.warnings, warnings, warning, q.strict)) return 2;

    if (report) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < warnings; ++i) lines.push_back(warning_line(warning(i)));
        const std::unique_ptr<output_file> page = open_report(q.side, q.report_file);
        write_report(page->stream(), r, work_out_all(r, chosen, odds_only, q.threads),
                     derived_stats(r), fights, {lines, {}});
        // Closed by name because the destructor would hide a failed write.
        page->close();
        if (q.side.report_alone) return 0;
    }

    // The second pass, when there is one, writes as the matchups come.
    std::ostream& out = file.stream();
    const auto written = [&](std::size_t, shown_matchup& shown) {
        out << shown.text;
        file.check();
    };
    if (q.json) {
        write_json_head(out, r);
        // Holds a value only while the array is open, so the handlers below know whether it must
        // be closed before the error is written.
        std::optional<json_array> matchups;
        try {
            if (!q.fights_only) {
                out << ",\n  \"matchups\": ";
                matchups.emplace(out, 4);
                work_out_each(
                    r, chosen, everything, q.threads,
                    [&](std::size_t, const matchup_view& v) {
                        return matchup_json_text(r, v, q.rolls, q.sequence > 0, 4);
                    },
                    [&](std::size_t, shown_matchup& shown) {
                        matchups->add(shown.text);
                        file.check();
                    });
                matchups->close();
                // Emptied so that a failure in the fights does not close the array twice.
                matchups.reset();
            }
            if (!fights.empty())
                out << ",\n  \"fights\": " << json_at(fights_json(r, fights).dump(2), 2);
        } catch (const write_error&) {
            // The output itself has failed, so no error is added to the document.
            throw;
        } catch (const std::bad_alloc&) {
            // Memory that runs out once the document has begun: it ends
            // whole, with the error, which standard error says too.
            const std::string ran_out =
                "memory ran out writing the document of " + in_message(r.file);
            if (matchups) matchups->close();
            write_json_error(out, ran_out);
            throw tool_error(ran_out);
        } catch (const std::exception& e) {
            if (matchups) matchups->close();
            write_json_error(out, error_text(e));
            throw;
        }
        out << "\n}\n";
    } else {
        if (!q.fights_only && table.keeps_rows()) table.write(out, r, chosen);
        if (!q.fights_only && !table.keeps_rows()) {
            // Too many long rows to keep: each worked out again, and written.
            table.write_titles(out);
            work_out_each(r, chosen, odds_only, q.threads, cells,
                          [&](std::size_t i, const shown_matchup& shown) {
                              table.write_row(out, r, chosen[i], shown.text);
                              file.check();
                          });
        }
        file.check();
        if (q.chances || q.rolls || q.sequence > 0)
            work_out_each(
                r, chosen, everything, q.threads,
                [&](std::size_t, const matchup_view& v) { return listings(r, q, v); }, written);
        write_fights(out, r, fights, q.exact);
    }
    return 0;
}

}  // namespace tarnvale_balance
