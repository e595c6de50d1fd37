// The errors tarnvale-balance reports to the designer. Their messages name
// characters, moves, files and lines, and a name may hold any bytes: each
// message is shown (common/shown_text.h) as it is made, so what() never
// stops short at a NUL in a name, never carries a terminal's escape, and is
// one line: a line feed in a name or a path shows as U+000A, and so never
// starts a line of its own that reads as the program's.
#pragma once

#include <stdexcept>
#include <string_view>

#include "common/shown_text.h"

namespace tarnvale_balance {

struct tool_error : std::runtime_error {
    explicit tool_error(std::string_view message)
        : std::runtime_error(tarnvale::shown_text(message, tarnvale::beyond_ascii::kept)) {}
};

}  // namespace tarnvale_balance
