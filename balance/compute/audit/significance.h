// How surprising an audited log's counts are: the two tests the audit makes
// (critical hits against their exact chances, rolls against the game's roll
// weights), as p-values. Only + - * / and square roots are used, each one
// IEEE double operation, so a p-value has the same bits on every platform
// whatever its C library's exp or lgamma do.
#pragma once

#include <cstdint>
#include <vector>

namespace tarnvale_balance {

// e^x, to within a few units in the last place.
double exp_of(double x);

// Trials that share one chance of success.
struct trial_group {
    double chance = 0;
    std::uint64_t trials = 0;
};

// The distribution of the number of successes among independent trials of
// these groups (a Poisson binomial distribution), from 0 trials on; counts
// whose probability underflows a double are left out of the ends.
struct count_distribution {
    std::uint64_t first = 0;  // the count of probability[0]
    std::vector<double> probability;
    double at_most(std::uint64_t count) const;
    double at_least(std::uint64_t count) const;
};
count_distribution successes(const std::vector<trial_group>& groups);

// Twice the smaller tail of the count observed, at most 1.
double two_sided_p(const count_distribution& d, std::uint64_t observed);

// The chance that a chi-square variable with these degrees of freedom is
// at least x.
double chi_square_p(double x, int degrees_of_freedom);

// The level below which a p-value says a count is unusual. A sample none of
// whose possible counts could fall below it is too small to say anything.
inline constexpr double significance_level = 0.05;

}  // namespace tarnvale_balance
