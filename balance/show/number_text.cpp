/*
 * Writes exact rationals as fractions, decimals and percentages, and byte counts with a unit.
 * Digits come from whole-number arithmetic on numerator and denominator, with the point set in
 * afterwards; percent_text() builds on decimal_text() and tries more decimals until the result is
 * honest.
 */
#include "show/number_text.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tarnvale_balance {

std::string fraction_text(const cpp_rational& x) {
    const cpp_int p = numerator(x), q = denominator(x);
    if (q == 1) return p.str();
    return p.str() + "/" + q.str();
}

std::string decimal_text(const cpp_rational& x, int decimals) {
    const bool negative = x < 0;
    const cpp_int scale = boost::multiprecision::pow(cpp_int(10), static_cast<unsigned>(decimals));
    const cpp_rational scaled = (negative ? cpp_rational(-x) : x) * scale;
    // Adding half before a division that rounds down rounds halves up, which is away from zero as
    // the sign was taken off first. 2.345 at two decimals is 469/2 when scaled: (938 + 2) / 4 =
    // 235, so "2.35".
    const cpp_int rounded =
        (numerator(scaled) * 2 + denominator(scaled)) / (denominator(scaled) * 2);
    const std::size_t places = static_cast<std::size_t>(decimals);
    std::string digits = rounded.str();
    // Leaves at least one digit before the point: 5 at two places becomes "005", then "0.05".
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - places);
    if (decimals > 0) text += "." + digits.substr(digits.size() - places);
    // A negative number that rounds to zero loses its sign.
    return (negative && rounded != 0 ? "-" : "") + text;
}

std::string percent_text(const cpp_rational& chance) {
    if (chance <= 0) return "0%";
    if (chance >= 1) return "100%";
    const cpp_rational percent = chance * 100;
    // Ends because the chance lies strictly between 0 and 1. 99.9996% gives 100.00, then 100.000,
    // then 99.9996.
    for (int decimals = 2;; ++decimals) {
        const std::string text = decimal_text(percent, decimals);
        const std::string zero = decimal_text(0, decimals), whole = decimal_text(100, decimals);
        if (text != zero && text != whole) return text + "%";
    }
}

namespace {

cpp_int power_of_ten(unsigned n) {
    return boost::multiprecision::pow(cpp_int(10), n);
}

}  // namespace

std::string decimal_number_text(const cpp_rational& x) {
    cpp_int q = denominator(x);
    unsigned twos = 0, fives = 0;
    while (q % 2 == 0) q /= 2, ++twos;
    while (q % 5 == 0) q /= 5, ++fives;
    // Only twos and fives in the denominator give a finite decimal. For 1/40 they are three and
    // one, so three places: 1000 / 40 = 25, "0.025".
    if (q != 1) return fraction_text(x);
    const unsigned places = std::max(twos, fives);
    const cpp_int scaled = abs(numerator(x)) * power_of_ten(places) / denominator(x);
    std::string digits = scaled.str();
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - places);
    if (places > 0) text += "." + digits.substr(digits.size() - places);
    return (x < 0 ? "-" : "") + text;
}

std::string memory_size_text(std::uint64_t bytes) {
    // The largest unit that divides evenly wins: 1536 MiB gives "1536M". Zero is kept out, as it
    // would divide evenly into "0G".
    for (const auto& [shift, unit] : {std::pair{30, "G"}, std::pair{20, "M"}, std::pair{10, "K"}})
        if (bytes > 0 && bytes % (std::uint64_t{1} << shift) == 0)
            return std::to_string(bytes >> shift) + unit;
    return std::to_string(bytes) + " bytes";
}

}  // namespace tarnvale_balance
