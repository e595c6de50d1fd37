// Whole-number weights of the exact fight: a state's chance is its weight
// over 2^(15 e), e the attacks so far, and its weight a whole number of
// 32-bit limbs, lowest first. Sums of many products are taken in 64-bit
// columns, one a limb, whose carries are settled only once at the end.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "compute/odds.h"

namespace tarnvale_balance::exact {

constexpr int draw_bits = 15;
static_assert(std::uint32_t{1} << draw_bits == brannock::draw_count);
constexpr int limb_bits = 32;
constexpr std::uint64_t limb_mask = (std::uint64_t{1} << limb_bits) - 1;

// The limbs that hold any weight over 2^(15 e): up to 2^(15 e) itself.
inline int limbs_for(int exponent) {
    return draw_bits * exponent / limb_bits + 1;
}

// A roll's weight is at most 2^15 (all of the draws) and a limb below
// 2^32: a product is below 2^47, and a settled column (below 2^32) that
// takes 2^16 of them stays below 2^63 + 2^32, where it must be settled.
constexpr std::uint32_t products_per_settle = std::uint32_t{1} << (63 - limb_bits - draw_bits);

// sum += from * w limb by limb, two limbs at a time in SSE2, which every
// build of the tools has.
inline void add_columns(std::uint64_t* sum, const std::uint32_t* from, int from_limbs,
                        std::uint32_t w) {
    const __m128i times = _mm_set1_epi32(static_cast<int>(w));
    int i = 0;
    for (; i + 2 <= from_limbs; i += 2) {
        const __m128i two = _mm_unpacklo_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i)), _mm_setzero_si128());
        __m128i* at = reinterpret_cast<__m128i*>(sum + i);
        _mm_storeu_si128(at, _mm_add_epi64(_mm_loadu_si128(at), _mm_mul_epu32(two, times)));
    }
    if (i < from_limbs) sum[i] += std::uint64_t{from[i]} * w;
}

// whole += from and sum += from * w, limb by limb: a weight in two sums.
inline void add_columns_twice(std::uint64_t* whole, std::uint64_t* sum, const std::uint32_t* from,
                              int from_limbs, std::uint32_t w) {
    const __m128i times = _mm_set1_epi32(static_cast<int>(w));
    int i = 0;
    for (; i + 2 <= from_limbs; i += 2) {
        const __m128i two = _mm_unpacklo_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i)), _mm_setzero_si128());
        __m128i* in_whole = reinterpret_cast<__m128i*>(whole + i);
        __m128i* in_sum = reinterpret_cast<__m128i*>(sum + i);
        _mm_storeu_si128(in_whole, _mm_add_epi64(_mm_loadu_si128(in_whole), two));
        _mm_storeu_si128(in_sum, _mm_add_epi64(_mm_loadu_si128(in_sum), _mm_mul_epu32(two, times)));
    }
    if (i < from_limbs) {
        whole[i] += from[i];
        sum[i] += std::uint64_t{from[i]} * w;
    }
}

// whole += from, limb by limb.
inline void add_whole(std::uint64_t* whole, const std::uint32_t* from, int from_limbs) {
    int i = 0;
    for (; i + 2 <= from_limbs; i += 2) {
        const __m128i two = _mm_unpacklo_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i)), _mm_setzero_si128());
        __m128i* at = reinterpret_cast<__m128i*>(whole + i);
        _mm_storeu_si128(at, _mm_add_epi64(_mm_loadu_si128(at), two));
    }
    if (i < from_limbs) whole[i] += from[i];
}

// weight = from * 2^15 (a draw's worth), weight having limbs limbs, at
// most from_limbs + 1.
inline void set_times_draws(std::uint32_t* weight, int limbs, const std::uint32_t* from,
                            int from_limbs) {
    std::uint32_t below = 0;  // the bits of the limb below that rise into this one
    int i = 0;
    for (; i < from_limbs; ++i) {
        weight[i] = (from[i] << draw_bits) | below;
        below = from[i] >> (limb_bits - draw_bits);
    }
    if (i < limbs) weight[i] = below;
}

// Columns below 2^63 + 2^32, as every sum here keeps them (at most
// products_per_settle products of a limb and a roll's weight between
// settlings): a carry (below 2^32) then fits one 64-bit addition.

// Every column's carry (columns stride apart) moved into the next, each
// left below 2^32; the top column takes the last carry (the sum fits its
// limbs).
inline void settle(std::uint64_t* sum, int limbs, std::size_t stride = 1) {
    std::uint64_t carry = 0;
    for (int i = 0; i < limbs; ++i, sum += stride) {
        carry += *sum;
        *sum = carry & limb_mask;
        carry >>= limb_bits;
    }
}

// weight = the sum of columns stride apart, its carries settled, and the
// sum cleared.
inline void take_sum(std::uint32_t* weight, std::uint64_t* sum, int limbs, std::size_t stride = 1) {
    std::uint64_t carry = 0;
    for (int i = 0; i < limbs; ++i, sum += stride) {
        carry += *sum;
        *sum = 0;
        weight[i] = static_cast<std::uint32_t>(carry);
        carry >>= limb_bits;
    }
}

// weight = from * w, weight having from_limbs + 1 limbs at most (to limbs).
inline void set_product(std::uint32_t* weight, int limbs, const std::uint32_t* from, int from_limbs,
                        std::uint32_t w) {
    std::uint64_t carry = 0;
    int i = 0;
    for (; i < from_limbs; ++i) {
        carry += std::uint64_t{from[i]} * w;
        weight[i] = static_cast<std::uint32_t>(carry);
        carry >>= limb_bits;
    }
    for (; i < limbs; ++i) {
        weight[i] = static_cast<std::uint32_t>(carry);
        carry >>= limb_bits;
    }
}

inline cpp_int whole_of(const std::uint32_t* limbs, int count) {
    cpp_int x;
    import_bits(x, limbs, limbs + count, limb_bits, false);
    return x;
}

}  // namespace tarnvale_balance::exact
