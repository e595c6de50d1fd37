// Hits to a half: the least n whose knock-out chance after n hits is at least
// 1/2, up to most_hits_to_half hits, where exact chances would need numbers
// of up to 15,000 bits.
//
// The verdict for each n comes from bounds: the chances of the sums of n hits
// worked out in floating point, with every damage moved down (or up) to a
// grid of g when the range is wide, which can only lower (or raise) the
// chance. Every chance in such a walk is a sum of products of non-negative
// numbers, so each carries a relative error of at most gamma(k) = k u / (1 -
// k u) for k roundings along its way (u = 2^-53, IEEE doubles rounded to
// nearest, as every build here computes); chances too small to keep are
// counted as lost mass, which might lie anywhere. Where the bounds leave 1/2
// inside, a finer grid or the exact count decides.
#include <algorithm>
#include <cmath>
#include <limits>

#include "compute/odds.h"

namespace tarnvale_balance {
namespace {

// Work in multiply-adds of doubles or products of words (a few nanoseconds
// each): the first walk's share, and all a matchup may take.
constexpr double first_walk_work = 4e6;
constexpr double most_work = 4e8;

constexpr double unit = std::numeric_limits<double>::epsilon() / 2;
// A chance below this leaves the walk as lost mass: every chance kept, and
// every product of one with a hit's chance (at least 2^-15), stays far from
// the subnormal range where the relative error bound would fail.
constexpr double smallest_kept = 0x1p-64;

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
    return -floor_div(-a, b);
}

enum class verdict : signed char { unknown, below, reached };

// The sums of n hits on a grid of g, each damage moved down (or up) to a
// multiple of g, from no hit on.
class walk {
  public:
    walk(const std::vector<damage_weight>& hit, std::int64_t g, bool up, std::int64_t hp) {
        std::uint64_t total = 0;
        for (const damage_weight& d : hit) total += d.weight;
        for (const damage_weight& d : hit) {
            const std::int64_t q = up ? ceil_div(d.damage, g) : floor_div(d.damage, g);
            if (step_.empty() || step_.back() != q) {
                step_.push_back(q);
                weight_.push_back(0);
            }
            weight_.back() += d.weight;
        }
        for (std::uint64_t w : weight_) chance_.push_back(static_cast<double>(w) / total);
        // A chance is exact when the total is a power of two (draw_count is).
        roundings_per_hit_ =
            static_cast<double>(step_.size()) + (std::has_single_bit(total) ? 0 : 1);
        lowest_ = step_.front();
        span_ = static_cast<std::size_t>(step_.back() - lowest_);
        // Damage never below 0: a sum that reaches the threshold stays there.
        absorbing_ = lowest_ >= 0;
        threshold_ = ceil_div(hp, g);
    }

    // About what a walk up to n hits costs: its sums, as many as they can
    // spread, or (where sums may fall) as far as chances above smallest_kept
    // can reach by Hoeffding's bound, about 4.7 spans times the root of n
    // either side of the mean.
    double work(int n) const {
        double work = 0;
        const double span = static_cast<double>(span_);
        for (int k = 1; k <= n; ++k) {
            double length = k * span + 1;
            if (absorbing_)
                length =
                    std::min(length, std::max(0.0, static_cast<double>(threshold_ - k * lowest_)));
            else
                length = std::min(length, 9.5 * span * std::sqrt(k) + span + 1);
            work += (length + span) * static_cast<double>(step_.size());
        }
        return work;
    }

    // One more hit; returns the multiply-adds it took.
    double add_hit() {
        std::vector<double> next(mass_.empty() ? 0 : mass_.size() + span_, 0.0);
        const double work = static_cast<double>(mass_.size()) * static_cast<double>(step_.size());
        for (std::size_t j = 0; j < step_.size() && !mass_.empty(); ++j) {
            double* out = next.data() + (step_[j] - lowest_);
            const double c = chance_[j];
            for (std::size_t i = 0; i < mass_.size(); ++i) out[i] += mass_[i] * c;
        }
        first_ += lowest_;
        ++hits_;
        if (absorbing_) {
            const std::int64_t below = std::max<std::int64_t>(threshold_ - first_, 0);
            if (below < static_cast<std::int64_t>(next.size()))
                next.resize(static_cast<std::size_t>(below));
        }
        for (double& x : next)
            if (x != 0 && x < smallest_kept) {
                lost_ += x;
                x = 0;
            }
        std::size_t begin = 0, end = next.size();
        while (begin < end && next[begin] == 0) ++begin;
        while (end > begin && next[end - 1] == 0) --end;
        first_ += static_cast<std::int64_t>(begin);
        mass_.assign(next.begin() + static_cast<std::ptrdiff_t>(begin),
                     next.begin() + static_cast<std::ptrdiff_t>(end));
        return work + static_cast<double>(next.size());
    }

