/*
 * Compares two rosters and reports what changed from the first to the second. The options are
 * bound to local variables and parsed, both rosters are read, and diff_rosters does the whole
 * comparison with the chosen hits, sample, threads and memory budget. Its result is written once,
 * as JSON or text, and whether it is empty decides between status 0 and 1; exceptions after
 * parsing give status 2.
 */
#include "app/diff_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <new>
#include <thread>

#include "app/command_line.h"
#include "app/memory_budget.h"
#include "app/output_file.h"
#include "compute/fight/fight.h"
#include "compute/tool_error.h"
#include "compute/worker_pool.h"
#include "read/roster_file.h"
#include "show/diff_output.h"
#include "show/refusal_text.h"

namespace tarnvale_balance {

int diff_command(int argc, char** argv) {
    CLI::App app{
        "tarnvale-balance diff: two rosters compared. First the inputs that differ: every number,\n"
        "list and word of each character, weapon, move and fight of both (old -> new), and the\n"
        "entries in one roster only. Then every matchup and fight of both is worked out and\n"
        "paired by its names; those of which any number the tool shows changed are listed,\n"
        "old -> new, the largest change first (a matchup's damage, mean, critical hit, max HP,\n"
        "knock-out line, knock-out after --hits hits and hits to 50%; a fight's outcomes, mean\n"
        "rounds, each fighter's max HP and EP, falls, mean HP left and mean damage dealt, and the\n"
        "chances that it ends in each round), then those that appear or disappear. Each roster\n"
        "may have at most 400,000 matchups.\n\n"
        "Exit status: 0 when no input and no shown number differs; 1 when any does; 2 on any\n"
        "error: a roster it cannot read, a wrong command line, a limit passed, or output that\n"
        "cannot be written.\n",
        "tarnvale-balance diff"};
    std::string old_file, new_file;
    bool json = false;
    int hits = 5;
    // 0 stands for an option not given: --sample takes nothing below 2, so the command line cannot
    // set it.
    std::uint64_t sample = 0;
    unsigned threads = cores_available();
    app.add_option("old", old_file, "The roster before (TOML)")->required();
    app.add_option("new", new_file, "The roster after (TOML)")->required();
    // The default "5" is only the text the help shows; it and the starting value of hits have to
    // be changed together.
    add_whole_option(app, "--hits", hits, 1, 64, "The knock-out chance compared: after N hits")
        ->default_str("5");
    app.add_flag("--json", json, "Everything as one JSON document on standard output");
    add_whole_option(app, "--sample", sample, std::uint64_t{2}, sample_limit,
                     "Each fight sampled: N fights of the game's generator (as the balance run's)");
    // The template deduces its type from the variable and both bounds, so all three must agree: a
    // plain 1 instead of 1u is an int and would not compile.
    add_whole_option(app, "--threads", threads, 1u, 256u,
                     "Cores to share the matchups over (by default all)");
    std::uint64_t memory = 0;
    // Replaces the 0 with the machine's default at once, so memory holds a budget even when
    // --memory is not given.
    add_memory_option(app, memory);
    if (const std::optional<int> status = parse_command_line(app, argc, argv)) return *status;
    try {
        const roster old_r = read_roster(old_file);
        const roster new_r = read_roster(new_file);
        // The same hits goes to the comparison here and to the writer below, so that the output
        // speaks of the count that was compared.
        const roster_diff d = diff_rosters(old_r, new_r, hits, sample, threads, memory);
        output_file out;
        if (json)
            write_diff_json(out.stream(), d, old_file, new_file, hits);
        else
            write_diff_text(out.stream(), d, old_file, new_file, hits);
        out.close();
        // Reached only when close did not throw, so differences that could not be written give 2
        // and not 1.
        return d.empty() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "tarnvale-balance diff: memory ran out comparing " << in_message(old_file)
                  << " and " << in_message(new_file) << '\n';
        return 2;
    } catch (const std::exception& e) {
        // A failed write among them.
        std::cerr << "tarnvale-balance diff: " << error_text(e) << '\n';
        return 2;
    }
}

}  // namespace tarnvale_balance
