// The errors tarnvale-balance reports to the designer. Their messages name
// characters, moves, files and lines, and a name may hold any bytes: each
// message is shown (common/shown_text.h, line breaks kept) as it is made, so
// what() never stops short at a NUL in a name and never carries a terminal's
// escape.
#pragma once

#include <stdexcept>
#include <string_view>

#include "common/shown_text.h"

namespace tarnvale_balance {

struct tool_error : std::runtime_error {
    explicit tool_error(std::string_view message)
        : std::runtime_error(tarnvale::shown_lines(message)) {}
};

}  // namespace tarnvale_balance
