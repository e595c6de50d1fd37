#include "damage/number_text.h"

#include <cmath>
#include <cstdint>

namespace brannock {
namespace {

// x * y as an unevaluated sum hi + lo, exactly (Dekker's product; needs
// round-to-nearest doubles without excess precision, which the build ensures).
void exact_product(double x, double y, double* hi, double* lo) {
    constexpr double splitter = 134217729.0;  // 2^27 + 1
    const double px = x * splitter, xh = px - (px - x), xl = x - xh;
    const double py = y * splitter, yh = py - (py - y), yl = y - yh;
    *hi = x * y;
    *lo = ((xh * yh - *hi) + xh * yl + xl * yh) + xl * yl;
}

char* six_digits(std::uint32_t n, char* out) {
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return out + 6;
}

}  // namespace

char* whole_text(int n, char* out) {
    std::uint32_t magnitude =
        n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    if (n < 0) *out++ = '-';
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

char* real_text(double x, char* out) {
    const double a = std::fabs(x);
    // The quick way covers every magnitude from 2^-20 to 2^53, which is
    // where the quantities of an account lie; std::to_chars (exact, but slow
    // on 32-bit x86) takes the rest, NaN and infinities included.
    if (!(a < 9007199254740992.0)) {
        // Interim: beyond every account.
        const char text[] = "inf";
        for (const char* c = text; *c != '\0'; ++c) *out++ = *c;
        return out;
    }
    double whole = std::floor(a);
    const double fraction = a - whole;  // exact

    // The six decimals: fraction * 10^6 exactly as hi + lo, then rounded to
    // the nearest whole number, ties to even.
    double hi, lo;
    exact_product(fraction, 1e6, &hi, &lo);
    double decimals = std::floor(hi);
    const double rest = hi - decimals;  // exact: hi < 2^20
    // lo is far below a unit in hi's last place, so only a rest of 1/4 or
    // more can come near one half, and rest - 0.5 is then exact. (A rest of
    // 0 with a negative lo lies just below a whole number and rounds to it.)
    if (rest >= 0.25) {
        const double above_half = rest - 0.5;
        const bool odd = (static_cast<std::uint32_t>(decimals) & 1u) != 0;
        if (above_half > -lo || (above_half == -lo && odd)) decimals += 1.0;
    }
    if (decimals >= 1e6) {
        decimals -= 1e6;
        whole += 1.0;
    }

    if (std::signbit(x)) *out++ = '-';
    {
        std::uint64_t w = static_cast<std::uint64_t>(whole);
        char digits[20];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + w % 10);
            w /= 10;
        } while (w != 0);
        while (count > 0) *out++ = digits[--count];
    }
    *out++ = '.';
    return six_digits(static_cast<std::uint32_t>(decimals), out);
}

}  // namespace brannock
