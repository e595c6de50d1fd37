// A goal as --want writes it (compute/goal.h gives its grammar), read into
// the comparisons a sweep judges.
#pragma once

#include <string_view>

#include "compute/goal.h"

namespace tarnvale_balance {

// A goal that cannot be read is a usage_error naming the column and what
// was expected there.
goal read_goal(std::string_view text);

}  // namespace tarnvale_balance
