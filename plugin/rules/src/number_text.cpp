#include "brannock_rules/number_text.h"

#include <cstdint>
#include <cstring>

// Integer arithmetic on the double's bits throughout: no floating-point
// operation can round, and no 64-bit division is needed (on 32-bit x86 that
// would be a call into the compiler's runtime).
namespace brannock {
namespace {

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

[[gnu::always_inline]] inline void put_pair(char* out, std::uint32_t n) {
    std::memcpy(out, digit_pairs + 2 * n, 2);
}

// n >= 100 in decimal, two digits at a time.
char* long_unsigned_text(std::uint32_t n, char* out) {
    int digits = 3;
    for (std::uint32_t limit = 1000; digits < 10 && n >= limit; limit *= 10) ++digits;
    char* p = out + digits;
    while (n >= 100) {
        const std::uint32_t q = n / 100;
        p -= 2;
        put_pair(p, n - 100 * q);
        n = q;
    }
    if (n >= 10) {
        put_pair(p - 2, n);
    } else {
        p[-1] = static_cast<char>('0' + n);
    }
    return out + digits;
}

// n in decimal without leading zeros ("0" for 0).
[[gnu::always_inline]] inline char* unsigned_text(std::uint32_t n, char* out) {
    if (n < 10) {
        *out = static_cast<char>('0' + n);
        return out + 1;
    }
    if (n < 100) {
        put_pair(out, n);
        return out + 2;
    }
    return long_unsigned_text(n, out);
}

// The six decimals of n < 10^6, leading zeros included, a pair at a time
// from n / 10^4 in 32.32 fixed point: each multiplication by 100 brings the
// next pair above the point. The reciprocal 429497 / 2^32 is 0.2704 / 2^32
// too large, so n < 10^6 is at most 270400 / 2^32 too large: after two
// multiplications by 100 that is less than 0.63 of a unit, never a digit.
[[gnu::always_inline]] inline char* six_digits(std::uint32_t n, char* out) {
    std::uint64_t y = static_cast<std::uint64_t>(n) * 429497u;
    put_pair(out, static_cast<std::uint32_t>(y >> 32));
    y = static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) * 100u;
    put_pair(out + 2, static_cast<std::uint32_t>(y >> 32));
    y = static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) * 100u;
    put_pair(out + 4, static_cast<std::uint32_t>(y >> 32));
    return out + 6;
}

template <std::size_t N>
char* put(const char (&text)[N], char* out) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

constexpr std::uint32_t million = 1000000;

// The six rounded decimals of m / 2^k, for 1 <= k <= 73 and m < 2^53 (at
// k >= 74 they are 0: m * 10^6 / 2^k < 2^73 / 2^74). The result can be 10^6,
// a carry into the whole part.
std::uint32_t rounded_decimals(std::uint64_t m, int k) {
    std::uint32_t q;
    bool above_half, at_half;
    if (k <= 64) {
        // The fraction as 64 bits after the point, times 10^6: q is the part
        // above the point, rem the 64 bits below it.
        const std::uint64_t f = k == 64 ? m : m << (64 - k);
        const std::uint64_t low =
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(f)) * million;
        const std::uint64_t high = (f >> 32) * million;
        const std::uint64_t middle = (low >> 32) + static_cast<std::uint32_t>(high);
        q = static_cast<std::uint32_t>((high >> 32) + (middle >> 32));
        const std::uint32_t rem_high = static_cast<std::uint32_t>(middle);
        const std::uint32_t rem_low = static_cast<std::uint32_t>(low);
        above_half = rem_high > 0x80000000u || (rem_high == 0x80000000u && rem_low != 0);
        at_half = rem_high == 0x80000000u && rem_low == 0;
    } else {
        // Below 2^-11: m * 10^6 < 2^73 as top (9 bits) and 64 bits below.
        const std::uint64_t low =
            static_cast<std::uint64_t>(static_cast<std::uint32_t>(m)) * million;
        const std::uint64_t high = (m >> 32) * million;   // < 2^41
        const std::uint64_t middle = (low >> 32) + high;  // < 2^42
        const std::uint32_t top = static_cast<std::uint32_t>(middle >> 32);
        const std::uint64_t below = (middle << 32) | static_cast<std::uint32_t>(low);
        const int j = k - 64;  // 1 to 9
        q = top >> j;
        const std::uint32_t rem_top = top & ((1u << j) - 1);
        const std::uint32_t half = 1u << (j - 1);
        above_half = rem_top > half || (rem_top == half && below != 0);
        at_half = rem_top == half && below == 0;
    }
    if (above_half || (at_half && (q & 1) != 0)) ++q;
    return q;
}

