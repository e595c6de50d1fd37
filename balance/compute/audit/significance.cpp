#include "compute/audit/significance.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarnvale_balance {
namespace {

// Probabilities below this are dropped from the ends of a distribution;
// they are far below anything a p-value shows.
constexpr double negligible = 1e-280;

// 2^k as a double, for the exponents of normal doubles.
double power_of_two(int k) {
    const std::uint64_t bits = static_cast<std::uint64_t>(k + 1023) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The binomial probabilities of n trials of chance p, worked out from the
// most likely count outwards by the ratio of neighbours, then scaled to add
// up to 1 (the probability of 0 successes alone may underflow).
count_distribution binomial(std::uint64_t n, double p) {
    count_distribution d;
    if (n == 0 || p <= 0) {
        d.probability = {1.0};
        return d;
    }
    if (p >= 1) {
        d.first = n;
        d.probability = {1.0};
        return d;
    }
    const double q = 1 - p;
    std::uint64_t mode = static_cast<std::uint64_t>(static_cast<double>(n + 1) * p);
    mode = std::min(mode, n);
    std::vector<double> down, up;  // from the mode outwards, the mode itself in up
    up.push_back(1.0);
    for (std::uint64_t k = mode; k < n; ++k) {
        const double next =
            up.back() * static_cast<double>(n - k) / static_cast<double>(k + 1) * p / q;
        if (next < negligible) break;
        up.push_back(next);
    }
    double at = 1.0;
    for (std::uint64_t k = mode; k > 0; --k) {
        at = at * static_cast<double>(k) / static_cast<double>(n - k + 1) * q / p;
        if (at < negligible) break;
        down.push_back(at);
    }
    d.first = mode - down.size();
    d.probability.assign(down.rbegin(), down.rend());
    d.probability.insert(d.probability.end(), up.begin(), up.end());
    double total = 0;
    for (double x : d.probability) total += x;
    for (double& x : d.probability) x /= total;
    return d;
}

count_distribution convolved(const count_distribution& a, const count_distribution& b) {
    count_distribution c;
    c.first = a.first + b.first;
    c.probability.assign(a.probability.size() + b.probability.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.probability.size(); ++i)
        for (std::size_t j = 0; j < b.probability.size(); ++j)
            c.probability[i + j] += a.probability[i] * b.probability[j];
    std::size_t lo = 0, hi = c.probability.size();
    while (hi - lo > 1 && c.probability[lo] < negligible) ++lo;
    while (hi - lo > 1 && c.probability[hi - 1] < negligible) --hi;
    c.first += lo;
    c.probability = std::vector<double>(c.probability.begin() + static_cast<std::ptrdiff_t>(lo),
                                        c.probability.begin() + static_cast<std::ptrdiff_t>(hi));
    return c;
}

// x^a for a whole or half-whole a >= 0.
double power_of(double x, double a) {
    double y = 1;
    for (double i = 1; i <= a; ++i) y *= x;
    if (a - std::floor(a) != 0) y *= std::sqrt(x);
    return y;
}

// Gamma(a) for a whole or half-whole a > 0.
double gamma_of(double a) {
    constexpr double root_pi = 1.7724538509055160273;
    double g = a - std::floor(a) != 0 ? root_pi : 1.0;
    for (double f = a - 1; f > 0; --f) g *= f;
    return g;
}

// The regularized upper incomplete gamma function Q(a, x): a series below
// a + 1, a continued fraction above.
double upper_gamma(double a, double x) {
    if (x <= 0) return 1;
    const double front = power_of(x, a) * exp_of(-x);
    if (x < a + 1) {
        double term = 1 / a, sum = term;
        for (int n = 1; n < 1000 && term > sum * 1e-17; ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return std::max(0.0, 1 - front * sum / gamma_of(a));
    }
    // Lentz's method for 1 / (x + 1 - a - 1 (1 - a) / (x + 3 - a - ...)).
    constexpr double tiny = 1e-300;
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < 1000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < 1e-16) break;
    }
    return front * h / gamma_of(a);
}

}  // namespace

double exp_of(double x) {
    if (x != x) return x;
    if (x < -745.2) return 0;
    if (x > 709.7) return std::numeric_limits<double>::infinity();
    // x = k ln 2 + r with |r| <= ln 2 / 2; ln 2 in two parts, the first
    // with trailing zero bits so that k times it is exact.
    constexpr double ln2_high = 6.93147180369123816490e-01;
    constexpr double ln2_low = 1.90821492927058770002e-10;
    constexpr double inverse_ln2 = 1.44269504088896338700e+00;
    const double scaled = x * inverse_ln2;
    const int k = static_cast<int>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    const double r = (x - k * ln2_high) - k * ln2_low;
    // The Taylor series to r^17 / 17!, below 1e-19 for |r| <= 0.35.
    double sum = 1;
    for (int n = 17; n >= 1; --n) sum = 1 + sum * r / n;
    if (k < -1020) return sum * power_of_two(k + 600) * power_of_two(-600);
    if (k > 1020) return sum * power_of_two(k - 600) * power_of_two(600);
    return sum * power_of_two(k);
}

double count_distribution::at_most(std::uint64_t count) const {
    double total = 0;
    for (std::size_t i = 0; i < probability.size() && first + i <= count; ++i)
        total += probability[i];
    return std::min(total, 1.0);
}

double count_distribution::at_least(std::uint64_t count) const {
    double total = 0;
    for (std::size_t i = probability.size(); i-- > 0 && first + i >= count;)
        total += probability[i];
    return std::min(total, 1.0);
}

count_distribution successes(const std::vector<trial_group>& groups) {
    count_distribution d;
    d.probability = {1.0};
    for (const trial_group& g : groups) d = convolved(d, binomial(g.trials, g.chance));
    return d;
}

double two_sided_p(const count_distribution& d, std::uint64_t observed) {
    return std::min(1.0, 2 * std::min(d.at_most(observed), d.at_least(observed)));
}

double chi_square_p(double x, int degrees_of_freedom) {
    return upper_gamma(degrees_of_freedom / 2.0, x / 2);
}

}  // namespace tarnvale_balance
