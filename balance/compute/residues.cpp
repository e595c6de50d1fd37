#include "compute/residues.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "compute/table_index.h"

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

// Largest first, found once per order and kept for every matchup. Every
// matchup asks, on every core: a list long enough is read without the lock
// (each list, once published, never changes; a longer one replaces it, and
// every list stays until the program ends), and only a list that must grow
// is searched under it.
constexpr int order_count = 32;
std::vector<transform_prime> transform_primes(int bits, std::size_t count) {
    static std::atomic<const std::vector<transform_prime>*> published[order_count] = {};
    const auto prefix = [count](const std::vector<transform_prime>& list) {
        return std::vector<transform_prime>(
            list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(count, list.size())));
    };
    // Fewer primes than asked for only when the order has no more below 2^31.
    static std::atomic<bool> exhausted[order_count] = {};
    if (const std::vector<transform_prime>* list = published[bits].load(std::memory_order_acquire);
        list != nullptr && (list->size() >= count || exhausted[bits].load()))
        return prefix(*list);
    static std::mutex lock;
    static std::vector<std::unique_ptr<const std::vector<transform_prime>>> kept;
    static std::uint32_t next[order_count] = {};
    const std::lock_guard<std::mutex> hold(lock);
    const std::vector<transform_prime>* had = published[bits].load(std::memory_order_relaxed);
    if (had != nullptr && (had->size() >= count || exhausted[bits].load())) return prefix(*had);
    if (had == nullptr) next[bits] = static_cast<std::uint32_t>((0x7FFFFFFFu - 1) >> bits);
    std::vector<transform_prime> list = had ? *had : std::vector<transform_prime>();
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
    if (c == 0) exhausted[bits] = true;
    kept.push_back(std::make_unique<const std::vector<transform_prime>>(std::move(list)));
    published[bits].store(kept.back().get(), std::memory_order_release);
    return prefix(*kept.back());
}

int floor_log2(std::uint32_t p) {
    return static_cast<int>(std::bit_width(p)) - 1;
}

// For n = first to last: every count of n hits is below 2^bits, for a count
// is at most total^n.
std::vector<int> count_bits(const std::vector<damage_weight>& hit, int first, int last) {
    std::uint64_t total = 0;
    for (const damage_weight& d : hit) total += d.weight;
    const bool power_of_two = std::has_single_bit(total);
    std::vector<int> bits;
    for (int n = first; n <= last; ++n)
        bits.push_back(power_of_two ? (static_cast<int>(std::bit_width(total)) - 1) * n + 1
                                    : static_cast<int>(std::bit_width(total)) * n);
    return bits;
}

// The primes for counts of the given bits, each with the first count it is
// needed for; none when there are too few of them with roots of unity of
// order 2^order_bits.
struct prime_use {
    std::uint32_t p, non_residue;
    int from;  // index into the counts
};

std::vector<prime_use> prime_uses(const std::vector<int>& bits_needed, int order_bits) {
    const int most_bits = bits_needed.back();
    const std::vector<transform_prime> primes =
        transform_primes(std::max(order_bits, 1), static_cast<std::size_t>(most_bits / 16 + 2));
    std::vector<prime_use> uses;
    int bits = 0;
    std::size_t at = 0;
    for (const transform_prime& prime : primes) {
        if (bits >= most_bits) break;
        while (at < bits_needed.size() && bits_needed[at] <= bits) ++at;
        uses.push_back({prime.p, prime.non_residue, static_cast<int>(at)});
        bits += floor_log2(prime.p);
    }
    if (bits < most_bits) uses.clear();
    return uses;
}

constexpr double beyond = std::numeric_limits<double>::infinity();

// --- The transform ------------------------------------------------------------

// What the transform needs: the exponents of g that can matter, its size,
// and the bound h_n below which n hits fall short.
struct plan {
    std::vector<std::uint32_t> exponent, weight;  // of g, truncated
    int first = 0, last = 0;
    std::vector<std::int64_t> bound;  // h_n for n = first to last, each at most size
    int transform_bits = 0;
    std::size_t size = 1;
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
    std::uint64_t degree = 0;
    for (const damage_weight& d : hit) {
        const std::int64_t e = d.damage - lowest;
        if (e >= largest_bound) continue;
        pl.exponent.push_back(static_cast<std::uint32_t>(e));
        pl.weight.push_back(d.weight);
        degree = static_cast<std::uint64_t>(e);
    }
    // g^last reaches the exponent last * degree: the transform must be longer.
    const std::uint64_t reach = static_cast<std::uint64_t>(last) * degree + 1;
    pl.transform_bits = reach <= 1 ? 0 : static_cast<int>(std::bit_width(reach - 1));
    pl.size = std::size_t{1} << std::min(pl.transform_bits, largest_transform_bits + 1);
    for (int n = first; n <= last; ++n) {
        const std::int64_t h = hp - n * lowest;
        // Every sum lies below size: a bound beyond it counts them all; one
        // at or below 0 none.
        pl.bound.push_back(std::clamp<std::int64_t>(h, 0, static_cast<std::int64_t>(pl.size)));
    }
    return pl;
}

