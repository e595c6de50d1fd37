#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "compute/fight/fight.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tarnvale_balance {

exact_limits within_budget(std::uint64_t budget) {
    exact_limits limits;
    limits.bytes = budget;
    limits.states = static_cast<std::size_t>(std::min<std::uint64_t>(
        std::max<std::uint64_t>(budget / budget_bytes_per_state, state_limit), SIZE_MAX));
    return limits;
}

exact_limits side_by_side_within(std::uint64_t budget, std::atomic<std::uint64_t>& held) {
    exact_limits limits = within_budget(budget);
    limits.bytes = budget / 3 * 2;
    limits.side_by_side = &held;
    return limits;
}

void give_back_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::string memory_size_text(std::uint64_t bytes) {
    for (const auto& [shift, unit] : {std::pair{30, "G"}, std::pair{20, "M"}, std::pair{10, "K"}})
        if (bytes > 0 && bytes % (std::uint64_t{1} << shift) == 0)
            return std::to_string(bytes >> shift) + unit;
    return std::to_string(bytes) + " bytes";
}

}  // namespace tarnvale_balance
