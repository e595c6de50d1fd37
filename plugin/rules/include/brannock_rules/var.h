// The engine's number type and the conversions every rule of the plug-in uses.
//
// A var is a signed 32-bit raw value standing for raw / 1024. It crosses the
// binary interface as a plain integer: a struct result would change the
// calling convention on 32-bit Linux.
#pragma once

#include <cstdint>

namespace brannock {

using var = std::int32_t;

inline constexpr int var_fraction_bits = 10;
// The whole numbers a var can hold: -2^21 to 2^21 - 1.
inline constexpr int var_whole_min = -(1 << 21);
inline constexpr int var_whole_max = (1 << 21) - 1;

// Whole part, rounding toward minus infinity (arithmetic shift): -0.5 gives -1.
constexpr int var_to_int(var v) {
    return v >> var_fraction_bits;
}

// Times 1024 in 32-bit two's complement; wraps without a range check.
constexpr var int_to_var(int n) {
    return static_cast<var>(static_cast<std::uint32_t>(n) << var_fraction_bits);
}

// raw / 1024 is exact in a double; the one rounding is to the nearest float.
constexpr float var_to_float(var v) {
    return static_cast<float>(static_cast<double>(v) / 1024.0);
}

// Truncation toward zero of a real. Reals beyond the 32-bit range (and NaN,
// which no rule produces) get a defined answer instead of undefined behaviour:
// they saturate to the nearest end, NaN to 0.
std::int32_t truncate_to_int(double x);

// A real result that returns to a script as a whole var: truncated toward
// zero, then saturated to the var's whole-number range so that a result too
// large for a var keeps its sign instead of wrapping.
int truncate_to_var_whole(double x);
constexpr int saturate_to_var_whole(std::int64_t n) {
    return n > var_whole_max   ? var_whole_max
           : n < var_whole_min ? var_whole_min
                               : static_cast<int>(n);
}
inline var whole_var(double x) {
    return int_to_var(truncate_to_var_whole(x));
}

}  // namespace brannock