double transform_work(const plan& pl, const std::vector<prime_use>& uses) {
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
void transform_residues(const plan& pl, const prime_use& use, std::vector<std::uint32_t>& out) {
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
    for (std::size_t k = 1; k < n; ++k)
        e[k] = m.mul(e[k], m.pow(g[k], static_cast<std::uint64_t>(from_hits - 1)));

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
        std::uint32_t count = m.mul(m.pow(g[0], static_cast<std::uint64_t>(hits)),
                                    m.in(static_cast<std::uint64_t>(pl.bound[at])));
        count = m.add(count, static_cast<std::uint32_t>(sum % use.p));  // in Montgomery form
        count = m.sub(count, evaluated);
        out[at] = m.out(m.mul(count, size_inverse));
    }
}

// --- The direct count ---------------------------------------------------------

// The direct count's bounds, those of the count by big numbers it took
// over from, so that it takes on every matchup that one did in its time:
// the sums of a count of hits that can still decide a chance lie in a range
// of at most 2^21, and the range before a hit times the damages is at most
// 4e8 pairs. Within them only the work allowed decides.
constexpr std::int64_t most_live_sums = std::int64_t{1} << 21;
constexpr double most_pairs_per_hit = 4e8;

// The sums of n hits that can still decide a count from first to last lie
// from lo[n - 1] to hi[n - 1]: one above reaches hp whatever hits come
// after, one below reaches it after none.
struct direct_plan {
    int first = 0, last = 0;
    std::vector<std::int64_t> lo, hi;  // for n = 1 to last
    std::size_t widest = 0;            // of the ranges
    bool within_bounds = true;
};

double width_of(const direct_plan& dp, int n) {
    const std::int64_t lo = entry(dp.lo, n - 1), hi = entry(dp.hi, n - 1);
    return hi >= lo ? static_cast<double>(hi - lo + 1) : 0;
}

direct_plan make_direct_plan(const std::vector<damage_weight>& hit, std::int64_t hp, int first,
                             int last) {
    direct_plan dp;
    dp.first = first;
    dp.last = last;
    const std::int64_t low = hit.front().damage, high = hit.back().damage;
    std::uint64_t total = 0;
    for (const damage_weight& d : hit) total += d.weight;
    // Sums of weights times residues stay below p * 2^32 (see direct_pass).
    dp.within_bounds = total < (std::uint64_t{1} << 31);
    double width_before = 1;
    for (int n = 1; n <= last; ++n) {
        const std::int64_t left = last - n;
        dp.lo.push_back(std::max(hp - left * std::max<std::int64_t>(high, 0), n * low));
        dp.hi.push_back(std::min(hp - left * std::min<std::int64_t>(low, 0) - 1, n * high));
        const double width = width_of(dp, n);
        if (width > static_cast<double>(most_live_sums) ||
            (width > 0 && width_before * static_cast<double>(hit.size()) > most_pairs_per_hit))
            dp.within_bounds = false;
        dp.widest = std::max(dp.widest, static_cast<std::size_t>(width));
        width_before = width;
    }
    return dp;
}

// A pass's work: a product for each pair of a live sum and a damage that
// lands in the range and for each sum it lands on, a word of the range's
// map of them, and a search for each damage.
double step_work(double pairs, double landed, double width, double damages) {
    return pairs + landed + width / 32 + damages * 8;
}

// The work of one prime's pass, at most: after each hit no more live sums
// than its range holds, than those before it times the damages, and than
// found[n - 1] where a pass for as many hits or more has found them (its
// ranges hold these).
double pass_work(const direct_plan& dp, double damages, const std::vector<double>& found) {
    double work = 0, live = 1;
    for (int n = 1; n <= dp.last; ++n) {
        const double pairs = live * damages, width = width_of(dp, n);
        live = std::min(width, pairs);
        if (static_cast<std::size_t>(n) <= found.size()) live = std::min(live, entry(found, n - 1));
        work += step_work(pairs, live, width, damages);
    }
    return work;
}

// The sums a hit lands on, over the widest range, and a map of those in
// use; each pass leaves them all 0 for the next.
struct landing {
    std::vector<std::uint64_t> sums;
    std::vector<std::uint32_t> used;
    explicit landing(std::size_t width) : sums(width, 0), used((width + 31) / 32, 0) {}
};

