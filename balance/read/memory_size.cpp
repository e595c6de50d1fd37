/*
 * Turns the words of --memory into bytes in one pass: digits, then at most one unit letter in
 * either case, then the end of the text. Both overflow checks stand before the arithmetic they
 * guard, so a huge size is refused rather than wrapped round to a small one.
 */
#include "read/memory_size.h"

#include <cctype>
#include <limits>

#include "compute/matchups.h"

namespace tarnvale_balance {

std::uint64_t read_memory_size(const std::string& words) {
    const auto wrong = [&](const std::string& why) {
        return usage_error("--memory " + words + ": " + why);
    };
    const std::string expected =
        "expected a whole number of bytes, or of K, M, G or T (1024 bytes, 1024 K, ...), such as "
        "512M or 4G";
    std::size_t at = 0;
    std::uint64_t number = 0;
    for (; at < words.size() && std::isdigit(static_cast<unsigned char>(words[at])); ++at) {
        const unsigned digit = static_cast<unsigned>(words[at] - '0');
        // Rearranged from number * 10 + digit > max, which could itself overflow: after
        // 1844674407370955161 a 5 is still taken, a 6 is refused.
        if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            throw wrong("more bytes than any machine has");
        number = number * 10 + digit;
    }
    if (at == 0) throw wrong(expected);
    int shift = 0;
    if (at < words.size()) {
        switch (std::toupper(static_cast<unsigned char>(words[at]))) {
            case 'K':
                shift = 10;
                break;
            case 'M':
                shift = 20;
                break;
            case 'G':
                shift = 30;
                break;
            case 'T':
                shift = 40;
                break;
            default:
                throw wrong(expected);
        }
        ++at;
    }
    if (at != words.size()) throw wrong(expected);
    // For T the largest number is 2^24 - 1, so 16777215T passes and 16777216T is refused.
    if (number > (std::numeric_limits<std::uint64_t>::max() >> shift))
        throw wrong("more bytes than any machine has");
    const std::uint64_t bytes = number << shift;
    if (bytes < (std::uint64_t{1} << 20)) throw wrong("an exact fight needs at least 1M");
    return bytes;
}

}  // namespace tarnvale_balance
