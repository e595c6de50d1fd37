#include "residues.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>

namespace tarnvale_balance {

using boost::multiprecision::cpp_int;

namespace {

// Arithmetic modulo an odd prime p below 2^31 in Montgomery form (a stands
// for a * 2^32 mod p), so that a product costs two multiplications of words
// and no division.
struct modulus {
    std::uint32_t p, negative_inverse, r2;

    explicit modulus(std::uint32_t prime) : p(prime) {
        std::uint32_t inverse = prime;  // Newton's iteration doubles the bits each time
        for (int i = 0; i < 5; ++i) inverse *= 2 - prime * inverse;
        negative_inverse = 0u - inverse;
        r2 = static_cast<std::uint32_t>((0 - static_cast<std::uint64_t>(prime)) % prime);  // 2^64
    }
    std::uint32_t reduce(std::uint64_t t) const {
        const std::uint32_t m = static_cast<std::uint32_t>(t) * negative_inverse;
        const std::uint32_t u =
            static_cast<std::uint32_t>((t + static_cast<std::uint64_t>(m) * p) >> 32);
        return u >= p ? u - p : u;
    }
    std::uint32_t mul(std::uint32_t a, std::uint32_t b) const {
        return reduce(static_cast<std::uint64_t>(a) * b);
    }
    std::uint32_t add(std::uint32_t a, std::uint32_t b) const {
        const std::uint32_t s = a + b;
        return s >= p ? s - p : s;
    }
    std::uint32_t sub(std::uint32_t a, std::uint32_t b) const { return a >= b ? a - b : a + p - b; }
    std::uint32_t in(std::uint64_t a) const { return mul(static_cast<std::uint32_t>(a % p), r2); }
    std::uint32_t out(std::uint32_t a) const { return reduce(a); }
    std::uint32_t one() const { return in(1); }
    std::uint32_t pow(std::uint32_t a, std::uint64_t e) const {
        std::uint32_t r = one();
        for (; e; e >>= 1, a = mul(a, a))
            if (e & 1) r = mul(r, a);
        return r;
    }
};

// Plain arithmetic modulo a word, for the few products outside the loops.
std::uint32_t mul_mod(std::uint64_t a, std::uint64_t b, std::uint32_t p) {
    return static_cast<std::uint32_t>(a % p * (b % p) % p);
}
std::uint32_t pow_mod(std::uint64_t a, std::uint64_t e, std::uint32_t p) {
    std::uint64_t r = 1 % p;
    for (a %= p; e; e >>= 1, a = a * a % p)
        if (e & 1) r = r * a % p;
    return static_cast<std::uint32_t>(r);
}

// Miller and Rabin's test with the bases 2, 7 and 61, which decide every
// number below 4,759,123,141.
bool is_prime(std::uint32_t n) {
    if (n < 2) return false;
    for (std::uint32_t small : {2u, 3u, 5u, 7u, 61u})
        if (n % small == 0) return n == small;
    std::uint32_t d = n - 1;
    int twos = 0;
    for (; d % 2 == 0; d /= 2) ++twos;
    for (std::uint32_t base : {2u, 7u, 61u}) {
        std::uint64_t x = pow_mod(base, d, n);
        if (x == 1 || x == n - 1) continue;
        bool composite = true;
        for (int i = 1; i < twos && composite; ++i) {
            x = x * x % n;
            composite = x != n - 1;
        }
        if (composite) return false;
    }
    return true;
}

// A prime p = c * 2^bits + 1 below 2^31, and its least quadratic
// non-residue x: x^((p - 1) / 2^k) is a root of unity of order exactly 2^k
// for every k up to bits (its 2^(k-1)-th power is -1).
struct transform_prime {
    std::uint32_t p, non_residue;
};

// Largest first, found once per order and kept for every matchup.
std::vector<transform_prime> transform_primes(int bits, std::size_t count) {
    static std::mutex lock;
    static std::map<int, std::vector<transform_prime>> found;
    static std::map<int, std::uint32_t> next;
    const std::lock_guard<std::mutex> hold(lock);
    std::vector<transform_prime>& list = found[bits];
    if (!next.count(bits)) next[bits] = static_cast<std::uint32_t>((0x7FFFFFFFu - 1) >> bits);
    std::uint32_t& c = next[bits];
    while (list.size() < count && c > 0) {
        const std::uint32_t p = (c << bits) + 1;
        if (p > (1u << 16) && is_prime(p)) {
            std::uint32_t x = 2;
            while (pow_mod(x, (p - 1) / 2, p) != p - 1) ++x;
            list.push_back({p, x});
        }
        --c;
    }
    return std::vector<transform_prime>(list.begin(), list.begin() + std::min(count, list.size()));
}

int floor_log2(std::uint32_t p) {
    return std::bit_width(p) - 1;
}

// What the counts need: the exponents of g that can matter, the size of the
// transform, and the bound h_n below which n hits fall short.
struct plan {
    std::vector<std::uint32_t> exponent, weight;  // of g, truncated
    int first = 0, last = 0;
    std::vector<std::int64_t> bound;  // h_n for n = first to last, each at most size
    int transform_bits = 0;
    std::size_t size = 1;
    std::vector<int> bits_needed;  // for n = first to last: every count is below 2^bits
};

plan make_plan(const std::vector<damage_weight>& hit, std::int64_t hp, int first, int last) {
    plan pl;
    pl.first = first;
    pl.last = last;
    const std::int64_t lowest = hit.front().damage;
    // An n-hit sum falls short when its exponent in g^n is below
    // h_n = hp - n * lowest; no exponent of g at or above the largest h_n
    // can be part of a short sum.
    const std::int64_t largest_bound = std::max(hp - first * lowest, hp - last * lowest);
    std::uint64_t total = 0, degree = 0;
    for (const damage_weight& d : hit) {
        total += d.weight;
        const std::int64_t e = d.damage - lowest;
        if (e >= largest_bound) continue;
        pl.exponent.push_back(static_cast<std::uint32_t>(e));
        pl.weight.push_back(d.weight);
        degree = static_cast<std::uint64_t>(e);
    }
    // g^last reaches the exponent last * degree: the transform must be longer.
    const std::uint64_t reach = static_cast<std::uint64_t>(last) * degree + 1;
    pl.transform_bits = reach <= 1 ? 0 : std::bit_width(reach - 1);
    pl.size = std::size_t{1} << std::min(pl.transform_bits, largest_transform_bits + 1);
    for (int n = first; n <= last; ++n) {
        const std::int64_t h = hp - n * lowest;
        // Every sum lies below size: a bound beyond it counts them all; one
        // at or below 0 none.
        pl.bound.push_back(std::clamp<std::int64_t>(h, 0, static_cast<std::int64_t>(pl.size)));
        // A count is at most total^n.
        const bool power_of_two = std::has_single_bit(total);
        pl.bits_needed.push_back(power_of_two ? (std::bit_width(total) - 1) * n + 1
                                              : std::bit_width(total) * n);
    }
    return pl;
}

// The primes of a plan, each with the first count of hits it is needed for.
struct prime_use {
    std::uint32_t p, non_residue;
    int from;  // index into the plan's counts
};

std::vector<prime_use> prime_uses(const plan& pl, std::size_t* missing) {
    const int most_bits = pl.bits_needed.back();
    const std::vector<transform_prime> primes = transform_primes(
        std::max(pl.transform_bits, 1), static_cast<std::size_t>(most_bits / 16 + 2));
    std::vector<prime_use> uses;
    int bits = 0;
    std::size_t at = 0;
    for (const transform_prime& prime : primes) {
        if (bits >= most_bits) break;
        while (at < pl.bits_needed.size() && pl.bits_needed[at] <= bits) ++at;
        uses.push_back({prime.p, prime.non_residue, static_cast<int>(at)});
        bits += floor_log2(prime.p);
    }
    *missing = bits >= most_bits ? 0 : 1;
    return uses;
}

double work_of(const plan& pl, const std::vector<prime_use>& uses) {
    const double n = static_cast<double>(pl.size);
    const double transform = n * (pl.transform_bits / 2.0 + 4.0);
    double work = 0;
    for (const prime_use& use : uses) {
        const int counts = static_cast<int>(pl.bound.size()) - use.from;
        work += transform + n * 2.0 * std::bit_width(static_cast<unsigned>(pl.first + use.from)) +
                n * 2.0 * counts;
    }
    return work;
}

// The transform of length 2^bits in place, in natural order: a[k] = sum of
// a[s] * root^(s k).
void transform(const modulus& m, std::uint32_t root, std::vector<std::uint32_t>& a,
               std::vector<std::uint32_t>& twiddle) {
    const std::size_t n = a.size();
    if (n == 1) return;
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // twiddle[len + j] = root_of_order(2 len)^j
    twiddle.assign(n, 0);
    for (std::size_t len = 1; len < n; len <<= 1) {
        const std::uint32_t step = m.pow(root, n / (2 * len));
        twiddle[len] = m.one();
        for (std::size_t j = 1; j < len; ++j) twiddle[len + j] = m.mul(twiddle[len + j - 1], step);
    }
    for (std::size_t len = 1; len < n; len <<= 1)
        for (std::size_t i = 0; i < n; i += 2 * len)
            for (std::size_t j = 0; j < len; ++j) {
                const std::uint32_t t = m.mul(a[i + j + len], twiddle[len + j]);
                a[i + j + len] = m.sub(a[i + j], t);
                a[i + j] = m.add(a[i + j], t);
            }
}

// For one prime: the residues of the counts from use.from on.
void residues_for(const plan& pl, const prime_use& use, std::vector<std::uint32_t>& out) {
    const modulus m(use.p);
    const std::size_t n = pl.size;
    const int bits = pl.transform_bits;
    const std::uint32_t root = m.pow(m.in(use.non_residue), (use.p - 1) >> bits);
    const std::uint32_t back = m.pow(root, n - 1);  // root^-1

    std::vector<std::uint32_t> g(n, 0), e(n), twiddle;
    for (std::size_t i = 0; i < pl.exponent.size(); ++i) g[pl.exponent[i]] = m.in(pl.weight[i]);
    transform(m, root, g, twiddle);
    twiddle = {};

    // e[k] = 1 / (1 - back^k) for k >= 1, all inverted at once.
    std::uint32_t power = m.one(), product = m.one();
    e[0] = 0;
    for (std::size_t k = 1; k < n; ++k) {
        power = m.mul(power, back);
        e[k] = product;  // the product of the factors before k
        product = m.mul(product, m.sub(m.one(), power));
    }
    std::uint32_t inverse = m.pow(product, use.p - 2);
    for (std::size_t k = n; k-- > 1;) {
        // power = back^k here
        const std::uint32_t factor = m.sub(m.one(), power);
        e[k] = m.mul(e[k], inverse);
        inverse = m.mul(inverse, factor);
        power = m.mul(power, root);
    }
    const int from_hits = pl.first + use.from;
    for (std::size_t k = 1; k < n; ++k) e[k] = m.mul(e[k], m.pow(g[k], from_hits - 1));

    const std::uint32_t size_inverse = m.pow(m.in(n), use.p - 2);
    for (std::size_t at = static_cast<std::size_t>(use.from); at < pl.bound.size(); ++at) {
        const int hits = pl.first + static_cast<int>(at);
        const std::uint32_t z = m.pow(back, static_cast<std::uint64_t>(pl.bound[at]));
        // e[k] becomes g[k]^hits / (1 - back^k); with it the sum of e[k] and
        // the sum of e[k] z^k, by Horner's rule in four chains.
        std::uint64_t sum = 0;
        std::uint32_t evaluated = 0;
        if (n >= 4) {
            const std::uint32_t y = m.pow(z, 4);
            std::uint32_t acc[4] = {0, 0, 0, 0};
            for (std::size_t q = n / 4; q-- > 0;) {
                std::uint32_t* ek = &e[4 * q];
                const std::uint32_t* gk = &g[4 * q];
                for (int j = 0; j < 4; ++j) {
                    const std::uint32_t v = m.mul(ek[j], gk[j]);
                    ek[j] = v;
                    sum += v;
                    acc[j] = m.add(m.mul(acc[j], y), v);
                }
            }
            evaluated = acc[3];
            for (int j = 2; j >= 0; --j) evaluated = m.add(m.mul(evaluated, z), acc[j]);
        } else {
            for (std::size_t k = n; k-- > 1;) {
                e[k] = m.mul(e[k], g[k]);
                sum += e[k];
                evaluated = m.add(m.mul(evaluated, z), e[k]);
            }
            evaluated = m.mul(evaluated, z);
        }
        // e[0] is 0, so the chains hold the sum from k = 1.
        std::uint32_t count =
            m.mul(m.pow(g[0], hits), m.in(static_cast<std::uint64_t>(pl.bound[at])));
        count = m.add(count, static_cast<std::uint32_t>(sum % use.p));  // in Montgomery form
        count = m.sub(count, evaluated);
        out[at] = m.out(m.mul(count, size_inverse));
    }
}

}  // namespace

double short_sums_work(const std::vector<damage_weight>& hit, std::int64_t hp, int first,
                       int last) {
    const plan pl = make_plan(hit, hp, first, last);
    constexpr double beyond = std::numeric_limits<double>::infinity();
    if (pl.transform_bits > largest_transform_bits) return beyond;
    std::size_t missing = 0;
    const std::vector<prime_use> uses = prime_uses(pl, &missing);
    if (missing) return beyond;
    return work_of(pl, uses);
}

std::vector<cpp_int> short_sums(const std::vector<damage_weight>& hit, std::int64_t hp, int first,
                                int last) {
    const plan pl = make_plan(hit, hp, first, last);
    if (pl.transform_bits > largest_transform_bits)
        throw std::length_error("the sums of hits need too long a transform");
    std::size_t missing = 0;
    const std::vector<prime_use> uses = prime_uses(pl, &missing);
    if (missing) throw std::length_error("the sums of hits need more primes than there are");
    const std::size_t counts = pl.bound.size();
    std::vector<std::vector<std::uint32_t>> residue(uses.size(),
                                                    std::vector<std::uint32_t>(counts, 0));
    for (std::size_t j = 0; j < uses.size(); ++j) residues_for(pl, uses[j], residue[j]);

    // Garner's form of the remainder theorem: x = v0 + v1 p0 + v2 p0 p1 + ...
    std::vector<std::uint32_t> inverse_of_product(uses.size(), 1);
    for (std::size_t j = 1; j < uses.size(); ++j) {
        std::uint32_t product = 1;
        for (std::size_t i = 0; i < j; ++i) product = mul_mod(product, uses[i].p, uses[j].p);
        inverse_of_product[j] = pow_mod(product, uses[j].p - 2, uses[j].p);
    }
    std::vector<cpp_int> result(counts);
    std::vector<std::uint32_t> v(uses.size());
    for (std::size_t at = 0; at < counts; ++at) {
        std::size_t used = 0;
        while (used < uses.size() && uses[used].from <= static_cast<int>(at)) ++used;
        for (std::size_t j = 0; j < used; ++j) {
            const std::uint32_t p = uses[j].p;
            std::uint32_t t = 0;
            for (std::size_t i = j; i-- > 0;)
                t = static_cast<std::uint32_t>(
                    (static_cast<std::uint64_t>(t) * (uses[i].p % p) + v[i]) % p);
            v[j] = mul_mod(residue[j][at] + static_cast<std::uint64_t>(p) - t,
                           inverse_of_product[j], p);
        }
        cpp_int x = 0;
        for (std::size_t j = used; j-- > 0;) x = x * uses[j].p + v[j];
        result[at] = x;
    }
    return result;
}

}  // namespace tarnvale_balance