// One prime's pass: the residues of the short sums for n = first to last,
// adding one hit at a time to the live sums and skipping those whose weight
// is 0 modulo p. It gives up, returning false, once its work passes
// most_work; found receives the number of live sums after each hit it
// finished.
bool direct_pass(const std::vector<damage_weight>& hit, std::int64_t hp, const direct_plan& dp,
                 std::uint32_t p, double most_work, landing& at, std::vector<std::uint32_t>& out,
                 std::vector<double>& found) {
    // Every weight is carried as its residue times 2^-32n after n hits,
    // which lets the reduction be Montgomery's, with no division.
    const modulus m(p);
    std::uint64_t total = 0;
    for (const damage_weight& d : hit) total += d.weight;
    const std::uint32_t total_residue = static_cast<std::uint32_t>(total % p);
    const std::uint32_t two_32 = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % p);
    // The live sums, ascending, as offsets from lo, with their residues.
    std::vector<std::uint32_t> offset{0}, residue{1};
    std::int64_t lo = 0;
    std::uint32_t sure = 0;  // the weight of the sums folded in as reaching hp
    std::vector<std::uint64_t>& sums = at.sums;
    std::vector<std::uint32_t>& landed = at.used;
    std::vector<std::uint32_t> from_on;  // from_on[i]: the residues from i on
    double work = 0;
    found.clear();
    for (int n = 1; n <= dp.last; ++n) {
        const std::int64_t next_lo = entry(dp.lo, n - 1), next_hi = entry(dp.hi, n - 1);
        const std::size_t width =
            next_hi >= next_lo ? static_cast<std::size_t>(next_hi - next_lo + 1) : 0;
        from_on.assign(offset.size() + 1, 0);
        for (std::size_t i = offset.size(); i-- > 0;)
            from_on[i] = m.add(from_on[i + 1], residue[i]);
        // A residue times a weight, over every damage, stays below p * total;
        // with sure's share below p^2, the sum stays below p * 2^32 as
        // Montgomery's reduction needs.
        std::uint64_t sure_sum = std::uint64_t{sure} * total_residue;
        double pairs = 0;
        for (const damage_weight& d : hit) {
            // A live sum lands in the range when lo + offset + d.damage lies
            // from next_lo to next_hi; above it, it is sure.
            const std::int64_t least = next_lo - d.damage - lo, most = next_hi - d.damage - lo;
            const auto begin =
                std::lower_bound(offset.begin(), offset.end(), least,
                                 [](std::uint32_t o, std::int64_t x) { return o < x; });
            const auto end = std::max(
                begin, std::upper_bound(offset.begin(), offset.end(), most,
                                        [](std::int64_t x, std::uint32_t o) { return x < o; }));
            sure_sum +=
                std::uint64_t{d.weight} * from_on[static_cast<std::size_t>(end - offset.begin())];
            pairs += static_cast<double>(end - begin);
            if (work + pairs > most_work) return false;
            if (begin == end) continue;
            const std::int64_t shift = lo + d.damage - next_lo;
            for (auto i = begin; i != end; ++i) {
                const std::size_t to = static_cast<std::size_t>(*i + shift);
                sums[to] +=
                    std::uint64_t{residue[static_cast<std::size_t>(i - offset.begin())]} * d.weight;
                landed[to / 32] |= 1u << (to % 32);
            }
        }
        sure = m.reduce(sure_sum);
        // With damage below 0 a live sum may reach hp and fall back later.
        const std::int64_t reaching = hp - next_lo;
        std::uint32_t reached = sure;
        offset.clear();
        residue.clear();
        for (std::size_t word = 0; word < (width + 31) / 32; ++word) {
            for (std::uint32_t bits = landed[word]; bits != 0; bits &= bits - 1) {
                const std::size_t i = word * 32 + static_cast<std::size_t>(std::countr_zero(bits));
                const std::uint32_t r = m.reduce(sums[i]);
                sums[i] = 0;
                if (r == 0) continue;
                offset.push_back(static_cast<std::uint32_t>(i));
                residue.push_back(r);
                if (static_cast<std::int64_t>(i) >= reaching) reached = m.add(reached, r);
            }
            landed[word] = 0;
        }
        work += step_work(pairs, static_cast<double>(offset.size()), static_cast<double>(width),
                          static_cast<double>(hit.size()));
        found.push_back(static_cast<double>(offset.size()));
        lo = next_lo;
        if (n >= dp.first) {
            // reached carries 2^-32n; the short sums are the rest of total^n.
            const std::uint32_t scaled =
                mul_mod(reached, pow_mod(two_32, static_cast<std::uint64_t>(n), p), p);
            entry(out, n - dp.first) =
                m.sub(pow_mod(total, static_cast<std::uint64_t>(n), p), scaled);
        }
    }
    return true;
}

// --- The choice ---------------------------------------------------------------

struct ways {
    plan transform;
    direct_plan direct;
    std::vector<prime_use> transform_primes, direct_primes;  // empty where it cannot count
    double transform_work = beyond, direct_work = beyond;    // judged before counting
};

