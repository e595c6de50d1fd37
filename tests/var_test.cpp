// The var conversions every rule is built on.
#include "brannock_rules/var.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using namespace brannock;

// A var counts steps of 1/1024, so the whole part is raw / 1024 rounded down. Raw -1025 is just
// below -1 and gives -2, where truncation would give -1; raw 1023 is just below 1 and gives 0.
TEST(VarToInt, RoundsTowardMinusInfinity) {
    struct {
        var raw;
        int whole;
    } cases[] = {
        {2560, 2},
        {-512, -1},
        {-2560, -3},
        {-1, -1},
        {1023, 0},
        {-1025, -2},
        {0, 0},
        {std::numeric_limits<var>::min(), -2097152},
        {std::numeric_limits<var>::max(), 2097151},
    };
    for (const auto& c : cases) EXPECT_EQ(var_to_int(c.raw), c.whole) << "raw " << c.raw;
}

TEST(IntToVar, ShiftsAndWraps) {
    EXPECT_EQ(int_to_var(50), 51200);
    EXPECT_EQ(int_to_var(-1), -1024);
    // 2097152 * 1024 is 2^31, one past the largest 32-bit value, so it wraps to the minimum.
    // -2097152 * 1024 is exactly that minimum, so two different ints share one var.
    EXPECT_EQ(int_to_var(2097152), std::numeric_limits<var>::min());
    EXPECT_EQ(int_to_var(-2097152), std::numeric_limits<var>::min());
    EXPECT_EQ(int_to_var(2097151), 2147482624);
}

TEST(VarToFloat, RoundsOnceToTheNearestFloat) {
    EXPECT_EQ(var_to_float(16777217), 16384.0f);  // 16384 + 1/1024 has no float
    EXPECT_EQ(var_to_float(16777216), 16384.0f);
    EXPECT_EQ(var_to_float(1), 0.0009765625f);
    EXPECT_EQ(var_to_float(-512), -0.5f);
    EXPECT_EQ(var_to_float(16777215), 16383.9990234375f);  // exact below 16384
    // Ties go to even: 16384 + 3/1024 lies midway between two floats.
    EXPECT_EQ(var_to_float(16777219), 16384.00390625f);
}

TEST(Truncation, TowardZeroAndSaturatingOutsideTheRange) {
    struct {
        double real;
        std::int32_t whole;
    } cases[] = {
        {2.9, 2},
        {-2.9, -2},
        {-1.5, -1},
        {-0.5, 0},
        {0.0, 0},
        {2147483647.9, 2147483647},
        {-2147483648.9, std::numeric_limits<std::int32_t>::min()},
        {1e30, std::numeric_limits<std::int32_t>::max()},
        {-1e30, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_to_int(c.real), c.whole) << c.real;
    // Truncating first loses the sign of a small negative: -0.5 becomes 0, whereas var_to_int
    // floors raw -512 to -1.
    EXPECT_EQ(int_to_var(truncate_to_int(-0.5)), 0);
}

TEST(WholeVar, SaturatesToTheVarRange) {
    EXPECT_EQ(whole_var(-12.7), int_to_var(-12));
    EXPECT_EQ(whole_var(2097151.5), int_to_var(2097151));
    // int_to_var would wrap 2097152 to the minimum; whole_var stops at the largest whole number,
    // 2097151.
    EXPECT_EQ(whole_var(2097152.0), int_to_var(2097151));
    EXPECT_EQ(whole_var(-2097153.0), int_to_var(-2097152));
    EXPECT_EQ(whole_var(1e300), int_to_var(2097151));
}

}  // namespace
