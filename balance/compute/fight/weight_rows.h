// The innermost sums of the exact fight: rows of 64-bit columns, one row a
// limb of many weights, each taking products of 32-bit numbers (a limb and
// a roll's weight). Two shapes, each in SSE2, which
// every build of the tools has, and in AVX2 where the processor has it
// (compute/fight/weight_rows_avx2.cpp): the same whole numbers either way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnvale_balance::exact {

struct row_sums {
    // to[r * to_stride + i] += from[r * from_stride + i] * times, for rows
    // r < rows and i < count: rows of many weights times one number.
    void (*rows_times)(std::uint64_t* to, std::size_t to_stride, const std::uint32_t* from,
                       std::size_t from_stride, int rows, std::size_t count, std::uint32_t times);
    // to[r * to_stride + i] += from[i] * times[r]: one row times each of
    // many numbers.
    void (*row_times_each)(std::uint64_t* to, std::size_t to_stride, const std::uint32_t* from,
                           int rows, std::size_t count, const std::uint32_t* times);
};

// The sums this processor runs best.
const row_sums& best_row_sums();

// The two sets, for the tests that hold them to each other.
const row_sums& sse2_row_sums();
const row_sums* avx2_row_sums();  // null where the processor lacks AVX2

}  // namespace tarnvale_balance::exact