    // Bounds on the chance that the sum reaches the threshold.
    void bounds(double* lower, double* upper) const {
        double below = 0, above = 0;
        for (std::size_t i = 0; i < mass_.size(); ++i)
            (first_ + static_cast<std::int64_t>(i) < threshold_ ? below : above) += mass_[i];
        // k: at most 1000 hits of at most 1001 roundings each (a rounding
        // for each distinct damage of the 1000 rolls, and one for their
        // chances), and one for each sum held (fewer than 2^29 doubles fit
        // a 32-bit process): below 2^30, so that k u, exact, is below 2^-23.
        const double k = hits_ * roundings_per_hit_ + static_cast<double>(mass_.size()) + 2;
        const double gamma = k * unit / (1 - k * unit);
        // A computed c' = c (1 + t), |t| <= gamma, leaves the true c = c' /
        // (1 + t) between c' / (1 + gamma) >= c' (1 - gamma) and c' / (1 -
        // gamma) = c' (1 + gamma / (1 - gamma)) <= c' (1 + 2 gamma), as gamma
        // <= 1/2: c lies within c' (1 +- 2 gamma). The 0.01 more covers the
        // roundings that work e out (of 2.01 itself, 1 - k u, the quotient
        // and the product), which shrink it by a relative 4u at most.
        const double e = 2.01 * gamma;
        // The lost mass, in the walk's own terms: each chance dropped was
        // computed as x' = x (1 + t), |t| <= gamma, so x <= x' / (1 - gamma)
        // <= 2 x'; and lost_ adds the x' up with a rounding each, fewer than
        // 2^40 of them (1000 hits of fewer than 2^29 sums), so they sum to
        // at most lost_ / (1 - 2^40 u) <= 1.5 lost_. The true mass lost is
        // at most 2 * 1.5 = 3 times lost_.
        constexpr double lost_per_kept = 2 * 1.5;
        const double lost = lost_per_kept * lost_;
        // The true chance lies between the kept mass above the threshold and
        // that plus the lost mass; and it is one less the kept mass below,
        // less at most the lost mass.
        *lower = 1 - below * (1 + e) - lost;
        *upper = 1 - below * (1 - e);
        if (!absorbing_) {
            *lower = std::max(*lower, above * (1 - e));
            *upper = std::min(*upper, above * (1 + e) + lost);
        }
        // The bounds' own arithmetic: each bound takes at most four
        // roundings (the lower one: 1 + e, the product, and two
        // differences), each of a number below 4 in size (lost is at most
        // 3), which moves it by at most half its ulp, 2u.
        constexpr double own_roundings = 4 * (2 * unit);
        *lower -= own_roundings;
        *upper += own_roundings;
    }

  private:
    std::vector<std::int64_t> step_;
    std::vector<std::uint64_t> weight_;
    std::vector<double> chance_;
    double roundings_per_hit_ = 0;
    std::int64_t lowest_ = 0, threshold_ = 0;
    std::size_t span_ = 0;
    bool absorbing_ = false;
    std::vector<double> mass_{1.0};  // sums from first_ on
    std::int64_t first_ = 0;
    double hits_ = 0;
    double lost_ = 0;
};

class half_search {
  public:
    half_search(const std::vector<damage_weight>& hit, std::int64_t hp, int known, int last)
        : hit_(hit), hp_(hp), known_(known), last_(last), verdict_(last + 1, verdict::unknown) {
        for (int n = 1; n <= std::min(known, last); ++n) verdict_[n] = verdict::below;
        for (const damage_weight& d : hit) total_ += d.weight;
    }

