// The damage log's number texts against the exact formatting of the C++
// library (std::to_chars, correctly rounded), over the values an account
// shows and a wide spread of random doubles: every binade from the
// subnormals to the largest, the tiny residues round 5e-7, the ties k/128 and
// the texts too long for their room.
#include "brannock_rules/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string real(double x) {
    char text[brannock::number_text_room];
    return std::string(text, brannock::real_text(x, text));
}

std::string exact(double x) {
    char text[400];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 6);
    return std::string(text, r.ptr);
}

// What a bounded printf into the room leaves: the exact text, cut.
std::string exact_in_room(double x) {
    char text[400];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 6);
    return std::string(text, r.ptr).substr(0, brannock::number_text_room - 1);
}

double from_bits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

TEST(RealText, KnownValues) {
    struct {
        double x;
        const char* text;
    } cases[] = {
        {12, "12.000000"},
        {0.48, "0.480000"},
        {41.0 / 999, "0.041041"},
        {-0.5, "-0.500000"},
        {-3.25, "-3.250000"},
        {0, "0.000000"},
        {-0.0, "-0.000000"},
        {0.9999994, "0.999999"},
        {0.9999995, "1.000000"},
        {-0.0000001, "-0.000000"},
        {1.0 / 128, "0.007812"},  // a tie, to even
        {3.0 / 128, "0.023438"},
        {1e17, "100000000000000000.000000"},
        {9007199254740993.0, "9007199254740992.000000"},
        {4294967295.9999995, "4294967296.000000"},  // the carry makes the whole part 33 bits
        {4294967296.5, "4294967296.500000"},
        {-2147483648.0, "-2147483648.000000"},
        {0x1p-21, "0.000000"},  // 4.8e-7: just below half a millionth
        {0x1p-20, "0.000001"},  // 9.5e-7
        {-0x1p-20, "-0.000001"},
        {5e-7, "0.000000"},  // the nearest double lies below the half
        {std::nextafter(5e-7, 1.0), "0.000001"},
        {-std::nextafter(5e-7, 1.0), "-0.000001"},
        {-0x1p-1074, "-0.000000"},
        {0x1p-1074, "0.000000"},
        {1.5, "1.500000"},
    };
    for (const auto& c : cases) EXPECT_EQ(real(c.x), c.text) << c.x;
}

TEST(RealText, AgreesWithExactFormattingOverAWideSpread) {
    std::mt19937_64 random(20261218);
    for (int i = 0; i < 200000; ++i) {
        // Random bits in a random binade from 2^-30 to 2^62, either sign.
        const int exponent = static_cast<int>(random() % 93) - 30;
        const double mantissa = 1.0 + static_cast<double>(random() >> 11) * 0x1p-53;
        double x = std::ldexp(mantissa, exponent);
        if (random() & 1) x = -x;
        ASSERT_EQ(real(x), exact(x)) << std::hexfloat << x;
    }
    // Values on and around the six-decimal ties: k / 128 and its neighbours.
    for (int k = 0; k < 4096; ++k) {
        const double tie = k / 128.0 + 3;
        for (double x : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 10.0)})
            ASSERT_EQ(real(x), exact(x)) << std::hexfloat << x;
    }
}

TEST(RealText, AgreesWithExactFormattingInEveryBinade) {
    // Every exponent of a double, subnormals included, equally often: random
    // bits of every kind but the non-finite.
    std::mt19937_64 random(18122026);
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = random();
        if (((bits >> 52) & 0x7FF) == 0x7FF) continue;
        const double x = from_bits(bits);
        ASSERT_EQ(real(x), exact_in_room(x)) << std::hexfloat << x;
    }
    // Each binade from 2^-1074 to 2^1023 by its first, last and a random value.
    for (int e = -1074; e <= 1023; ++e) {
        const double low = std::ldexp(1.0, e);
        const double random_in = e < -1022 ? low : low * (1.0 + (random() >> 12) * 0x1p-52);
        for (double x : {low, std::nextafter(2 * low, 0.0), random_in, -random_in})
            ASSERT_EQ(real(x), exact_in_room(x)) << std::hexfloat << x;
    }
}

