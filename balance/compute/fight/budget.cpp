#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "compute/fight/fight.h"

namespace tarnvale_balance {

exact_limits within_budget(std::uint64_t budget) {
    exact_limits limits;
    limits.bytes = budget;
    limits.states = static_cast<std::size_t>(std::min<std::uint64_t>(
        std::max<std::uint64_t>(budget / budget_bytes_per_state, state_limit), SIZE_MAX));
    return limits;
}

std::string memory_size_text(std::uint64_t bytes) {
    for (const auto& [shift, unit] : {std::pair{30, "G"}, std::pair{20, "M"}, std::pair{10, "K"}})
        if (bytes > 0 && bytes % (std::uint64_t{1} << shift) == 0)
            return std::to_string(bytes >> shift) + unit;
    return std::to_string(bytes) + " bytes";
}

}  // namespace tarnvale_balance
