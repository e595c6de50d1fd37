// The damage log's number texts against the exact formatting of the C++
// library (std::to_chars, correctly rounded), over the values an account
// shows and a wide spread of random doubles.
#include "damage/number_text.h"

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

}  // namespace
