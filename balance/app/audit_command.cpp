/*
 * Runs one audit from its command line to its exit status. The options are bound to local
 * variables, parse_command_line fills them or ends the command, and then the roster, if one is
 * named, and the log go to audit_accounts. Its one result feeds both the HTML page and the summary
 * or JSON, and what it found chooses between status 0 and 1. All work after parsing stands in one
 * try block, so an exception from reading, auditing or writing becomes a message on standard error
 * and status 2.
 */
#include "app/audit_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <new>
#include <thread>

#include "app/command_line.h"
#include "app/output_file.h"
#include "compute/tool_error.h"
#include "compute/worker_pool.h"
#include "read/damage_log.h"
#include "read/roster_file.h"
#include "show/audit_output.h"
#include "show/html/audit_report.h"

namespace tarnvale_balance {

int audit_command(int argc, char** argv) {
    CLI::App app{
        "tarnvale-balance audit: checks a damage log (the game's log.txt) against the game's\n"
        "rules. Every account's inputs are read from its lines and every line is worked out\n"
        "again by the plug-in's own rules and number formatter, and compared text for text.\n"
        "With a roster, each account is matched to the roster's weapon and move of its ID\n"
        "(the game registers them in the roster's order) and to the characters whose numbers\n"
        "it shows. Statistics compare the critical hits and the rolls with their exact chances.\n"
        "Every finding begins FILE:LINE: account N:. A log holds at most 1 GiB.\n\n"
        "Exit status: 0 when every account follows the rules, with --roster matches the roster,\n"
        "and with --locate lies in its place: the attacks of one game in order, no gap, none\n"
        "out of place, out of order or repeated, and enough rolls to single out the state.\n"
        "1 when anything was found: an account the rules do not explain, an error in reading,\n"
        "an account the roster does not match, or with --locate a gap, an account out of place,\n"
        "out of order or repeated, a second game, a log too short or too disordered to place,\n"
        "or rolls of no state. 2 on any error: a log or roster it cannot read, a wrong command\n"
        "line, or output that cannot be written.\n",
        "tarnvale-balance audit"};
    std::string log_file, roster_file, report_file;
    bool json = false, locate = false;
    unsigned threads = cores_available();
    app.add_option("log", log_file, "The damage log")->required();
    app.add_option("--roster", roster_file, "Match every account to this roster (TOML)");
    app.add_flag("--json", json, "Everything as one JSON document on standard output");
    app.add_option("--report", report_file,
                   "Also write the audit's page (HTML, the balance report's sibling) to this file");
    app.add_flag("--locate", locate,
                 "Find the accounts' rolls in the game's random generator: which attacks of "
                 "which game they are, how strongly the rolls say so, and every gap and account "
                 "out of place");
    add_whole_option(app, "--threads", threads, 1u, 256u,
                     "Cores to search the generator's states on (by default all)");
    if (const std::optional<int> status = parse_command_line(app, argc, argv)) return *status;
    try {
        // Declared outside the if because options keeps the roster's address, and the page and the
        // output still reach it through view.
        roster r;
        audit_options options;
        if (!roster_file.empty()) {
            r = read_roster(roster_file);
            options.r = &r;
            // Matches account by account are asked for only with a roster and JSON output
            // together.
            options.matches_per_account = json;
        }
        options.locate = locate;
        options.threads = threads;
        log_reader reader(log_file, log_file);
        const audit_result result = audit_accounts(reader, options);
        const audit_view view{options.r, locate};
        // The page is written and closed before standard output is opened, so a page that fails
        // ends the command with status 2 and no summary or JSON.
        if (!report_file.empty()) {
            output_file page(report_file, "the page " + in_message(report_file));
            write_audit_report(page.stream(), result, view);
            page.close();
        }
        output_file out;
        if (json)
            write_audit_json(out.stream(), result, view);
        else
            write_audit_summary(out.stream(), result, view);
        // close throws when a write failed, so it comes before the status is chosen; the
        // destructor closes too but reports nothing.
        out.close();
        // With the rules and the roster satisfied but something found in the location, --locate
        // makes this false and the status 1; without the option the last term is true whatever the
        // result holds.
        const bool clean = result.follows_everything() && result.matches_everything() &&
                           !(locate && result.location_found_anything());
        return clean ? 0 : 1;
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so its clause has to stand first or it would
        // never be reached.
        std::cerr << "tarnvale-balance audit: memory ran out auditing " << in_message(log_file)
                  << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "tarnvale-balance audit: " << e.what() << '\n';
        return 2;
    }
}

}  // namespace tarnvale_balance
