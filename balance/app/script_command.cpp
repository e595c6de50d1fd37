/*
 * Reads a roster and writes its registration script to standard output, turning a failure thrown
 * on the way into one line on standard error and status 2.
 */
#include "app/script_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <new>

#include "app/command_line.h"
#include "app/output_file.h"
#include "compute/tool_error.h"
#include "read/roster_file.h"
#include "show/script_text.h"

namespace tarnvale_balance {

int script_command(int argc, char** argv) {
    CLI::App app{
        "tarnvale-balance script: the registration part of a start-up script for a roster,\n"
        "to paste into the script: its characters (stat_register_a, stat_register_b), weapons\n"
        "(weapon_register) and moves (move_register, move_set_magnitude, move_set_mastery,\n"
        "move_set_effect) with the roster's numbers, in the roster's order, which gives the\n"
        "ids, each id kept in a name after its entry.\n\n"
        "Exit status: 0 on success; 2 on any error: a roster it cannot read or write as a\n"
        "script, a wrong command line, or output that cannot be written.\n",
        "tarnvale-balance script"};
    std::string roster_file;
    app.add_option("roster", roster_file, "The roster (TOML)")->required();
    if (const std::optional<int> status = parse_command_line(app, argc, argv)) return *status;
    try {
        // The script is made whole before the output is set up, so a roster that cannot be read or
        // written as a script leaves standard output empty.
        const std::string lines = registration_script(read_roster(roster_file));
        output_file out;
        out.stream() << lines;
        // A failed write is thrown here at the latest; left to the destructor, it would go unsaid
        // and the status would be 0.
        out.close();
        return 0;
    } catch (const std::bad_alloc&) {
        // Caught apart from the other exceptions because its own what() says nothing of the
        // roster.
        std::cerr << "tarnvale-balance script: memory ran out writing the script of "
                  << in_message(roster_file) << "\n";
        return 2;
    } catch (const std::exception& e) {
        // A failed write among them.
        std::cerr << "tarnvale-balance script: " << e.what() << '\n';
        return 2;
    }
}

}  // namespace tarnvale_balance
