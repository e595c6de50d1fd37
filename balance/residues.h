// Exact counts of sums of independent hits, worked out modulo word-sized
// primes and rebuilt by the Chinese remainder theorem.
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
#pragma once

#include <boost/multiprecision/cpp_int.hpp>
#include <cstdint>
#include <vector>

namespace tarnvale_balance {

struct damage_weight {
    std::int64_t damage;
    std::uint32_t weight;  // in draw_count draws
};

// The work of short_sums in products modulo a prime, to refuse what would
// run for minutes before it starts: infinite beyond the largest transform
// or the primes there are for it.
double short_sums_work(const std::vector<damage_weight>& hit, std::int64_t hp, int first, int last);

// For n = first to last: the weight, in draw_count^n, of the n-hit sums
// below hp. hit holds distinct damages in ascending order, and first > 0.
std::vector<boost::multiprecision::cpp_int> short_sums(const std::vector<damage_weight>& hit,
                                                       std::int64_t hp, int first, int last);

// The largest transform short_sums makes: beyond it the sums are refused.
inline constexpr int largest_transform_bits = 22;

}  // namespace tarnvale_balance
