/*
 * Turns a byte budget into an exact fight's limits, alone or beside others, and returns free heap
 * memory under glibc.
 */
#include <algorithm>
#include <cstdint>

#include "compute/fight/fight.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tarnvale_balance {

exact_limits within_budget(std::uint64_t budget) {
    exact_limits limits;
    limits.bytes = budget;
    // However small the budget, at least state_limit states are allowed.
    limits.states = static_cast<std::size_t>(std::min<std::uint64_t>(
        std::max<std::uint64_t>(budget / budget_bytes_per_state, state_limit), SIZE_MAX));
    return limits;
}

exact_limits side_by_side_within(std::uint64_t budget, std::atomic<std::uint64_t>& held) {
    exact_limits limits = within_budget(budget);
    // Dividing first avoids overflow: 8 bytes give 4.
    limits.bytes = budget / 3 * 2;
    limits.side_by_side = &held;
    return limits;
}

void give_back_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace tarnvale_balance
