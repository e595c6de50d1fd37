// Text the tools write for others to read (JSON, SVG, HTML) from names and
// file names they were given: a roster's file name comes from the command
// line and may be any bytes, but a JSON document or an SVG picture with a
// byte that is no part of a UTF-8 character is no longer valid.
#pragma once

#include <string>
#include <string_view>

namespace tarnvale {

// The text with every byte that does not belong to a well-formed UTF-8
// character (a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate, a code point past U+10FFFF) shown as the four
// characters \xNN, NN its value in lower-case hexadecimal. Well-formed text
// comes back unchanged.
std::string utf8_text(std::string_view text);

// One byte as that text: "\\x" and two hexadecimal digits.
std::string byte_text(unsigned char byte);

}  // namespace tarnvale
