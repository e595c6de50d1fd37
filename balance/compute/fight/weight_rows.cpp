/*
 * Adds products of 32-bit numbers into 64-bit columns, row by row, and picks at run time which
 * instruction set does it. Each set is a pair of function pointers with the same signatures, so a
 * caller takes one set and calls through it without knowing which it got. Nothing here settles
 * carries: the caller must do so before a column passes 64 bits.
 */
#include "compute/fight/weight_rows.h"

#include <emmintrin.h>

namespace tarnvale_balance::exact {

// compute/fight/weight_rows_avx2.cpp, built for AVX2.
void avx2_rows_times(std::uint64_t* to, std::size_t to_stride, const std::uint32_t* from,
                     std::size_t from_stride, int rows, std::size_t count, std::uint32_t times);
void avx2_row_times_each(std::uint64_t* to, std::size_t to_stride, const std::uint32_t* from,
                         int rows, std::size_t count, const std::uint32_t* times);

namespace {

// to[i] += from[i] * times, four at a time (each widened to a 64-bit lane,
// whose low half pmuludq multiplies).
void add_row(std::uint64_t* to, const std::uint32_t* from, std::size_t count, std::uint32_t times) {
    const __m128i t = _mm_set1_epi32(static_cast<int>(times));
    const __m128i zero = _mm_setzero_si128();
    const std::uint32_t* const end = from + count;
    // With count 10, two rounds take eight numbers and the loop below takes the last two, so count
    // need not be a multiple of four.
    for (; from + 4 <= end; from += 4, to += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(to);
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i low = _mm_unpacklo_epi32(four, zero), high = _mm_unpackhi_epi32(four, zero);
        _mm_storeu_si128(at, _mm_add_epi64(_mm_loadu_si128(at), _mm_mul_epu32(low, t)));
        _mm_storeu_si128(at + 1, _mm_add_epi64(_mm_loadu_si128(at + 1), _mm_mul_epu32(high, t)));
    }
    for (; from < end; ++from, ++to) *to += std::uint64_t{*from} * times;
}

void sse2_rows_times(std::uint64_t* to, std::size_t to_stride, const std::uint32_t* from,
                     std::size_t from_stride, int rows, std::size_t count, std::uint32_t times) {
    // The cast turns a negative rows into a huge count, so rows must be 0 or more.
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r)
        add_row(to + r * to_stride, from + r * from_stride, count, times);
}

void sse2_row_times_each(std::uint64_t* to, std::size_t to_stride, const std::uint32_t* from,
                         int rows, std::size_t count, const std::uint32_t* times) {
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r)
        add_row(to + r * to_stride, from, count, times[r]);
}

constexpr row_sums sse2{sse2_rows_times, sse2_row_times_each};
constexpr row_sums avx2{avx2_rows_times, avx2_row_times_each};

}  // namespace

const row_sums& sse2_row_sums() {
    return sse2;
}

const row_sums* avx2_row_sums() {
    // The processor is asked once, and the AVX2 set is handed out only on a yes: elsewhere its
    // instructions would be illegal.
    static const bool has = __builtin_cpu_supports("avx2");
    return has ? &avx2 : nullptr;
}

const row_sums& best_row_sums() {
    static const row_sums& best = avx2_row_sums() != nullptr ? *avx2_row_sums() : sse2;
    return best;
}

}  // namespace tarnvale_balance::exact
