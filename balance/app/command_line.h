// The command line read by CLI11, the same way for every command.
#pragma once

#include <optional>

namespace CLI {
class App;
}

namespace tarnvale_balance {

// Reads the command line into app: nothing when the command goes on, or the
// exit status to end with, CLI11's message written: 0 after --help, 2 for a
// command line that is wrong.
std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv);

}  // namespace tarnvale_balance