TEST(RealText, TinyResiduesPrintAsZeroOrOneMillionth) {
    // Around half a millionth and one and a half millionths: the values where
    // the sixth decimal changes, and the doubles just beside them.
    std::mt19937_64 random(5);
    for (double edge : {5e-7, 1.5e-6, 2.5e-6, 1e-6}) {
        double x = edge;
        for (int i = 0; i < 2000; ++i) x = std::nextafter(x, 0.0);
        for (int i = 0; i < 4000; ++i, x = std::nextafter(x, 1.0)) {
            ASSERT_EQ(real(x), exact(x)) << std::hexfloat << x;
            ASSERT_EQ(real(-x), exact(-x)) << std::hexfloat << x;
        }
    }
    // A force minus a defense, both ordinary reals, that cancel to a residue.
    for (int i = 0; i < 100000; ++i) {
        const double force = static_cast<double>(random() % 100000) / 64.0 + 1.0 / 3;
        const double ulps = static_cast<double>(static_cast<int>(random() % 2001) - 1000);
        const double defense = force + ulps * std::ldexp(1.0, std::ilogb(force) - 52);
        const double residue = force - defense;
        ASSERT_EQ(real(residue), exact(residue)) << std::hexfloat << residue;
        const double small =
            std::ldexp(1.0 + (random() >> 12) * 0x1p-52, -static_cast<int>(random() % 40) - 10);
        ASSERT_EQ(real(small), exact(small)) << std::hexfloat << small;
    }
}

TEST(RealText, TiesRoundToEvenAtEveryMagnitude) {
    // k / 128 is a tie at the sixth decimal for every odd k: 0.0078125 is
    // 0.007812, 0.0234375 is 0.023438. Large whole parts keep them exact.
    for (double whole : {0.0, 1.0, 99.0, 65535.0, 4294967295.0, 4294967296.0, 0x1p44}) {
        for (int k = 0; k < 128; ++k) {
            const double tie = whole + k / 128.0;
            for (double x : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300), -tie})
                ASSERT_EQ(real(x), exact(x)) << std::hexfloat << x;
        }
    }
}

TEST(RealText, LongTextsAreCutToTheRoom) {
    const double largest = std::numeric_limits<double>::max();
    // 309 whole digits: the first 259 characters, as a bounded printf leaves.
    EXPECT_EQ(real(largest), exact(largest).substr(0, 259));
    EXPECT_EQ(real(-largest), exact(-largest).substr(0, 259));
    EXPECT_EQ(real(-largest).size(), 259u);
    EXPECT_EQ(real(1e252), exact(1e252).substr(0, 259));
    EXPECT_EQ(exact(1e251).size(), 259u);  // the longest text that fits whole
    EXPECT_EQ(real(1e251), exact(1e251));
    const double below = std::nextafter(1e252, 0.0);
    EXPECT_EQ(exact(below).size(), 259u);
    EXPECT_EQ(real(below), exact(below));
    EXPECT_EQ(real(-1e251), exact(-1e251).substr(0, 259));
    EXPECT_EQ(real(-std::nextafter(1e251, 0.0)), exact(-std::nextafter(1e251, 0.0)));
}

TEST(RealText, EverySixDecimalsComeOutRight) {
    // Every value of the six decimals, after a whole part of each length.
    for (double whole : {0.0, 1234567.0}) {
        for (int n = 0; n < 1000000; ++n) {
            const double x = whole + n / 1e6;
            ASSERT_EQ(real(x), exact(x)) << std::hexfloat << x;
        }
    }
}

TEST(RealText, NonFiniteValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(real(inf), "inf");
    EXPECT_EQ(real(-inf), "-inf");
    EXPECT_EQ(real(nan), "nan");
    EXPECT_EQ(real(-nan), "-nan");
    EXPECT_EQ(real(from_bits(0x7FF0000000000001u)), "nan");  // signalling
    EXPECT_EQ(real(from_bits(0xFFFFFFFFFFFFFFFFu)), "-nan");
}

TEST(RealText, NonFiniteAndHugeValuesNeverOverrunTheirRoom) {
    for (double x :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e300,
          -std::numeric_limits<double>::max()}) {
        char text[brannock::number_text_room];
        const char* end = brannock::real_text(x, text);
        EXPECT_LE(end - text, static_cast<std::ptrdiff_t>(sizeof text));
    }
    EXPECT_EQ(real(1e250), exact(1e250));  // 257 characters still fit
}

TEST(WholeText, SignedDecimal) {
    for (int n :
         {0, 7, -12, 161, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        char text[brannock::number_text_room];
        EXPECT_EQ(std::string(text, brannock::whole_text(n, text)), std::to_string(n));
    }
}

TEST(WholeText, EveryLengthAndItsEdges) {
    std::vector<int> cases;
    for (long long p = 1; p <= 1000000000; p *= 10) {
        for (long long n : {p - 1, p, p + 1, 2 * p - 1}) {
            cases.push_back(static_cast<int>(n));
            cases.push_back(static_cast<int>(-n));
        }
    }
    cases.push_back(std::numeric_limits<int>::min() + 1);
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) cases.push_back(static_cast<int>(random()) >> (i % 31));
    for (int n : cases) {
        char text[brannock::number_text_room];
        ASSERT_EQ(std::string(text, brannock::whole_text(n, text)), std::to_string(n));
    }
}

}  // namespace
