// Calls an export the way callers unlike the test host would: with the stack
// shifted off the 16-byte alignment GCC's 32-bit Linux code assumes (an
// engine's script machine may keep only 4), and with the caller's
// floating-point state set to anything (a rounding mode other than nearest,
// flush-to-zero, an x87 unit at single precision). The call is made by a few
// lines of assembly, so no compiled code of the test runs in that state.
#pragma once

#include <cstdint>

namespace tarnvale_test {

struct foreign_call {
    void* function = nullptr;
    std::int32_t shift = 0;      // bytes below 16-byte alignment at the call: 0, 4, 8, 12
    std::uint32_t sse = 0x1F80;  // MXCSR while the export runs
    std::uint32_t x87 = 0x037F;  // x87 control word while the export runs
    std::int32_t args[4] = {0, 0, 0, 0};
    std::int32_t result = 0;
    std::uint32_t sse_after = 0;  // MXCSR as the export left it
    std::uint32_t x87_after = 0;  // x87 control word as the export left it
};

// Makes the call; the caller's own state is restored afterwards.
extern "C" void tarnvale_foreign_call(foreign_call* call);

// MXCSR: exceptions masked, with a rounding mode and flush-to-zero bits.
inline constexpr std::uint32_t sse_nearest = 0x1F80;
inline constexpr std::uint32_t sse_down = 0x3F80;
inline constexpr std::uint32_t sse_up = 0x5F80;
inline constexpr std::uint32_t sse_toward_zero = 0x7F80;
inline constexpr std::uint32_t sse_flush_to_zero = 0x9FC0;  // FTZ and DAZ
// x87 control word: exceptions masked; 64-bit, 53-bit and 24-bit precision.
inline constexpr std::uint32_t x87_extended = 0x037F;
inline constexpr std::uint32_t x87_double = 0x027F;
inline constexpr std::uint32_t x87_single = 0x007F;
inline constexpr std::uint32_t x87_single_toward_zero = 0x0C7F;

}  // namespace tarnvale_test
