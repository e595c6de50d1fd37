// The row sums of compute/fight/weight_rows.h in AVX2: this file alone is built for it,
// and is called only where the processor has it. It includes nothing but
// the intrinsics, so that no inline function it instantiates (built for
// AVX2) can stand in for another file's.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace tarnvale_balance::exact {

namespace {

// to[i] += from[i] * times, eight at a time (each widened to a 64-bit
// lane, whose low half vpmuludq multiplies).
inline void add_row(std::uint64_t* to, const std::uint32_t* from, std::size_t count,
                    std::uint32_t times) {
    const __m256i t = _mm256_set1_epi32(static_cast<int>(times));
    const std::uint32_t* const end = from + count;
    for (; from + 8 <= end; from += 8, to += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(to);
        const __m256i a =
            _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        const __m256i b =
            _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4)));
        _mm256_storeu_si256(at, _mm256_add_epi64(_mm256_loadu_si256(at), _mm256_mul_epu32(a, t)));
        _mm256_storeu_si256(at + 1,
                            _mm256_add_epi64(_mm256_loadu_si256(at + 1), _mm256_mul_epu32(b, t)));
    }
    if (from + 4 <= end) {
        __m256i* at = reinterpret_cast<__m256i*>(to);
        const __m256i a =
            _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
        _mm256_storeu_si256(at, _mm256_add_epi64(_mm256_loadu_si256(at), _mm256_mul_epu32(a, t)));
        from += 4;
        to += 4;
    }
    for (; from < end; ++from, ++to) *to += std::uint64_t{*from} * times;
}

}  // namespace

void avx2_rows_times(std::uint64_t* to, std::size_t to_stride, const std::uint32_t* from,
                     std::size_t from_stride, int rows, std::size_t count, std::uint32_t times) {
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r)
        add_row(to + r * to_stride, from + r * from_stride, count, times);
    _mm256_zeroupper();
}

void avx2_row_times_each(std::uint64_t* to, std::size_t to_stride, const std::uint32_t* from,
                         int rows, std::size_t count, const std::uint32_t* times) {
    for (std::size_t r = 0; r < static_cast<std::size_t>(rows); ++r)
        add_row(to + r * to_stride, from, count, times[r]);
    _mm256_zeroupper();
}

}  // namespace tarnvale_balance::exact
