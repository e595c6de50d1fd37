#include "read/decimal.h"

#include <cctype>

namespace tarnvale_balance {

namespace {

bool digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

cpp_int power_of_ten(unsigned n) {
    return boost::multiprecision::pow(cpp_int(10), n);
}

}  // namespace

std::optional<cpp_rational> read_decimal(std::string_view s) {
    constexpr long long limit = decimal_exponent_limit;
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    cpp_int mantissa = 0;
    long long exponent = 0;
    const std::size_t first = i;
    for (; i < s.size() && digit(s[i]); ++i) mantissa = mantissa * 10 + (s[i] - '0');
    if (i == first) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        const std::size_t fraction = ++i;
        for (; i < s.size() && digit(s[i]); ++i, --exponent)
            mantissa = mantissa * 10 + (s[i] - '0');
        if (i == fraction) return std::nullopt;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool down = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
        const std::size_t from = i;
        long long e = 0;
        for (; i < s.size() && digit(s[i]) && e <= limit; ++i) e = e * 10 + (s[i] - '0');
        if (i == from || e > limit) return std::nullopt;
        exponent += down ? -e : e;
    }
    if (i != s.size() || exponent > limit || exponent < -2 * limit) return std::nullopt;
    cpp_rational x = exponent >= 0
                         ? cpp_rational(mantissa * power_of_ten(static_cast<unsigned>(exponent)))
                         : cpp_rational(mantissa, power_of_ten(static_cast<unsigned>(-exponent)));
    return negative ? cpp_rational(-x) : x;
}

}  // namespace tarnvale_balance
