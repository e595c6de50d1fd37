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
    const auto places = static_cast<std::size_t>(decimals);  // 0 to 4
    std::string digits = std::to_string(scaled);
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - places);
    std::string fraction = digits.substr(digits.size() - places);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return (x < 0 && scaled != 0 ? "-" : "") + text;
}

double drawn(double x, int decimals) {
    if (!std::isfinite(x)) return 0;
    decimals = decimals < 0 ? 0 : decimals > 4 ? 4 : decimals;
    static const double powers[] = {1, 10, 100, 1000, 10000};
    const double magnitude = static_cast<double>(scaled_magnitude(x, decimals)) / powers[decimals];
    return x < 0 ? -magnitude : magnitude;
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

// The exponent of the power of ten at most wanted (down to 10^-12).
int decade(double wanted) {
    int exponent = 0;
    while (round_value(1, exponent + 1) <= wanted) ++exponent;
    while (round_value(1, exponent) > wanted && exponent > -12) --exponent;
    return exponent;
}

// A hair of slack in comparisons, so that a sixth that should be round
// (0.3 / 6) is.
constexpr double slack = 1e-9;

}  // namespace

double tick_step(double span, double smallest) {
    const double wanted = span / 6 * (1 + slack);
    const int e = decade(wanted);
    double step = round_value(1, e);
    for (int m : {2, 5})
        if (round_value(m, e) <= wanted) step = round_value(m, e);
    if (step >= smallest * (1 - slack)) return step;
    const int f = decade(smallest * (1 + slack));
    for (int exponent : {f, f + 1})
        for (int m : {1, 2, 5})
            if (round_value(m, exponent) >= smallest * (1 - slack)) return round_value(m, exponent);
    return round_value(1, f + 1);
}

namespace {

double character_width(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) return (c & 0xC0) == 0x80 ? 0 : 1.0;
    if (c >= '0' && c <= '9') return 0.7;
    if (std::string_view(" .,:;'|iljI").find(static_cast<char>(c)) != std::string_view::npos)
        return 0.4;
    if (std::string_view("!frt()[]-/").find(static_cast<char>(c)) != std::string_view::npos)
        return 0.5;
    if (std::string_view("mwMW@%&").find(static_cast<char>(c)) != std::string_view::npos)
        return 1.12;
    if (c >= 'a' && c <= 'z') return 0.72;
    return 0.86;
}

}  // namespace

double text_width(std::string_view text, double size) {
    double ems = 0;
    for (std::size_t i = 0; i < text.size(); ++i) ems += character_width(text, i);
    return ems * size;
}

std::string fitted(std::string_view text, double size, double width) {
    if (text_width(text, size) <= width) return std::string(text);
    const double room = width - text_width("...", size);
    double used = 0;
    std::size_t cut = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        used += character_width(text, i) * size;
        if (used > room) break;
        // Cut only where a character ends.
        if (i + 1 == text.size() || (static_cast<unsigned char>(text[i + 1]) & 0xC0) != 0x80)
            cut = i + 1;
    }
    return std::string(text.substr(0, cut)) + "...";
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
