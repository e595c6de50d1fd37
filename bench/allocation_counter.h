// Counts heap allocations made anywhere in the process, the plug-in included:
// the benchmark program defines malloc and its kin, and the dynamic linker
// binds every library's calls to these.
#pragma once

#include <cstddef>

namespace tarnvale_bench {

// Allocations since the program started.
std::size_t allocations();

}  // namespace tarnvale_bench
