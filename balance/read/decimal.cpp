/*
 * Turns decimal text into exact numbers of unbounded size. Both readers first put the text through
 * form_fault, whose words reach the caller's fault string; text that passes it and still does not
 * fit the grammar gives nothing, with an empty fault. read_decimal gathers the whole and
 * fractional digits into one integer beside a power of ten, and makes the fraction only at the
 * end, once the exponent is known to be in range.
 */
#include "read/decimal.h"

#include <algorithm>
#include <cctype>

#include "compute/tool_error.h"

namespace tarnvale_balance {

namespace {

bool digit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

cpp_int power_of_ten(unsigned n) {
    return boost::multiprecision::pow(cpp_int(10), n);
}

// Why text written as a number is refused for its form, or nothing: too
// many digits (counted before any is read), another base's form, or a
// leading zero, which would make it octal in C's reading.
std::string form_fault(std::string_view s) {
    const auto digits = static_cast<std::size_t>(std::count_if(s.begin(), s.end(), digit));
    if (digits > digit_limit)
        return "a number has at most " + std::to_string(digit_limit) + " digits, this one " +
               std::to_string(digits);
    const std::size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i + 1 < s.size() && s[i] == '0' &&
        std::string_view("xXoObB").find(s[i + 1]) != std::string_view::npos)
        return "a number is written in decimal: the 0x, 0o and 0b forms are not read";
    if (i + 1 < s.size() && s[i] == '0' && digit(s[i + 1])) {
        // Zeros are passed over only while a digit still follows, so one digit is left at the end:
        // -007.5 is to be written -7.5, and 00 is 0. A zero before a point, as in 0.5, is no
        // leading zero.
        std::size_t first = i;
        while (first + 1 < s.size() && s[first] == '0' && digit(s[first + 1])) ++first;
        return "a number is written without leading zeros (it is read in decimal): " +
               in_message(s) + " is written " +
               in_message(std::string(s.substr(0, i)) + std::string(s.substr(first)));
    }
    return "";
}

// The digits' number, exactly.
cpp_int whole_of(std::string_view digits) {
    cpp_int n = 0;
    for (char c : digits) n = n * 10 + (c - '0');
    return n;
}

}  // namespace

std::optional<cpp_rational> read_decimal(std::string_view s, std::string* fault) {
    constexpr long long limit = decimal_exponent_limit;
    if (std::string why = form_fault(s); !why.empty()) {
        if (fault) *fault = std::move(why);
        return std::nullopt;
    }
    if (fault) fault->clear();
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
        // Each fractional digit lowers the exponent by one: 12.50 becomes 1250 with exponent -2,
        // which is 1250/100, or 25/2.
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
        // Stops once e passes the limit, so e is at most 4009 and cannot overflow, however many
        // digits follow.
        for (; i < s.size() && digit(s[i]) && e <= limit; ++i) e = e * 10 + (s[i] - '0');
        if (i == from || e > limit) return std::nullopt;
        exponent += down ? -e : e;
    }
    // The lower bound is doubled because a written exponent and the fraction's digits add up;
    // power_of_ten is thus asked for 10^800 at most.
    if (i != s.size() || exponent > limit || exponent < -2 * limit) return std::nullopt;
    cpp_rational x = exponent >= 0
                         ? cpp_rational(mantissa * power_of_ten(static_cast<unsigned>(exponent)))
                         : cpp_rational(mantissa, power_of_ten(static_cast<unsigned>(-exponent)));
    return negative ? cpp_rational(-x) : x;
}

std::optional<cpp_int> read_whole(std::string_view s, std::string* fault) {
    std::string why = form_fault(s);
    // Text such as +5, or none at all, fails here with why still empty, so the assignment to
    // *fault below clears it.
    if (why.empty() && !s.empty() && std::all_of(s.begin(), s.end(), digit)) {
        if (fault) fault->clear();
        return whole_of(s);
    }
    if (fault) *fault = std::move(why);
    return std::nullopt;
}

}  // namespace tarnvale_balance
