#include "common/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/markup_text.h"

namespace tarnvale::svg {

namespace {

// a * b as hi + lo exactly, hi the rounded product and lo its error
// (Dekker's product, from Veltkamp's split of each factor into halves of 26
// bits). It needs every operation rounded once to double: SSE2 arithmetic
// and no contraction into fused multiply-adds, which this library's build
// sets.
void exact_product(double a, double b, double& hi, double& lo) {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    auto split = [](double x, double& high, double& low) {
        const double c = splitter * x;
        high = c - (c - x);
        low = x - high;
    };
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    hi = a * b;
    lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
}

// |x| * 10^decimals rounded half away from zero, exactly.
std::uint64_t scaled_magnitude(double x, int decimals) {
    static const double powers[] = {1, 10, 100, 1000, 10000};
    double hi, lo;
    exact_product(std::fabs(x), powers[decimals], hi, lo);
    // Past 2^53 every double is whole, and past 2^63 nothing fits: no
    // picture has such coordinates.
    if (!(hi < 9007199254740992.0)) return hi < 9.2e18 ? static_cast<std::uint64_t>(hi) : 0;
    const double whole = std::floor(hi);
    const double fraction = hi - whole;  // exact: hi is below 2^53
    // lo is at most half a unit of hi's last place, so it decides only a
    // fraction of exactly one half.
    const bool up = fraction > 0.5 || (fraction == 0.5 && lo >= 0);
    return static_cast<std::uint64_t>(whole) + (up ? 1 : 0);
}

}  // namespace

std::string number(double x, int decimals) {
    if (!std::isfinite(x)) return "0";
    decimals = decimals < 0 ? 0 : decimals > 4 ? 4 : decimals;
    const std::uint64_t scaled = scaled_magnitude(x, decimals);
    std::string digits = std::to_string(scaled);
    if (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(0, decimals + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - decimals);
    std::string fraction = digits.substr(digits.size() - decimals);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return (x < 0 && scaled != 0 ? "-" : "") + text;
}

attribute::attribute(const char* n, double v, int decimals) : name(n), value(number(v, decimals)) {}
attribute::attribute(const char* n, int v) : name(n), value(std::to_string(v)) {}
attribute::attribute(const char* n, std::string_view text) : name(n), value(markup_text(text)) {}

void writer::start_tag(std::string_view tag, attributes list) {
    out_ += '<';
    out_ += tag;
    for (const attribute& a : list) {
        out_ += ' ';
        out_ += a.name;
        out_ += "=\"";
        out_ += a.value;
        out_ += '"';
    }
}

writer& writer::open(std::string_view tag, attributes list) {
    start_tag(tag, list);
    out_ += '>';
    return *this;
}

writer& writer::close(std::string_view tag) {
    out_ += "</";
    out_ += tag;
    out_ += '>';
    return *this;
}

writer& writer::leaf(std::string_view tag, attributes list) {
    start_tag(tag, list);
    out_ += "/>";
    return *this;
}

writer& writer::text(std::string_view tag, attributes list, std::string_view w) {
    return open(tag, list).words(w).close(tag);
}

writer& writer::words(std::string_view w) {
    out_ += markup_text(w);
    return *this;
}

writer& writer::newline() {
    out_ += '\n';
    return *this;
}

namespace {

// m * 10^exponent, with the power of ten exact and one rounding at most.
double round_value(int m, int exponent) {
    double power = 1;
    for (int i = 0; i < std::abs(exponent); ++i) power *= 10;
    return exponent >= 0 ? m * power : m / power;
}

}  // namespace

double tick_step(double span, double smallest) {
    // A hair of slack, so that a sixth that should be round (0.3 / 6) is.
    const double wanted = std::max(span / 6, smallest) * (1 + 1e-9);
    int exponent = 0;
    while (round_value(1, exponent + 1) <= wanted) ++exponent;
    while (round_value(1, exponent) > wanted && exponent > -12) --exponent;
    for (int m : {5, 2})
        if (round_value(m, exponent) <= wanted) return round_value(m, exponent);
    return round_value(1, exponent);
}

std::vector<double> ticks(double lo, double hi, double step) {
    // A hair of slack keeps an end that is a multiple of step up to the
    // rounding of the division.
    const double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
    std::vector<double> found;
    for (double k = first; k <= last; ++k) found.push_back(k * step);
    return found;
}

std::string tick_text(double value, double step) {
    int decimals = 0;
    for (double unit = 1; decimals < 4 && step < unit * (1 - 1e-9); unit /= 10) ++decimals;
    return number(value, decimals);
}

}  // namespace tarnvale::svg
