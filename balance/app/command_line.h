// The command line read by CLI11, the same way for every command.
#pragma once

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace tarnvale_balance {

// Reads the command line into app: nothing when the command goes on, or the
// exit status to end with. After --help, 0 with the help written through
// the checked output (app/output_file.h), or 2 with the reason when that
// write fails; for a command line that is wrong, 2 with CLI11's message on
// err (by default standard error), every long word of the command line in it cut short as
// in_message cuts it (compute/tool_error.h).
std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv,
                                      std::ostream& err = std::cerr);

// An option of one whole number from least to most, read in decimal by
// read_whole (read/decimal.h) and never by CLI11, which reads 010 as 8 and
// 0x10 as 16: a leading zero, another base's form or any other text is
// refused with the option's name and what it found.
// T is int, unsigned or std::uint64_t.
template <class T>
CLI::Option* add_whole_option(CLI::App& app, const std::string& name, T& value, T least, T most,
                              const std::string& description);

}  // namespace tarnvale_balance
