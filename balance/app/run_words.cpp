/*
 * Turns the words of a command line into one of three commands and its exit status. CLI11 fills
 * local variables, conflicts between the words are checked, the roster is read with its changes
 * into one changed_roster, and sensitivity_command, run_command or sweep_command gets a request
 * pointing at it. The output is standard output or the caller's string, and it is closed here
 * after the command, so that a late write failure still changes the status. Exceptions from these
 * steps become a message on io.err and an error status in the handlers at the end.
 */
#include "app/run_words.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <new>
#include <optional>
#include <thread>

#include "app/command_line.h"
#include "app/memory_budget.h"
#include "app/output_file.h"
#include "app/run_command.h"
#include "app/sensitivity_command.h"
#include "app/sweep_command.h"
#include "compute/fight/fight.h"
#include "compute/matchups.h"
#include "compute/tool_error.h"
#include "compute/worker_pool.h"
#include "show/refusal_text.h"

namespace tarnvale_balance {

// io.err has to point at a stream, as it is used without a test; io.out, io.roster_text and
// io.past_limits may each be null.
int run_words(int argc, char** argv, const run_io& io) {
    CLI::App app{
        "tarnvale-balance: every roll of every matchup of a roster, resolved by the game's own\n"
        "rules, with exact chances.\n\n"
        "A matchup is one character attacking another with one of its moves and one of its\n"
        "weapons. Roll k (a draw's remainder by 1000) comes up 33 times in 32768 draws for k\n"
        "below 768 and 32 times for the rest. The chance to knock out after n hits is the\n"
        "chance that the damages of n hits add up to at least the defender's max HP, each\n"
        "hit's roll taken as an independent draw.\n\n"
        "A roster's fights are worked out over every roll of every attack, exactly, or sampled\n"
        "with the game's own generator (--sample).\n\n"
        "A run takes at most 2,000,000 matchups, and --report at most 1,000: narrow more with\n"
        "--attacker, --defender, --move and --weapon. A roster file holds at most 16 MiB. Whole\n"
        "numbers are read in decimal, without leading zeros; a number has at most 1,000 digits.\n\n"
        "Exit status: 0 on success; 2 on any error: a roster or command line it cannot take, a\n"
        "limit passed, warnings under --strict, or output that cannot be written.\n",
        "tarnvale-balance"};
    // CLI11 writes into these by reference while it parses. An option not given leaves its
    // variable alone, so the values set here are the defaults the commands see.
    std::string roster_file, report_file;
    filters f;
    bool rolls = false, json = false;
    int hits = 5, sequence = 0;
    std::vector<std::string> fight_names;
    bool fights_only = false, exact = false;
    std::uint32_t replay = 0;
    std::uint64_t sample = 0;
    unsigned threads = cores_available();
    std::vector<std::string> sets, varies;
    std::string numbers_from;
    std::optional<std::string> want;
    bool strict = false, matchups_only = false, in_fights = false;
    bool sensitivity = false, all_numbers = false;
    std::uint64_t memory = state_byte_limit;
    app.add_option("roster", roster_file,
                   "The roster: a TOML file of characters, weapons and moves")
        ->required();
    app.add_option("--attacker", f.attacker, "Only matchups with this attacker");
    app.add_option("--defender", f.defender, "Only matchups with this defender");
    app.add_option("--move", f.move, "Only matchups with this move");
    app.add_option("--weapon", f.weapon, "Only matchups with this weapon");
    app.add_flag("--rolls", rolls, "Every roll of each matchup, and its distinct damages' chances");
    // The 5 is also what a run without --hits uses, so whether the option was given is asked of
    // app.count further down.
    add_whole_option(app, "--hits", hits, 1, 64,
                     "Knock-out chances for 1 to N hits, each an independent roll; given, they "
                     "are listed for each matchup")
        ->default_str("5");
    // A sequence left at 0 means none was asked for; the option itself takes no less than 1.
    add_whole_option(app, "--sequence", sequence, 1, 100000,
                     "The first N attacks of a new game in each matchup, as the game rolls them");
    app.add_flag("--json", json, "Everything as one JSON document on standard output");
    app.add_option("--report", report_file,
                   "Also write an HTML report to this file (of at most 1,000 matchups)");
    app.add_option("--fight", fight_names, "Only these of the roster's fights (by default all)");
    app.add_flag("--fights-only", fights_only, "The fights alone, without the matchups");
    app.add_flag(
        "--exact", exact,
        "Each exact chance of a fight and of a knock-out listing as its fraction too, beside "
        "its percentage; and exact odds for every fight, or an error (no fight sampled for want "
        "of them)");
    // The number may be left out. Since 0 draws is a valid request, the option's count, not its
    // value, tells whether a replay is wanted.
    add_whole_option(app, "--replay", replay, 0u, UINT32_MAX,
                     "Each fight as a new game plays it, after N earlier draws of its generator")
        ->expected(0, 1)
        ->default_str("0");
    add_whole_option(app, "--sample", sample, std::uint64_t{2}, sample_limit,
                     "Each fight sampled: N fights of the game's generator, with 95% intervals");
    add_whole_option(app, "--threads", threads, 1u, 256u,
                     "Cores to share the matchups and samples over (by default all)");
    add_memory_option(app, memory);
    // A CLI11 option bound to a vector would go on taking the words after it, the roster's name
    // among them; without extra arguments each --set takes one word and is repeated for more.
    app.add_option("--set", sets,
                   "Change one number of the roster for this run: PATH=VALUE, such as "
                   "character.troll.endurance=20 or weapon.\"troll club\".magnitude=8 (again for "
                   "more)")
        ->allow_extra_args(false);
    app.add_option("--numbers-from", numbers_from,
                   "Take the characters', weapons' and moves' numbers from what a start-up script "
                   "registered (the stand-in engine's record of it), paired in registration order; "
                   "the roster's names, lists, targets and fights stay");
    CLI::Option* vary =
        app.add_option("--vary", varies,
                       "Sweep one number: PATH=FROM..TO[:STEP], a row of headline numbers for each "
                       "value (again for a grid of two)")
            ->allow_extra_args(false);
    app.add_option("--want", want,
                   "With --vary: the values that meet a goal, such as \"ko(3) >= 50% and mean >= "
                   "40\", nearest the roster's own first")
        ->needs(vary);
    app.add_flag("--strict", strict, "Warnings are errors (exit status 2)");
    app.add_flag("--in-fights", in_fights,
                 "Only the matchups the fights (those of --fight, or all) can give: each attacker "
                 "on the other side, with the moves it uses and its first weapon");
    // excludes looks an option up by its name, so --fights-only and --fight have to be declared
    // before this one.
    CLI::Option* only_matchups =
        app.add_flag("--matchups-only", matchups_only, "The matchups alone, without the fights")
            ->excludes("--fights-only")
            ->excludes("--fight");
    CLI::Option* sensitive = app.add_flag(
        "--sensitivity", sensitivity,
        "What moves each fight (those of --fight, or all): every number it uses one step below "
        "and above, exactly, ranked by how far the heroes' chance to win moves");
    std::optional<std::string> toward;
    app.add_option("--toward", toward,
                   "With --sensitivity: for each number the value nearest its own that brings the "
                   "fight closest to a target, such as \"heroes_win ~ 50%\"")
        ->needs(sensitive);
    app.add_flag("--all", all_numbers,
                 "With --sensitivity: every number, not the ten that move most")
        ->needs(sensitive);
    for (const char* single : {"--rolls", "--sequence", "--replay"}) vary->excludes(single);
    // The help names what these exclude in a fixed order: CLI11 would name
    // them in the order of their options' addresses, which differ from one
    // build to another.
    vary->option_text("TEXT ... Excludes: --rolls --sequence --replay");
    // These texts only change the help. A name added to the exclusions above has to be added here
    // too.
    only_matchups->option_text("Excludes: --fight --fights-only");
    // A status here ends the run with no output opened and no roster read.
    if (const std::optional<int> status = parse_command_line(app, argc, argv, *io.err))
        return *status;
    // An output_file can be neither copied nor moved, so it is built in place, in one of the two.
    // Both stand outside the try block, so the output is still there while a handler writes its
    // message.
    std::optional<output_file> standard, kept;
    output_file& out = io.out ? kept.emplace(io.out) : standard.emplace();
    std::ostream& err = *io.err;
    try {
        // Checked here rather than by the parser, so that no other option's
        // help names them.
        const auto refuse_with = [&](const char* option,
                                     std::initializer_list<const char*> others) {
            if (app.count(option) == 0) return;
            for (const char* other : others)
                if (app.count(other) > 0)
                    throw usage_error(std::string(option) + " excludes " + other);
        };
        refuse_with("--in-fights", {"--fights-only"});
        // The first match in this order is the one named: --sensitivity --hits 3 --rolls is
        // refused with "--sensitivity excludes --rolls".
        refuse_with("--sensitivity", {"--vary", "--sample", "--matchups-only", "--rolls",
                                      "--sequence", "--replay", "--in-fights", "--hits"});
        if (varies.size() > 2)
            throw usage_error("--vary is given " + std::to_string(varies.size()) +
                              " times: a sweep varies one number, or two for a grid");
        // When the text is already in memory, roster_file is still passed along with it. base has
        // to outlive the command, whose request holds its address.
        const changed_roster base =
            io.roster_text ? changed_roster_of(roster_file, *io.roster_text, sets, numbers_from)
                           : read_changed_roster(roster_file, sets, numbers_from);
        // Notes are told and the run goes on; they do not change the status here.
        for (const std::string& note : base.notes)
            err << "tarnvale-balance: --numbers-from " << numbers_from << ": " << note << '\n';
        if (sensitivity) {
            const int status = sensitivity_command({&base, fight_names, all_numbers, json, threads,
                                                    toward, report_file, exact, memory, io.side},
                                                   out);
            // Closed inside the try block: the destructor says nothing of a failed write, and the
            // status would be 0.
            out.close();
            return status;
        }
        // The requests are filled by position, so the order has to follow the struct's fields:
        // neighbouring flags swapped would still compile. --hits 5 and no --hits both pass 5 hits,
        // but only the first passes true for chances and gets the listings.
        const int status =
            varies.empty()
                ? run_command({&base, f, fight_names, fights_only, matchups_only, json, strict,
                               rolls, exact, app.count("--hits") > 0, hits, sequence,
                               app.count("--replay") > 0 ? std::optional(replay) : std::nullopt,
                               sample, threads, report_file, in_fights, memory, io.side},
                              out)
                : sweep_command({&base, varies, want, f, fight_names, fights_only, matchups_only,
                                 json, strict, hits, sample, threads, report_file, in_fights,
                                 memory, exact, io.side},
                                out);
        out.close();
        return status;
    } catch (const write_error& e) {
        // write_error and bad_alloc are caught before std::exception, from which both derive; the
        // last handler would otherwise take them.
        err << "tarnvale-balance: " << e.what() << '\n';
        return write_failed_status;
    } catch (const std::bad_alloc&) {
        err << "tarnvale-balance: memory ran out working out the run of " << in_message(roster_file)
            << ": narrow it with the filters, or ask for less\n";
        return 2;
    } catch (const std::exception& e) {
        // Set to true or false in this handler alone. Words the parser refuses, a failed write,
        // memory running out or a run that succeeds leave it as the caller had it.
        if (io.past_limits != nullptr)
            *io.past_limits = dynamic_cast<const past_limit*>(&e) != nullptr ||
                              dynamic_cast<const fight_too_large*>(&e) != nullptr;
        err << "tarnvale-balance: " << error_text(e) << '\n';
        return 2;
    }
}

}  // namespace tarnvale_balance
