// Text of a script or a declarations file as the stand-in's errors show it:
// ASCII only, with every other character as its code point ("U+201C"), a
// byte that is no UTF-8 as "\x93", and a long piece cut short.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/shown_text.h"

namespace standin {

inline std::string shown(std::string_view text) {
    return tarnvale::shown_text(text, tarnvale::beyond_ascii::as_code_points);
}

// In double quotes; a piece longer than quoted_at_most bytes shows its first
// characters and says how long it is, so a hostile line cannot make an error
// as long as itself.
constexpr std::size_t quoted_at_most = 64;

inline std::string quoted(std::string_view text) {
    if (text.size() <= quoted_at_most) return "\"" + shown(text) + "\"";
    std::size_t head = 0;
    while (head < quoted_at_most) {
        const std::size_t next = head + tarnvale::utf8_character_at(text, head).length;
        if (next > quoted_at_most) break;
        head = next;
    }
    return "\"" + shown(text.substr(0, head)) + "...\" (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace standin
