/*
 * Compares a file of recorded registrations with a roster and reports the differences on standard
 * output. Both files are read into memory, compare_registrations makes the list of differences,
 * and that list is both what is written and what decides between status 0 and 1. An exception on
 * the way is caught at the end and gives status 2.
 */
#include "app/compare_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <new>

#include "app/command_line.h"
#include "app/output_file.h"
#include "compute/tool_error.h"
#include "read/registrations_file.h"
#include "show/registrations_output.h"

namespace tarnvale_balance {

int compare_command(int argc, char** argv) {
    CLI::App app{
        "tarnvale-balance compare: what a start-up script registered, as the stand-in engine\n"
        "recorded it (STANDIN_REGISTRATIONS), held against a roster. The characters, weapons\n"
        "and moves of each are paired in registration order, the order that gives the ids;\n"
        "each difference is a line with both places: the script's line, and the roster's. A\n"
        "level is the first the script uses the character at; numbers compare as the plug-in\n"
        "takes them; a weapon's file and a move's action and effect where the roster gives\n"
        "them.\n\n"
        "Exit status: 0 when they agree; 1 when anything differs; 2 on any error: a file it\n"
        "cannot read, a wrong command line, or output that cannot be written.\n",
        "tarnvale-balance compare"};
    std::string registrations_file, roster_file;
    app.add_option("registrations", registrations_file,
                   "The script's registrations, as the stand-in engine wrote them")
        ->required();
    app.add_option("roster", roster_file, "The roster the script is to register (TOML)")
        ->required();
    // A status here ends the command before either file is opened: 0 after --help was written, 2
    // for a wrong command line.
    if (const std::optional<int> status = parse_command_line(app, argc, argv)) return *status;
    try {
        // The registrations are read first, so when neither file can be read the message is about
        // them.
        const script_registrations s = read_registrations(registrations_file);
        const roster r = read_roster(roster_file);
        const std::vector<registration_difference> differences = compare_registrations(s, r);
        output_file out;
        write_registration_differences(out.stream(), s, r, differences);
        // Throws when the list could not be written, so that case ends with status 2 and never
        // reaches the 0 or 1 below.
        out.close();
        return differences.empty() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "tarnvale-balance compare: memory ran out comparing "
                  << in_message(registrations_file) << " and " << in_message(roster_file) << "\n";
        return 2;
    } catch (const std::exception& e) {
        // A failed write among them.
        std::cerr << "tarnvale-balance compare: " << e.what() << '\n';
        return 2;
    }
}

}  // namespace tarnvale_balance
