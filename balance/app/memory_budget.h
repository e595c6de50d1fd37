// --memory SIZE: the budget of an exact fight's states, as the command line
// gives it, and the one it takes by default from the machine.
#pragma once

#include <cstdint>

namespace CLI {
class App;
}

namespace tarnvale_balance {

// The physical memory of this machine, or 0 when the system does not say.
std::uint64_t physical_memory();

// A safe share of the physical memory: half of it, in whole megabytes, so
// that the states leave room for what the run holds beside them and for
// the rest of the machine. A 32-bit build takes at most state_byte_limit,
// which a 32-bit process has room for; so does a machine that does not say
// its memory.
std::uint64_t default_memory_budget();

// Adds --memory to a command, its default (the rule --help states) in
// budget.
void add_memory_option(CLI::App& app, std::uint64_t& budget);

}  // namespace tarnvale_balance
