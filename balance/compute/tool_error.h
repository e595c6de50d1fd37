// The errors tarnvale-balance reports to the designer. Their messages name
// characters, moves, files and lines, and a name may hold any bytes: each
// message is shown (common/shown_text.h) as it is made, so what() never
// stops short at a NUL in a name, never carries a terminal's escape, and is
// one line: a line feed in a name or a path shows as U+000A, and so never
// starts a line of its own that reads as the program's.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/shown_text.h"

namespace tarnvale_balance {

struct tool_error : std::runtime_error {
    explicit tool_error(std::string_view message)
        : std::runtime_error(tarnvale::shown_text(message, tarnvale::beyond_ascii::kept)) {}
};

// A message quotes at most this many bytes of a word of the command line
// (or of a file's text): a path, a name or a goal of 100 KB makes a message
// of a few hundred bytes, not of 100 KB.
inline constexpr std::size_t quoted_bytes = 200;

// text as a message quotes it: whole up to quoted_bytes; past them its
// first quoted_bytes (no UTF-8 character cut in two), "…" and its length:
// "aaaa… (102400 bytes)".
inline std::string in_message(std::string_view text) {
    if (text.size() <= quoted_bytes) return std::string(text);
    std::size_t cut = 0;
    for (std::size_t next; cut < text.size(); cut = next) {
        next = cut + tarnvale::utf8_character_at(text, cut).length;
        if (next > quoted_bytes) break;
    }
    return std::string(text.substr(0, cut)) + "\xE2\x80\xA6 (" + std::to_string(text.size()) +
           " bytes)";
}

}  // namespace tarnvale_balance