    struct hits_to_half run(double mean, double spread) {
        // A first walk on a grid coarse enough to be cheap, up to about where
        // the mean damage reaches the max HP, but finer than the spread of
        // a hit's damage, where the grid's bounds would tell little.
        int expected = last_;
        if (mean > 0 && hit_.front().damage >= 0)
            expected =
                static_cast<int>(std::min<double>(last_, 2 * static_cast<double>(hp_) / mean + 16));
        std::int64_t g = 1;
        while (g < (std::int64_t{1} << 40) &&
               ((walk_work(g, expected) > first_walk_work && 8.0 * g <= spread) ||
                walk_work(g, expected) > most_work / 4))
            g *= 2;
        scan(g, last_);
        for (;;) {
            int n = known_ + 1;
            while (n <= last_ && verdict_[n] == verdict::below) ++n;
            if (n > last_) return {};
            if (verdict_[n] == verdict::reached) return {n, false, true};
            // n is undecided: a finer grid up to the last undecided count
            // before the first reached one, or the exact count for n.
            int upto = n;
            for (int k = n; k <= last_ && verdict_[k] != verdict::reached; ++k)
                if (verdict_[k] == verdict::unknown) upto = k;
            const double exact = short_sums_work(hit_, hp_, n, n);
            const std::int64_t finer = std::max<std::int64_t>(1, g / 8);
            const double walk =
                g > 1 ? walk_work(finer, upto) : std::numeric_limits<double>::infinity();
            if (std::min(exact, walk) + work_ > most_work) return {0, false, false};
            if (exact <= walk) {
                work_ += exact;
                verdict_[n] = exact_reached(n) ? verdict::reached : verdict::below;
            } else {
                g = finer;
                scan(g, upto);
            }
        }
    }

  private:
    double walk_work(std::int64_t g, int upto) const {
        const double one = walk(hit_, g, false, hp_).work(upto);
        return g > 1 ? one + walk(hit_, g, true, hp_).work(upto) : one;
    }

    // Walks up to upto hits and settles what its bounds settle, up to the
    // first count of hits that reaches a half.
    void scan(std::int64_t g, int upto) {
        walk low(hit_, g, false, hp_), high(hit_, g, true, hp_);
        for (int n = 1; n <= upto && work_ <= most_work; ++n) {
            work_ += low.add_hit();
            if (g > 1) work_ += high.add_hit();
            if (verdict_[n] == verdict::reached) return;
            if (verdict_[n] != verdict::unknown) continue;
            double lower = 0, upper = 0, ignored = 0;
            low.bounds(&lower, &upper);
            if (g > 1) high.bounds(&ignored, &upper);
            if (lower >= 0.5) {
                verdict_[n] = verdict::reached;
                return;
            }
            if (upper < 0.5) verdict_[n] = verdict::below;
        }
    }

    bool exact_reached(int n) const {
        const cpp_int short_of = short_sums(hit_, hp_, n, n).front();
        return 2 * short_of <=
               boost::multiprecision::pow(cpp_int(total_), static_cast<unsigned>(n));
    }

    const std::vector<damage_weight>& hit_;
    std::int64_t hp_;
    int known_, last_;
    std::vector<verdict> verdict_;
    std::uint64_t total_ = 0;
    double work_ = 0;
};

}  // namespace

struct hits_to_half find_hits_to_half(const std::vector<outcome>& outcomes, int hp,
                                      const std::vector<cpp_rational>& ko) {
    for (std::size_t n = 1; n <= ko.size() && n <= most_hits_to_half; ++n)
        if (2 * ko[n - 1] >= 1) return {static_cast<int>(n), false, true};
    const std::vector<damage_weight> hit = distinct_damages(outcomes);
    if (hit.empty()) return {};
    const std::int64_t low = hit.front().damage, high = hit.back().damage;
    if (high <= 0 && hp > 0) return {0, true, true};
    if (high * most_hits_to_half < hp) return {};
    // With damage never below 1 the sum reaches hp surely by ceil(hp / low).
    int last = most_hits_to_half;
    if (low > 0) last = static_cast<int>(std::min<std::int64_t>(last, ceil_div(hp, low)));
    const int known = static_cast<int>(std::min<std::size_t>(ko.size(), most_hits_to_half));
    if (known >= last) return {};
    // Only to choose where to look: no verdict rests on them.
    double mean = 0, square = 0, total = 0;
    for (const damage_weight& d : hit) {
        mean += static_cast<double>(d.damage) * d.weight;
        square += static_cast<double>(d.damage) * static_cast<double>(d.damage) * d.weight;
        total += d.weight;
    }
    mean /= total;
    const double spread = std::sqrt(std::max(0.0, square / total - mean * mean));
    return half_search(hit, hp, known, last).run(mean, spread);
}

}  // namespace tarnvale_balance
