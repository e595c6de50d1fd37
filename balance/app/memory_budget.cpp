/*
 * Finds how much memory an exact fight's states may take. The machine's physical memory gives a
 * default, which add_memory_option stores before parsing and --memory then overwrites.
 */
#include "app/memory_budget.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "compute/fight/fight.h"
#include "compute/matchups.h"
#include "read/memory_size.h"

namespace tarnvale_balance {

std::uint64_t physical_memory() {
#if defined(_WIN32)
    MEMORYSTATUSEX status;
    // GlobalMemoryStatusEx fails unless the structure's size is set before the call.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
#else
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
    // Widened before multiplying: 2,097,152 pages of 4096 bytes are 8 GiB, which a 32-bit long
    // cannot hold.
    return pages > 0 && page > 0
               ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page)
               : 0;
#endif
}

std::uint64_t default_memory_budget() {
    const std::uint64_t physical = physical_memory();
    if (physical == 0) return state_byte_limit;
    const std::uint64_t megabyte = std::uint64_t{1} << 20;
    // The division rounds down to whole megabytes: 7,901 MiB gives 3,950, not 3,950.5. The max
    // keeps a machine with less than 2 MiB from getting 0.
    const std::uint64_t half = std::max(megabyte, physical / 2 / megabyte * megabyte);
    return sizeof(void*) < 8 ? std::min(half, state_byte_limit) : half;
}

void add_memory_option(CLI::App& app, std::uint64_t& budget) {
    budget = default_memory_budget();
    app.add_option_function<std::string>(
           "--memory",
           [&budget](const std::string& words) {
               // Said as every wrong command line is, with exit status 2.
               try {
                   budget = read_memory_size(words);
               } catch (const usage_error& e) {
                   // parse_command_line catches only CLI::ParseError, so a usage_error let through
                   // would escape it and give no exit status 2.
                   throw CLI::ValidationError(e.what());
               }
           },
           // The same words on every build and machine: the help is held to
           // one golden file.
           "The most an exact fight's states may take, such as 512M or 4G (K, M, G: 1024 bytes, "
           "1024 K, ...), and with them its states at one step (one for each 192 bytes, at "
           "least 4,194,304); by default half the physical memory, at most 768M in a 32-bit "
           "build")
        ->type_name("SIZE");
}

}  // namespace tarnvale_balance
