/*
 * Turns words of the command line into exact values and helpful messages. read_decimal gathers
 * digits into a whole number and a power of ten, and decimal_number_text goes the other way from
 * the factors of the denominator, so neither passes through floating point. did_you_mean compares
 * lower-case copies by edit distance and returns a fragment to append to an error, empty when
 * nothing is close. The functions share no state.
 */
#include "command_words.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>

namespace tarnvale_balance {

std::optional<int> parse_command_line(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help too. Its exit writes the message and returns 0 for help; its
        // various error codes are all turned into 2.
        return app.exit(e) == 0 ? 0 : 2;
    }
    return std::nullopt;
}

namespace {

bool digit(char c) {
    // The cast matters: isdigit is undefined for a negative char, which a byte above 127 can be.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

cpp_int power_of_ten(unsigned n) {
    return boost::multiprecision::pow(cpp_int(10), n);
}

}  // namespace

// Worked through for "-2.5e-1": the digits give mantissa 25, the one decimal place makes the
// exponent -1 and the written exponent makes it -2, so 25/100 is reduced to 1/4 and the sign gives
// -1/4.
std::optional<cpp_rational> read_decimal(std::string_view s) {
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    cpp_int mantissa = 0;
    long long exponent = 0;
    const std::size_t first = i;
    for (; i < s.size() && digit(s[i]); ++i) mantissa = mantissa * 10 + (s[i] - '0');
    // At least one digit must come before the point, so ".5" is refused, as are an empty text and
    // a lone sign; "5." is refused below.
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
        // Stops as soon as e passes 400, so a long run of digits cannot overflow it.
        for (; i < s.size() && digit(s[i]) && e <= 400; ++i) e = e * 10 + (s[i] - '0');
        if (i == from || e > 400) return std::nullopt;
        exponent += down ? -e : e;
    }
    // Catches trailing text such as "5x", and bounds the power of ten after decimal places and
    // written exponent are combined.
    if (i != s.size() || exponent > 400 || exponent < -800) return std::nullopt;
    cpp_rational x = exponent >= 0
                         ? cpp_rational(mantissa * power_of_ten(static_cast<unsigned>(exponent)))
                         : cpp_rational(mantissa, power_of_ten(static_cast<unsigned>(-exponent)));
    return negative ? cpp_rational(-x) : x;
}

std::string decimal_number_text(const cpp_rational& x) {
    cpp_int q = denominator(x);
    unsigned twos = 0, fives = 0;
    while (q % 2 == 0) q /= 2, ++twos;
    while (q % 5 == 0) q /= 5, ++fives;
    // Only factors 2 and 5 divide a power of ten, so anything left over, as with 1/3, means the
    // decimals never end.
    if (q != 1) return fraction_text(x);
    // For 1/8 there are three twos and no fives, so three places: 1 * 1000 / 8 is 125 exactly,
    // written "0.125".
    const unsigned places = std::max(twos, fives);
    const cpp_int scaled = abs(numerator(x)) * power_of_ten(places) / denominator(x);
    std::string digits = scaled.str();
    // Keeps a digit before the point: 1/1000 has digits "1" and three places, is padded to "0001"
    // and becomes "0.001".
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - places);
    if (places > 0) text += "." + digits.substr(digits.size() - places);
    return (x < 0 ? "-" : "") + text;
}

namespace {

std::string lower(std::string_view s) {
    std::string l(s);
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return l;
}

// Letters to insert, remove, change or swap side by side to make one word
// the other.
std::size_t edits(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b; against an
    // empty word it is the length of the other.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours swapped count as one edit, not two changes: "torll" is 1 from
            // "troll".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string did_you_mean(std::string_view word, const std::vector<std::string>& names) {
    const std::string w = lower(word);
    // A name a third of whose letters or fewer differ, and never a word of
    // one or two letters for another.
    const std::size_t most = std::max<std::size_t>(1, w.size() / 3);
    const std::string* best = nullptr;
    // Starts one past the limit, so a name is taken only within it. The comparison is strict, so
    // the first of equally close names wins.
    std::size_t fewest = most + 1;
    for (const std::string& name : names) {
        const std::size_t n = edits(w, lower(name));
        if (n < fewest) {
            fewest = n;
            best = &name;
        }
    }
    if (best == nullptr || (fewest > 0 && w.size() < 3)) return "";
    return "; did you mean '" + *best + "'?";
}

std::string names_text(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text.empty() ? "none" : text;
}

}  // namespace tarnvale_balance