// The whole number m * 2^shift (shift may be negative: m >> -shift) in
// decimal, for any m < 2^54 and shift up to 971: the whole part of any
// double. Written backwards from end; returns where the digits start.
char* big_whole_text(std::uint64_t m, int shift, char* end) {
    // Little-endian 16-bit limbs, held in 32 bits so that a limb and a
    // remainder below 10^4 always fit one 32-bit division.
    std::uint32_t limbs[68] = {};
    int used = 0;
    if (shift < 0) {
        m >>= -shift;
        shift = 0;
    }
    const int limb_shift = shift / 16, bit_shift = shift % 16;
    // m << bit_shift fits 70 bits: five limbs.
    std::uint64_t low = m << bit_shift;
    const std::uint32_t top =
        bit_shift == 0 ? 0 : static_cast<std::uint32_t>(m >> (64 - bit_shift));
    for (int i = 0; i < 4; ++i)
        limbs[limb_shift + i] = static_cast<std::uint32_t>(low >> (16 * i)) & 0xFFFFu;
    limbs[limb_shift + 4] = top;
    used = limb_shift + 5;
    while (used > 0 && limbs[used - 1] == 0) --used;

    char* p = end;
    do {
        std::uint32_t rem = 0;
        for (int i = used - 1; i >= 0; --i) {
            const std::uint32_t part = (rem << 16) | limbs[i];
            limbs[i] = part / 10000;
            rem = part - 10000 * limbs[i];
        }
        while (used > 0 && limbs[used - 1] == 0) --used;
        p -= 4;
        put_pair(p, rem / 100);
        put_pair(p + 2, rem % 100);
    } while (used > 0);
    while (p < end - 1 && *p == '0') ++p;
    return p;
}

// The text of a value whose whole part needs more than 32 bits: composed
// apart and cut to the room.
char* long_text(bool negative, std::uint64_t m, int shift, std::uint32_t decimals, char* out) {
    char text[400];
    char* const whole_end = text + sizeof text - 8;
    char* start = big_whole_text(m, shift, whole_end);
    if (negative) *--start = '-';
    *whole_end = '.';
    six_digits(decimals, whole_end + 1);
    std::size_t size = static_cast<std::size_t>(whole_end + 7 - start);
    if (size > number_text_room - 1) size = number_text_room - 1;
    std::memcpy(out, start, size);
    return out + size;
}

}  // namespace

char* whole_text(int n, char* out) {
    std::uint32_t magnitude = static_cast<std::uint32_t>(n);
    if (n < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    return unsigned_text(magnitude, out);
}

char* real_text(double x, char* out) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const std::uint32_t top = static_cast<std::uint32_t>(bits >> 32);
    const std::uint32_t biased_exponent = (top >> 20) & 0x7FF;
    // The quick way, in 32-bit words: 2^-11 <= |x| < 2^21, where every
    // quantity of an ordinary account lies. x is m / 2^(32 + j) exactly.
    if (biased_exponent - 1012 < 32) {
        if ((top >> 31) != 0) *out++ = '-';
        const std::uint32_t m_high = (top & 0xFFFFF) | 0x100000;
        const std::uint32_t m_low = static_cast<std::uint32_t>(bits);
        const int j = static_cast<int>(1043 - biased_exponent);  // 0 to 31
        std::uint32_t whole = m_high >> j;
        // The fraction as 64 bits after the point, f_high and f_low, times
        // 10^6: decimals gets the part above the point, rem_high and rem_low
        // the part below it. (Shifting by 1 and then 31 - j keeps every
        // shift below 32.)
        const std::uint32_t f_high = ((m_high << 1) << (31 - j)) | (m_low >> j);
        const std::uint32_t f_low = (m_low << 1) << (31 - j);
        const std::uint64_t low = static_cast<std::uint64_t>(f_low) * million;
        const std::uint64_t high = static_cast<std::uint64_t>(f_high) * million;
        const std::uint32_t low_top = static_cast<std::uint32_t>(low >> 32);
        const std::uint32_t rem_high = low_top + static_cast<std::uint32_t>(high);
        std::uint32_t decimals =
            static_cast<std::uint32_t>(high >> 32) + (rem_high < low_top ? 1u : 0u);
        const std::uint32_t rem_low = static_cast<std::uint32_t>(low);
        if (rem_high > 0x80000000u ||
            (rem_high == 0x80000000u && (rem_low != 0 || (decimals & 1) != 0))) {
            if (++decimals == million) {
                decimals = 0;
                ++whole;
            }
        }
        out = unsigned_text(whole, out);
        *out++ = '.';
        return six_digits(decimals, out);
    }

    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>(bits >> 52) & 0x7FF;
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) {
        if (negative) *out++ = '-';
        return m != 0 ? put("nan", out) : put("inf", out);
    }
    // x is m / 2^k exactly.
    int k = 1074;
    if (biased != 0) {
        m |= std::uint64_t{1} << 52;
        k = 1075 - biased;
    }
    if (negative) *out++ = '-';
    if (k >= 74) return put("0.000000", out);
    if (k <= 0) return long_text(negative, m, -k, 0, out - negative);

    std::uint64_t whole = k >= 53 ? 0 : m >> k;
    std::uint32_t decimals = rounded_decimals(m, k);
    if (decimals == million) {
        decimals = 0;
        ++whole;
    }
    if ((whole >> 32) != 0) return long_text(negative, whole, 0, decimals, out - negative);
    out = unsigned_text(static_cast<std::uint32_t>(whole), out);
    *out++ = '.';
    return six_digits(decimals, out);
}

}  // namespace brannock
