// Exact counts of sums of independent hits, worked out modulo word-sized
// primes and rebuilt by the Chinese remainder theorem, in one of two ways.
//
// A hit does damage d with the whole weight w(d) (in draw_count draws), so n
// hits add up to s with the weight [x^s] g(x)^n of the polynomial
// g(x) = sum of w(d) x^(d - lowest). Modulo a prime p with a root of unity of
// order N (N a power of two beyond every exponent of g^n) the transform
// G[k] = g(w^k) turns g^n into G^n, and the weight of every sum below a
// bound h is one sum over k of G[k]^n times a geometric series in w^-k
// (Parseval's identity for the cyclic transform): each count of hits costs
// two products per k, N of them, once the transform is made. Every count is
// below draw_count^n, so primes whose product exceeds it give it exactly.
//
// The transform must be longer than n times the range of damages, whatever
// lies between them. The direct count adds one hit at a time to the sums
// that can still decide a chance, skipping those of weight 0 and folding in
// those sure to reach or to fall short: its work follows the sums there
// are, few for a few damages far apart (most of them saturated, say) over
// however wide a range. Each matchup is counted the cheaper way.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <vector>

namespace tarnvale_balance {

struct damage_weight {
    std::int64_t damage;
    std::uint32_t weight;  // in draw_count draws
};

// The work of counting the short sums for n = first to last, in products
// modulo a prime, judged before counting by the cheaper of two ways to count
// them: infinite beyond both ways' bounds.
double short_sums_work(const std::vector<damage_weight>& hit, std::int64_t hp, int first, int last);

// For n = first to last: the weight, in draw_count^n, of the n-hit sums
// below hp, counted the cheaper way when that takes at most most_work
// products. hit holds distinct damages in ascending order, and first > 0.
struct short_sums_count {
    std::vector<boost::multiprecision::cpp_int> short_of;  // empty: it would take more
    // Then: about what it would take, and the largest last count of hits
    // that would do (first - 1 for none); both judged before counting, with
    // the live sums found where a pass modulo one prime found out.
    double work;
    int fits;
};
short_sums_count count_short_sums(const std::vector<damage_weight>& hit, std::int64_t hp, int first,
                                  int last, double most_work);

// The same counts, whatever the work, the cheaper way or one way alone (to
// check each); std::length_error beyond the bounds of the ways asked for.
enum class counting { cheaper, by_transform, directly };
std::vector<boost::multiprecision::cpp_int> short_sums(const std::vector<damage_weight>& hit,
                                                       std::int64_t hp, int first, int last,
                                                       counting way = counting::cheaper);

// The largest transform: beyond it only the direct count can count the sums.
inline constexpr int largest_transform_bits = 22;

}  // namespace tarnvale_balance
