/*
 * Converts between decimal text and a var, which counts steps of 1/1024, using integers only.
 */
#include "standin/number_text.h"

#include <cctype>
#include <cstdint>

namespace standin {

bool parse_var(const std::string& text, var* raw) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    const std::size_t whole_begin = i;
    std::int64_t whole = 0;
    // Stopping once whole passes 4194304 prevents overflow; digits left over fail the end-of-text
    // test below.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
           whole <= (1 << 22))
        whole = whole * 10 + (text[i++] - '0');
    if (i == whole_begin) return false;
    std::int64_t fraction = 0, scale = 1;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fraction_begin = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
               scale < 10000000000) {
            fraction = fraction * 10 + (text[i++] - '0');
            scale *= 10;
        }
        if (i == fraction_begin) return false;
    }
    if (i != text.size()) return false;
    // Exact decimal arithmetic: no double rounding can move a value across a
    // step of 1/1024.
    const std::int64_t magnitude = whole * 1024 + fraction * 1024 / scale;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    *raw = static_cast<var>(value);
    return true;
}

std::string format_var(var raw) {
    // Widened before negating, since INT32_MIN has no positive counterpart in 32 bits.
    const std::int64_t magnitude = raw < 0 ? -static_cast<std::int64_t>(raw) : raw;
    std::string text = (raw < 0 ? "-" : "") + std::to_string(magnitude / 1024);
    // 1/1024 = 0.0009765625: ten decimal digits show every var exactly.
    std::int64_t fraction = magnitude % 1024 * 9765625;
    if (fraction == 0) return text;
    std::string digits = std::to_string(fraction);
    // Restores leading zeros: raw 1 gives 9765625, padded to 0009765625 and shown as 0.0009765625.
    // Raw 2560 gives 5000000000, trimmed to 2.5.
    digits.insert(0, 10 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    return text + "." + digits;
}

}  // namespace standin