// Each way's primes and work, but for the way left out; found as for
// pass_work.
ways ways_to_count(const std::vector<damage_weight>& hit, std::int64_t hp, int first, int last,
                   counting way, const std::vector<double>& found = {}) {
    ways w;
    w.transform = make_plan(hit, hp, first, last);
    w.direct = make_direct_plan(hit, hp, first, last);
    const std::vector<int> bits = count_bits(hit, first, last);
    if (way != counting::directly && w.transform.transform_bits <= largest_transform_bits) {
        w.transform_primes = prime_uses(bits, w.transform.transform_bits);
        if (!w.transform_primes.empty())
            w.transform_work = transform_work(w.transform, w.transform_primes);
    }
    if (way != counting::by_transform && w.direct.within_bounds) {
        w.direct_primes = prime_uses(bits, 1);
        if (!w.direct_primes.empty())
            w.direct_work = pass_work(w.direct, static_cast<double>(hit.size()), found) *
                                static_cast<double>(w.direct_primes.size()) +
                            static_cast<double>(w.direct.widest);
    }
    return w;
}

// The counts from their residues modulo each prime, by Garner's form of the
// remainder theorem: x = v0 + v1 p0 + v2 p0 p1 + ...
std::vector<cpp_int> rebuilt(const std::vector<prime_use>& uses,
                             const std::vector<std::vector<std::uint32_t>>& residue) {
    const std::size_t counts = residue.front().size();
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

// The short sums the way asked for, when that takes at most most_work.
short_sums_count counted(const std::vector<damage_weight>& hit, std::int64_t hp, int first,
                         int last, double most_work, counting way) {
    const ways w = ways_to_count(hit, hp, first, last, way);
    short_sums_count result{{}, std::min(w.transform_work, w.direct_work), last};
    const std::size_t counts = static_cast<std::size_t>(last - first + 1);
    if (w.transform_work < beyond && w.transform_work <= w.direct_work &&
        w.transform_work <= most_work) {
        std::vector<std::vector<std::uint32_t>> residue(w.transform_primes.size(),
                                                        std::vector<std::uint32_t>(counts, 0));
        for (std::size_t j = 0; j < residue.size(); ++j)
            transform_residues(w.transform, w.transform_primes[j], residue[j]);
        result.short_of = rebuilt(w.transform_primes, residue);
        return result;
    }
    std::vector<double> found;
    if (w.direct_work < beyond) {
        // Judged before counting, every sum of a range might be live; but
        // the sums of a few damages far apart are often far fewer than their
        // range holds. Where the judgement exceeds the work allowed, the
        // first prime's pass finds out, and each pass after it takes the
        // same.
        const std::size_t primes = w.direct_primes.size();
        const double first_pass_most =
            w.direct_work <= most_work
                ? beyond
                : (most_work - static_cast<double>(w.direct.widest)) / static_cast<double>(primes);
        std::vector<std::vector<std::uint32_t>> residue(primes,
                                                        std::vector<std::uint32_t>(counts, 0));
        landing at(w.direct.widest);
        bool counted_all = true;
        for (std::size_t j = 0; j < primes && counted_all; ++j)
            counted_all = direct_pass(hit, hp, w.direct, w.direct_primes[j].p,
                                      j == 0 ? first_pass_most : beyond, at, residue[j], found);
        if (counted_all) {
            result.short_of = rebuilt(w.direct_primes, residue);
            return result;
        }
        result.work =
            std::min(w.transform_work, ways_to_count(hit, hp, first, last, way, found).direct_work);
    }
    // Refused: the most hits that would do, judged with the live sums found.
    const auto work_up_to = [&](int fits) {
        const ways fewer = ways_to_count(hit, hp, first, fits, way, found);
        return std::min(fewer.transform_work, fewer.direct_work);
    };
    while (result.fits >= first && (result.fits == last || work_up_to(result.fits) > most_work))
        --result.fits;
    return result;
}

}  // namespace

double short_sums_work(const std::vector<damage_weight>& hit, std::int64_t hp, int first,
                       int last) {
    const ways w = ways_to_count(hit, hp, first, last, counting::cheaper);
    return std::min(w.transform_work, w.direct_work);
}

short_sums_count count_short_sums(const std::vector<damage_weight>& hit, std::int64_t hp, int first,
                                  int last, double most_work) {
    return counted(hit, hp, first, last, most_work, counting::cheaper);
}

std::vector<cpp_int> short_sums(const std::vector<damage_weight>& hit, std::int64_t hp, int first,
                                int last, counting way) {
    short_sums_count count = counted(hit, hp, first, last, beyond, way);
    if (count.short_of.empty())
        throw std::length_error("the sums of hits lie beyond the bounds of the ways asked for");
    return std::move(count.short_of);
}

}  // namespace tarnvale_balance
