// Arbitrary bytes shown safely in a message, a terminal or a table: a name
// from a script or a roster, a path from the command line. Nothing it returns
// can move a terminal's cursor, change its colours, hide text or break a line:
//
//   - control and format characters (NUL and the rest of C0, DEL, C1, the
//     soft hyphen, the zero-width and direction marks, the line and paragraph
//     separators, the byte-order mark) as their code points: "U+001B";
//   - a byte that begins no well-formed UTF-8 character (a stray continuation
//     byte, an overlong form, a surrogate, a code beyond U+10FFFF, a sequence
//     cut short) as "\x93";
//   - every other character beyond ASCII as its code point
//     (beyond_ascii::as_code_points: the text stays ASCII, as the stand-in's
//     errors show it), or as it is (beyond_ascii::kept: "Grüngift" stays
//     readable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnvale {

enum class beyond_ascii { as_code_points, kept };

// One character of UTF-8 text at a byte position: its code point and length,
// or valid == false and length 1 for a byte that begins no well-formed one.
struct utf8_character {
    std::uint32_t code = 0;
    std::size_t length = 1;
    bool valid = false;
};

inline utf8_character utf8_character_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};
    // The second byte's range rules out overlong forms, surrogates and codes
    // beyond U+10FFFF.
    std::size_t length = 0;
    std::uint32_t code = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        code = lead & 0x1fu;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        code = lead & 0x0fu;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        code = lead & 0x07u;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    }
    if (length == 0 || at + length > text.size()) return {lead, 1, false};
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(k);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf)) return {lead, 1, false};
        code = code << 6 | (next & 0x3fu);
    }
    return {code, length, true};
}

// Characters that are no glyph but act on how text is laid out or read.
constexpr bool is_control_or_format(std::uint32_t code) {
    return code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0xad || code == 0x61c ||
           (code >= 0x200b && code <= 0x200f) || (code >= 0x2028 && code <= 0x202e) ||
           (code >= 0x2060 && code <= 0x206f) || code == 0xfeff;
}

inline std::string shown_text(std::string_view text,
                              beyond_ascii mode = beyond_ascii::as_code_points) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const utf8_character c = utf8_character_at(text, at);
        if (!c.valid) {
            const auto byte = static_cast<unsigned char>(text[at]);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xf];
        } else if (c.code >= 0x80 && mode == beyond_ascii::kept && !is_control_or_format(c.code)) {
            out.append(text, at, c.length);
        } else if (c.code >= 0x80 || is_control_or_format(c.code)) {
            std::string hex;
            for (std::uint32_t rest = c.code; rest != 0 || hex.size() < 4; rest >>= 4)
                hex.insert(hex.begin(), digits[rest & 0xf]);
            out += "U+" + hex;
        } else {
            out += static_cast<char>(c.code);
        }
        at += c.length;
    }
    return out;
}

// Text of several lines (a message that lists names, a table): each line as
// shown_text shows it, the line breaks between them kept.
inline std::string shown_lines(std::string_view text, beyond_ascii mode = beyond_ascii::kept) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find('\n', at);
        out += shown_text(text.substr(at, end == std::string_view::npos ? end : end - at), mode);
        if (end == std::string_view::npos) return out;
        out += '\n';
        at = end + 1;
    }
}

}  // namespace tarnvale
