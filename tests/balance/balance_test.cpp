// tarnvale-balance: the rules library's two-step resolution against the
// game's one-roll path, the exact odds on cases worked out by hand, the
// opening sequence against the built plug-in itself, roster errors, and the
// built program's output byte for byte against the same golden files on
// every platform.
//
// The golden files are written anew by
//     cmake --build --preset linux --target balance_goldens
// (see balance/README.md): read the diff before you commit new goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sched.h>
#endif

#include "app/terminal_text.h"
#include "common/shown_text.h"
#include "compute/matchups.h"
#include "compute/odds.h"
#include "compute/roster.h"
#include "compute/worker_pool.h"
#include "expect_golden.h"
#include "read/decimal.h"
#include "read/platform.h"
#include "read/roster_file.h"
#include "show/matchup_output.h"
#include "show/number_text.h"
#include "support/child_process.h"
#include "support/golden_difference.h"
#include "support/scratch_folder.h"
#include "support/xml_check.h"
#if TESTS_HOST_THE_PLUGIN
#include "support/damage_fixture.h"
#endif

namespace tarnvale_test {
namespace {

namespace fs = std::filesystem;
using namespace tarnvale_balance;
using brannock::attack;
using brannock::attack_result;
using brannock::roll_count;
using brannock::roll_outcome;

std::string data_folder() {
    return program_folder() + "balance_data/";
}

roster roster_text(const std::string& text) {
    return parse_roster(text, "r.toml");
}

// --- The resolution in two steps ------------------------------------------

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expect_same_result(const attack_result& x, const attack_result& y, int draw) {
    const double xs[] = {
        x.weapon_magnitude,    x.attacker_skill,  x.weapon_force, x.move_magnitude,
        x.move_skill,          x.move_force,      x.force,        x.defender_endurance,
        x.defender_resistance, x.defender_speed,  x.defense,      x.raw_damage,
        x.minimum_factor,      x.maximum_factor,  x.roll,         x.delta,
        x.final_factor,        x.critical_rating, x.award_factor};
    const double ys[] = {
        y.weapon_magnitude,    y.attacker_skill,  y.weapon_force, y.move_magnitude,
        y.move_skill,          y.move_force,      y.force,        y.defender_endurance,
        y.defender_resistance, y.defender_speed,  y.defense,      y.raw_damage,
        y.minimum_factor,      y.maximum_factor,  y.roll,         y.delta,
        y.final_factor,        y.critical_rating, y.award_factor};
    for (std::size_t i = 0; i < std::size(xs); ++i)
        ASSERT_TRUE(same_bits(xs[i], ys[i])) << "quantity " << i << " at draw " << draw;
    ASSERT_EQ(x.move_type, y.move_type);
    ASSERT_EQ(x.damage, y.damage) << "draw " << draw;
    ASSERT_EQ(x.critical, y.critical) << "draw " << draw;
}

struct split_case {
    const char* what;
    attack a;
};

const brannock::character_record hero{10, 12, 8, 6, 14, 9};
const brannock::character_record nobody{0, 0, 0, 0, 0, 0};
const brannock::character_record giant{2000000, 2000000, 2000000, 2000000, 2000000, 2000000};

const split_case split_cases[] = {
    {"the check matchup, weaponry", {hero, 5.0f, hero, 5.0f, 10, 0, 3, 80, 120, 0}},
    {"ether", {hero, 5.0f, hero, 5.0f, 10, 1, 3, 80, 120, 0}},
    {"skill", {hero, 5.0f, hero, 5.0f, 10, 2, 3, 80, 120, 0}},
    {"a plain move", {hero, 7.5f, hero, 3.0f, 10, 9, 3, 80, 120, 0}},
    {"empty records at level 0", {nobody, 0.0f, nobody, 0.0f, 0, 0, 0, 0, 0, 0}},
    {"a reversed, negative mastery", {hero, 2.25f, hero, 19.0f, 7, 0, 5, 130, -40, 0}},
    {"damage that saturates upwards",
     {giant, 20.0f, nobody, 1.0f, 2000000, 2, 2000000, 100, 300, 0}},
    {"damage that saturates downwards", {giant, 20.0f, nobody, 1.0f, -2000000, 0, 3, 100, 300, 0}},
    {"damage across the end of the var range",
     {nobody, 1.0f, nobody, 1.0f, 500000, 9, 500000, 100, 300, 0}},
    {"damage across the other end", {nobody, 1.0f, nobody, 1.0f, -500000, 9, -500000, 100, 300, 0}},
    {"more defence than force", {nobody, 1.0f, giant, 20.0f, 1, 1, 1, 80, 120, 0}},
};

TEST(two_step_resolution, GivesEveryQuantityOfTheOneRollPathBitForBit) {
    for (const split_case& c : split_cases) {
        SCOPED_TRACE(c.what);
        attack a = c.a;
        const attack_result prepared = brannock::prepare_attack(a);
        roll_outcome table[roll_count];
        brannock::roll_table(prepared, table);
        for (int draw = 0; draw < 32768; draw += 7) {
            a.draw = draw;
            const attack_result whole = brannock::resolve_attack(a);
            attack_result stepped = prepared;
            brannock::finish_attack(stepped, draw);
            expect_same_result(whole, stepped, draw);
            ASSERT_EQ(table[draw % 1000].damage, whole.damage) << "draw " << draw;
            ASSERT_EQ(table[draw % 1000].critical, whole.critical) << "draw " << draw;
        }
    }
}

// --- The check matchup and the plug-in itself -------------------------------

roster check_roster() {
    return read_roster(data_folder() + "check_roster.toml");
}

TEST(check_matchup, Roll41GivesA161CriticalHitAsInTheLogsExample) {
    const roster r = check_roster();
    const matchup m{0, 1, 0, 0};  // hero attacks rival with weaponry and the sword
    roll_outcome table[roll_count];
    const matchup_odds odds = work_out(r, m, 5, &table);
    EXPECT_EQ(table[41].damage, 161);
    EXPECT_TRUE(table[41].critical);
    EXPECT_EQ(odds.defender_max_hp, 149);
    const std::vector<attack_in_sequence> opening = opening_sequence(r, m, 1);
    ASSERT_EQ(opening.size(), 1u);
    EXPECT_EQ(opening[0].draw, 41);
    EXPECT_EQ(opening[0].roll, 41);
    EXPECT_EQ(opening[0].damage, 161);
    EXPECT_TRUE(opening[0].critical);
}

#if TESTS_HOST_THE_PLUGIN
// The opening sequence is what a fresh copy of the plug-in returns for the
// same matchup's first attacks, one move type at a time.
class plugin_sequence : public battle_test, public ::testing::WithParamInterface<int> {};

TEST_P(plugin_sequence, IsWhatTheBuiltPlugInReturnsAttackForAttack) {
    const int type_move = GetParam();  // the check roster's moves, in type order
    const int type = type_move == 3 ? 7 : type_move;
    const var move = move_of_type(type);
    const roster r = check_roster();
    const matchup m{1, 0, type_move, 0};
    // Enough attacks to meet nearly every one of the 1,000 rolls, each of
    // which the roll table must give as the plug-in does.
    constexpr int attacks = 4000;
    const std::vector<attack_in_sequence> expected = opening_sequence(r, m, attacks);
    roll_outcome table[roll_count];
    work_out(r, m, 1, &table);
    std::vector<bool> met(roll_count, false);
    for (int i = 0; i < attacks; ++i) {
        const var damage = hit(move);
        const bool was_critical = critical() != 0;
        ASSERT_EQ(damage, V(expected[i].damage)) << "attack " << i + 1;
        ASSERT_EQ(was_critical, expected[i].critical) << "attack " << i + 1;
        const int roll = expected[i].roll;
        ASSERT_EQ(roll, expected[i].draw % 1000);
        ASSERT_EQ(damage, V(table[roll].damage)) << "roll " << roll;
        ASSERT_EQ(was_critical, table[roll].critical) << "roll " << roll;
        met[roll] = true;
    }
    EXPECT_GT(std::count(met.begin(), met.end(), true), 950);
}

INSTANTIATE_TEST_SUITE_P(each_move_type, plugin_sequence, ::testing::Values(0, 1, 2, 3));
#endif

// --- Exact odds on cases worked out by hand ------------------------------------

// An attacker with no base stats but base6 (so only its critical rating
// moves), a plain move of magnitude 5 at a mastery of exactly 100% and a
// weapon of magnitude 10: every roll's raw damage is 15, tripled on a
// critical roll.
roster hand_roster(int attacker_base6, int defender_base5, int defender_level) {
    return roster_text(
        "[[character]]\nname = \"a\"\nlevel = 1\nbase1 = 0\nendurance = 0\nbase3 = 0\nspeed = 0\n"
        "base5 = 0\nbase6 = " +
        std::to_string(attacker_base6) +
        "\n[[character]]\nname = \"d\"\nbase1 = 0\nendurance = 0\nbase3 = 0\nspeed = 0\nbase6 = 0\n"
        "base5 = " +
        std::to_string(defender_base5) + "\nlevel = " + std::to_string(defender_level) +
        "\n[[weapon]]\nname = \"w\"\nmagnitude = 10\n"
        "[[move]]\nname = \"m\"\ntype = \"plain\"\nmagnitude = 5\nmastery = [100, 100]\n");
}

struct hand_case {
    const char* what;
    int attacker_base6, defender_base5, defender_level;
    int max_hp;
    std::vector<outcome> outcomes;
    const char* mean;
    const char* critical;
    std::vector<const char*> ko;
    const char* ko_line;
};

const hand_case hand_cases[] = {
    // A rating of 0 is still critical on roll 0, whose factor 0/999 is 0.
    {"critical rating 0, a defender one hit always reaches (max HP 4/1.5)",
     0,
     0,
     1,
     2,
     {{15, false, 32735}, {45, true, 33}},
     "246255/16384",
     "33/32768",
     {"1", "1", "1"},
     "guaranteed after 1 hit"},
    {"critical rating 100: every roll critical",
     200,
     0,
     1,
     2,
     {{45, true, 32768}},
     "45",
     "1",
     {"1", "1", "1"},
     "guaranteed after 1 hit"},
    {"max HP 17: a critical hit or two hits",
     0,
     4,
     2,
     17,
     {{15, false, 32735}, {45, true, 33}},
     "246255/16384",
     "33/32768",
     {"33/32768", "1", "1"},
     "after 1 hit: 0.10%"},
    // Two hits fall short only when neither is critical: 1 - (32735/32768)^2.
    {"max HP 32: a critical hit or three hits",
     0,
     16,
     1,
     32,
     {{15, false, 32735}, {45, true, 33}},
     "246255/16384",
     "33/32768",
     {"33/32768", "2161599/1073741824", "1"},
     "after 1 hit: 0.10%"},
};

TEST(hand_worked, WeightsMeansCriticalAndKnockOutChances) {
    for (const hand_case& c : hand_cases) {
        SCOPED_TRACE(c.what);
        const roster r = hand_roster(c.attacker_base6, c.defender_base5, c.defender_level);
        const matchup_odds odds = work_out(r, matchup{0, 1, 0, 0}, 3);
        EXPECT_EQ(odds.defender_max_hp, c.max_hp);
        ASSERT_EQ(odds.outcomes.size(), c.outcomes.size());
        for (std::size_t i = 0; i < c.outcomes.size(); ++i) {
            EXPECT_EQ(odds.outcomes[i].damage, c.outcomes[i].damage);
            EXPECT_EQ(odds.outcomes[i].critical, c.outcomes[i].critical);
            EXPECT_EQ(odds.outcomes[i].weight, c.outcomes[i].weight);
        }
        EXPECT_EQ(fraction_text(odds.mean), c.mean);
        EXPECT_EQ(fraction_text(odds.critical), c.critical);
        ASSERT_EQ(odds.ko.size(), c.ko.size());
        for (std::size_t n = 0; n < c.ko.size(); ++n)
            EXPECT_EQ(fraction_text(odds.ko[n]), c.ko[n]) << n + 1 << " hits";
        EXPECT_EQ(knock_out_text(odds), c.ko_line);
    }
}

TEST(roll_weights, AddUpToThe32768DrawsOfThePeriod) {
    std::uint32_t total = 0;
    for (int k = 0; k < roll_count; ++k) total += roll_weight(k);
    EXPECT_EQ(total, draw_count);
    // Counted over the period of the 15-bit draw itself.
    std::map<int, int> seen;
    for (int draw = 0; draw < 32768; ++draw) ++seen[draw % 1000];
    for (int k = 0; k < roll_count; ++k) ASSERT_EQ(seen[k], static_cast<int>(roll_weight(k)));
}

// Every combination of n hits, counted one by one.
cpp_rational counted_chance(const std::vector<outcome>& o, int hp, int hits) {
    cpp_int reached = 0;
    std::vector<std::size_t> pick(hits, 0);
    for (;;) {
        long long sum = 0;
        cpp_int weight = 1;
        for (std::size_t i : pick) {
            sum += o[i].damage;
            weight *= o[i].weight;
        }
        if (sum >= hp) reached += weight;
        int at = 0;
        while (at < hits && ++pick[at] == o.size()) pick[at++] = 0;
        if (at == hits) break;
    }
    return cpp_rational(reached, boost::multiprecision::pow(cpp_int(draw_count), hits));
}

struct random_case {
    std::vector<outcome> outcomes;
    int hp, hits;
};

// kinds damages at random weights that come to draw_count, the i-th at low
// + i * (least + a number below spread), each weight drawn before its damage.
std::vector<outcome> drawn_outcomes(std::mt19937& random, int kinds, int low, int least,
                                    int spread) {
    std::vector<outcome> o;
    std::uint32_t left = draw_count;
    for (int i = 0; i < kinds; ++i) {
        const std::uint32_t w = i + 1 == kinds ? left : 1 + random() % (left - (kinds - i));
        left -= w;
        o.push_back({low + i * (least + static_cast<int>(random() % spread)), false, w});
    }
    return o;
}

// Small distributions with negative damages, zero and a max HP of 0 or less
// among them.
std::vector<random_case> random_cases() {
    std::mt19937 random(20261218);
    std::vector<random_case> cases;
    for (int trial = 0; trial < 60; ++trial) {
        const int kinds = 1 + static_cast<int>(random() % 4);
        const int low = static_cast<int>(random() % 40) - (trial % 3 == 0 ? 30 : 0);
        const std::vector<outcome> o = drawn_outcomes(random, kinds, low, 1, 9);
        const int hp = static_cast<int>(random() % 120) - 10;
        const int hits = 1 + static_cast<int>(random() % 6);
        cases.push_back({o, hp, hits});
    }
    return cases;
}

TEST(knock_out, AgreesWithEveryCombinationOfHitsCounted) {
    const std::vector<random_case> cases = random_cases();
    for (std::size_t trial = 0; trial < cases.size(); ++trial) {
        const auto& [o, hp, hits] = cases[trial];
        const std::vector<cpp_rational> chances = knock_out(o, hp, hits);
        ASSERT_EQ(static_cast<int>(chances.size()), hits);
        for (int n = 1; n <= hits; ++n)
            ASSERT_EQ(chances[n - 1], counted_chance(o, hp, n))
                << "trial " << trial << ", max HP " << hp << ", " << n << " hits";
    }
}

// Every sum of n hits with its weight, one hit at a time, for damages too
// wide and hits too many to count combination by combination: transforms of
// many sizes, dozens of primes, and damages no short sum can hold. The sums
// are held by value, so that a few damages millions apart cost only the
// sums they make.
std::vector<cpp_rational> counted_sums(const std::vector<outcome>& o, int hp, int hits) {
    std::map<long long, cpp_int> weight{{0, 1}};
    std::vector<cpp_rational> chances;
    for (int n = 1; n <= hits; ++n) {
        std::map<long long, cpp_int> next;
        for (const auto& [sum, w] : weight)
            for (const outcome& x : o) next[sum + x.damage] += w * x.weight;
        weight.swap(next);
        cpp_int reached = 0;
        for (const auto& [sum, w] : weight)
            if (sum >= hp) reached += w;
        chances.push_back(
            cpp_rational(reached, boost::multiprecision::pow(cpp_int(draw_count), n)));
    }
    return chances;
}

TEST(knock_out, AgreesWithEverySumCountedForWideDamagesAndManyHits) {
    std::mt19937 random(61);
    std::vector<random_case> cases{
        // A gap no short sum bridges, and damage that heals.
        {{{0, false, 30000}, {5000, true, 2768}}, 3, 10},
        {{{-40, false, 12000}, {7, false, 16000}, {90, true, 4768}}, 150, 30},
    };
    for (int trial = 0; trial < 10; ++trial) {
        const int kinds = 2 + static_cast<int>(random() % 5);
        const int low = static_cast<int>(random() % 60);
        const std::vector<outcome> o = drawn_outcomes(random, kinds, low, 0, 50);
        const int hits = 8 + static_cast<int>(random() % 15);
        const int hp = static_cast<int>(random() % (hits * (low + 120)));
        cases.push_back({o, hp, hits});
    }
    for (std::size_t trial = 0; trial < cases.size(); ++trial) {
        const auto& [o, hp, hits] = cases[trial];
        const std::vector<cpp_rational> chances = knock_out(o, hp, hits),
                                        counted = counted_sums(o, hp, hits);
        ASSERT_EQ(chances.size(), counted.size());
        for (int n = 1; n <= hits; ++n)
            ASSERT_EQ(chances[n - 1], counted[n - 1])
                << "trial " << trial << ", max HP " << hp << ", " << n << " hits";
    }
}

// Twenty damages spread over two million and the rest of the rolls
// saturated, as a feeble attacker's heavy weapon does against a defender of
// the largest max HP: three hits of them make sums over more than the
// largest transform holds.
std::vector<outcome> far_apart() {
    std::vector<outcome> spread;
    for (int i = 0; i < 20; ++i) spread.push_back({40400 + 98000 * i, false, 33});
    spread.push_back({brannock::var_whole_max, true, draw_count - 20 * 33});
    return spread;
}

// Sums over more than the largest transform can hold, n times the range of
// damages, yet few: the sums still live are counted one hit at a time.
TEST(knock_out, CountsSumsBeyondTheTransformOneHitAtATime) {
    const std::vector<outcome> spread = far_apart();
    const struct {
        const char* what;
        std::vector<outcome> outcomes;
        int hp, hits;
        bool judged_too_costly;  // before counting, beyond the work a matchup may take
    } cases[] = {
        {"a few damages far apart, three hits", spread, brannock::var_whole_max, 3, false},
        {"a few damages far apart, sixteen hits", spread, brannock::var_whole_max, 16, true},
        // Two hits of a million reach the max HP, and a third that heals
        // by 10 takes it back below.
        {"damage that heals past the max HP",
         {{-10, false, 8000}, {0, false, 8000}, {1000000, false, 8000}, {1000005, true, 8768}},
         2000005,
         5,
         false},
    };
    for (const auto& c : cases) {
        const std::vector<damage_weight> hit = distinct_damages(c.outcomes);
        std::int64_t widest = 0;  // of the damages the transform would hold
        for (const damage_weight& d : hit)
            if (d.damage < c.hp - hit.front().damage)
                widest = std::max(widest, d.damage - hit.front().damage);
        ASSERT_GT(c.hits * widest, std::int64_t{1} << largest_transform_bits) << c.what;
        EXPECT_EQ(short_sums_work(hit, c.hp, 1, c.hits) > 2e9, c.judged_too_costly) << c.what;
        const std::vector<cpp_rational> chances = knock_out(c.outcomes, c.hp, c.hits),
                                        counted = counted_sums(c.outcomes, c.hp, c.hits);
        ASSERT_EQ(chances.size(), counted.size()) << c.what;
        for (int n = 1; n <= c.hits; ++n)
            ASSERT_EQ(chances[n - 1], counted[n - 1]) << c.what << ", " << n << " hits";
    }
}

// Each way to count on its own, the transform and the direct count, against
// every sum counted, for every count of hits from one on: small ranges,
// damage that heals, a max HP at or below 0, wide damages over many hits
// (up to 20 primes); and sums beyond the transform, which it refuses.
TEST(short_sums, EachWayAgreesWithEverySumCounted) {
    std::vector<random_case> cases = random_cases();
    std::mt19937 random(7);
    for (int trial = 0; trial < 12; ++trial) {
        const int kinds = 2 + static_cast<int>(random() % 5);
        const int low = static_cast<int>(random() % 200) - 20;
        const std::vector<outcome> o = drawn_outcomes(random, kinds, low, 0, 40);
        const int hits = 5 + static_cast<int>(random() % 36);
        cases.push_back({o, static_cast<int>(random() % (hits * (low + 100))), hits});
    }
    cases.push_back({far_apart(), brannock::var_whole_max, 3});
    for (std::size_t trial = 0; trial < cases.size(); ++trial) {
        const auto& [o, hp, hits] = cases[trial];
        const std::vector<damage_weight> hit = distinct_damages(o);
        const std::vector<cpp_rational> chances = counted_sums(o, hp, hits);
        std::vector<cpp_int> short_of;
        for (int n = 1; n <= hits; ++n) {
            const cpp_int all = boost::multiprecision::pow(cpp_int(draw_count), n);
            short_of.push_back(numerator(cpp_rational(all * (1 - chances[n - 1]))));
        }
        const bool beyond_transform = trial + 1 == cases.size();
        if (beyond_transform)
            EXPECT_THROW(short_sums(hit, hp, 1, hits, counting::by_transform), std::length_error);
        else
            EXPECT_EQ(short_sums(hit, hp, 1, hits, counting::by_transform), short_of)
                << "trial " << trial << " by the transform";
        EXPECT_EQ(short_sums(hit, hp, 1, hits, counting::directly), short_of)
            << "trial " << trial << " directly";
    }
}

// The least n whose chance after n hits is at least 1/2, checked against
// the exact knock-out chances for 1 to n hits.
void expect_first_half(const std::vector<outcome>& o, int hp, int n, const std::string& what) {
    const std::vector<cpp_rational> chances = knock_out(o, hp, n);
    for (int k = 1; k < n; ++k) ASSERT_LT(2 * chances[k - 1], 1) << what << ", " << k << " hits";
    EXPECT_GE(2 * chances[n - 1], 1) << what << ", " << n << " hits";
}

TEST(hits_to_half, IsTheFirstKnockOutChanceOfAHalfOnTheCountedCases) {
    const std::vector<random_case> cases = random_cases();
    int nevers = 0;
    for (std::size_t trial = 0; trial < cases.size(); ++trial) {
        const auto& [o, hp, hits] = cases[trial];
        const std::string what = "trial " + std::to_string(trial);
        const struct hits_to_half half = find_hits_to_half(o, hp, knock_out(o, hp, hits));
        ASSERT_TRUE(half.decided) << what;
        if (half.hits > 0) {
            expect_first_half(o, hp, half.hits, what);
            continue;
        }
        ++nevers;
        int high = o.front().damage;
        for (const outcome& x : o) high = std::max(high, x.damage);
        EXPECT_EQ(half.no_damage, high <= 0 && hp > 0) << what;
        if (half.no_damage) continue;
        // Where damage can heal, no chance up to 1,000 hits comes near a
        // half (a plain walk in floating point, far from the verdict's edge,
        // dropping chances too small to matter).
        int low = o.front().damage;
        for (const outcome& x : o) low = std::min(low, x.damage);
        std::vector<double> mass{1};
        long long first = 0;  // the sum of mass[0]
        double most = 0;
        for (int n = 1; n <= most_hits_to_half; ++n) {
            std::vector<double> next(mass.size() + (high - low), 0.0);
            for (std::size_t s = 0; s < mass.size(); ++s)
                for (const outcome& x : o)
                    next[s + (x.damage - low)] += mass[s] * x.weight / draw_count;
            first += low;
            std::size_t begin = 0, end = next.size();
            while (begin < end && next[begin] < 1e-30) ++begin;
            while (end > begin && next[end - 1] < 1e-30) --end;
            mass.assign(next.begin() + begin, next.begin() + end);
            first += static_cast<long long>(begin);
            double reached = 0;
            for (std::size_t s = 0; s < mass.size(); ++s)
                if (first + static_cast<long long>(s) >= hp) reached += mass[s];
            most = std::max(most, reached);
        }
        EXPECT_LT(most, 0.49) << what;
    }
    EXPECT_GT(nevers, 5);
}

TEST(hits_to_half, DecidesTiesWideDamagesAndNeverExactly) {
    std::vector<outcome> wide;
    for (int i = 0; i < 50; ++i) wide.push_back({20 * i + i % 7, i % 9 == 0, i < 18 ? 656u : 655u});
    const struct {
        const char* what;
        std::vector<outcome> outcomes;
        int hp, known, hits;
    } cases[] = {
        // Twice a binomial count: 79 hits reach 80 exactly half the time.
        {"an exact tie at 79 hits", {{0, false, 16384}, {2, false, 16384}}, 80, 5, 79},
        {"damages over a wide range", wide, 20000, 5, 0},
        {"damage that sometimes heals", {{-3, false, 8192}, {5, false, 24576}}, 30, 1, 0},
        // Three hits reach 2,097,151 exactly half the time, over sums beyond
        // the largest transform.
        {"an exact tie over sums of millions",
         {{0, false, 16384}, {1400000, false, 16384}},
         brannock::var_whole_max,
         1,
         3},
    };
    for (const auto& c : cases) {
        const struct hits_to_half half =
            find_hits_to_half(c.outcomes, c.hp, knock_out(c.outcomes, c.hp, c.known));
        ASSERT_TRUE(half.decided) << c.what;
        ASSERT_GT(half.hits, c.known) << c.what;
        if (c.hits) {
            EXPECT_EQ(half.hits, c.hits) << c.what;
        }
        expect_first_half(c.outcomes, c.hp, half.hits, c.what);
    }
    // Never: one point of damage now and then falls short of 30 in most
    // runs of 1,000 hits, and with damage never below 0 fewer hits fall
    // shorter still. The count for 1,000 hits is exact.
    const std::vector<outcome> rare{{0, false, 32000}, {1, false, 768}};
    const struct hits_to_half never = find_hits_to_half(rare, 30, knock_out(rare, 30, 5));
    EXPECT_TRUE(never.decided);
    EXPECT_EQ(never.hits, 0);
    EXPECT_FALSE(never.no_damage);
    const cpp_int short_of =
        short_sums(distinct_damages(rare), 30, most_hits_to_half, most_hits_to_half).front();
    EXPECT_GT(2 * short_of, boost::multiprecision::pow(cpp_int(draw_count), most_hits_to_half));
    const std::vector<outcome> harmless{{-5, false, 1000}, {0, false, 31768}};
    const struct hits_to_half none = find_hits_to_half(harmless, 10, knock_out(harmless, 10, 5));
    EXPECT_EQ(none.hits, 0);
    EXPECT_TRUE(none.no_damage);
    EXPECT_EQ(hits_to_half_text(none), "never (no roll does damage)");
    EXPECT_EQ(hits_to_half_text(never), "never");
}

// --- Chances as text --------------------------------------------------------

TEST(chance_text, IsExactAndNeverRoundsToEitherEnd) {
    struct {
        cpp_rational chance;
        const char* fraction;
        const char* percent;
    } const cases[] = {
        {cpp_rational(0), "0", "0%"},
        {cpp_rational(1), "1", "100%"},
        {cpp_rational(3751, 10000), "3751/10000", "37.51%"},
        {cpp_rational(3, 8), "3/8", "37.50%"},  // a half rounds away from zero
        {cpp_rational(9998, 10000), "4999/5000", "99.98%"},
        {cpp_rational(1, 32768), "1/32768", "0.003%"},
        {cpp_rational(32767, 32768), "32767/32768", "99.997%"},
        {cpp_rational(999999, 1000000), "999999/1000000", "99.9999%"},
        {cpp_rational(-7, 2), "-7/2", "0%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fraction_text(c.chance), c.fraction);
        if (c.chance >= 0) {
            EXPECT_EQ(percent_text(c.chance), c.percent) << c.fraction;
        }
    }
    EXPECT_EQ(decimal_text(cpp_rational(-7, 2), 2), "-3.50");
    EXPECT_EQ(decimal_text(cpp_rational(-1, 1000), 2), "0.00");
}

// --- The JSON document -----------------------------------------------------------

// Names and a file name that are no UTF-8 (the file name comes from the
// command line and may be any bytes) still give a valid document: each
// stray byte shows as the text \xNN; well-formed characters stay as they are.
TEST(json_document, StaysValidWhateverBytesTheNamesHold) {
    roster r = hand_roster(0, 0, 1);
    r.file = "caf\xE9 \xFF.toml";
    r.characters[0].name = "\xC3\x86ldric \xE2\x86\x92";
    r.moves[0].name = "m\xC0\xAF\xED\xA0\x80";  // an overlong '/' and a surrogate
    std::ostringstream out;
    write_json(out, r, work_out_all(r, select(r, {}), {1, false, 0}, 1), false, false);
    const nlohmann::json document = nlohmann::json::parse(out.str());  // throws on bad UTF-8
    EXPECT_EQ(document["roster"], "caf\\xE9 \\xFF.toml");
    EXPECT_EQ(document["matchups"][0]["attacker"], "\xC3\x86ldric \xE2\x86\x92");
    EXPECT_EQ(document["matchups"][0]["move"], "m\\xC0\\xAF\\xED\\xA0\\x80");
}

// Whatever the tool writes to a terminal passes through a terminal buffer:
// a character two writes cut in two comes out whole, one cut by the end of
// the output shows byte by byte, and a control character shows as its code.
TEST(terminal_buffer, ShowsWhatPassesAndKeepsCharactersWhole) {
    std::ostringstream target;
    {
        terminal_buffer shown(target.rdbuf());
        std::ostream out(&shown);
        out << "Gr\xC3" << std::flush << "\xBCngift\n\x1B[2J\t" << std::flush << "\xE2\x86";
    }
    EXPECT_EQ(target.str(), "Gr\xC3\xBCngift\nU+001B[2JU+0009\\xE2\\x86");
    // A write the target refuses fails the stream.
    std::ofstream closed;
    terminal_buffer refused(closed.rdbuf());
    std::ostream out(&refused);
    out << std::string(10000, 'x') << std::flush;
    EXPECT_FALSE(out);
}

// --- The roster ---------------------------------------------------------------

const char* const one_of_each =
    "[[character]]\nname = \"c\"\nlevel = 1\nbase1 = 1\nendurance = 1\nbase3 = 1\nspeed = 1\n"
    "base5 = 1\nbase6 = 1\n"
    "[[weapon]]\nname = \"w\"\nmagnitude = 1\n[[move]]\nname = \"m\"\ntype = 0\nmagnitude = 1\n";

std::string with_level(const std::string& level) {
    std::string text = one_of_each;
    text.replace(text.find("level = 1"), 9, "level = " + level);
    return text;
}

TEST(roster_numbers, BecomeTheVarAScriptWouldPassTruncatedTowardZero) {
    struct {
        const char* written;
        brannock::var level;
        const char* shown;
    } const cases[] = {
        {"5", 5 * 1024, "5"},
        {"5.0", 5 * 1024, "5.0"},
        {"7.5", 7680, "7.5"},
        {"0.1", 102, "0.1"},  // 102.4 truncated
        {"-0.1", -102, "-0.1"},
        {"+2.5", 2560, "2.5"},
        {"1_000.25", 1024256, "1000.25"},
        {"1e1", 10240, "1e1"},
        {"2.5E-1", 256, "2.5E-1"},
        {"0x10", 16 * 1024, "16"},
        // A double would round this to 2097152, past the var range.
        {"2097151.99999999999999", 2147483647, "2097151.99999999999999"},
        {"-2097152", -2147483647 - 1, "-2097152"},
        {"0.0009765625", 1, "0.0009765625"},
        {"0.0009765624", 0, "0.0009765624"},
        // At the exponent limit of every decimal the tool reads: below 1/1024.
        {"1e-400", 0, "1e-400"},
    };
    for (const auto& c : cases) {
        const roster r = roster_text(with_level(c.written));
        EXPECT_EQ(r.characters[0].level.value, c.level) << c.written;
        EXPECT_EQ(r.characters[0].level.text, c.shown) << c.written;
    }
    // Base stats, magnitudes and masteries: the var's whole part, as the
    // plug-in takes it (toward minus infinity).
    std::string text = one_of_each;
    text.replace(text.find("base1 = 1"), 9, "base1 = -0.5");
    text.replace(text.find("base3 = 1"), 9, "base3 = 2.99");
    text += "mastery = [79.9, 120.5]\n";
    const roster r = roster_text(text);
    EXPECT_EQ(r.characters[0].record.base1, -1);
    EXPECT_EQ(r.characters[0].record.base3, 2);
    EXPECT_EQ(r.moves[0].mastery_min, 79);
    EXPECT_EQ(r.moves[0].mastery_max, 120);
    EXPECT_EQ(r.characters[0].moves, std::vector<int>{0});  // every move when left out
}

// The one reader of every decimal the tool takes: its grammar, and its
// exponent limit and its smallest place at their boundaries.
TEST(decimals, AreReadExactlyWithinTheExponentLimit) {
    const cpp_rational tenth_power_400 = cpp_rational(boost::multiprecision::pow(cpp_int(10), 400));
    const std::string zeros(399, '0');  // 0.<399 zeros>1 is 10^-400
    struct {
        std::string text;
        std::optional<cpp_rational> value;
    } const cases[] = {
        {"+2.5", cpp_rational(5, 2)},
        {"-0.125E1", cpp_rational(-5, 4)},
        {"007", std::nullopt},  // a leading zero, as TOML and every option refuse it
        {"1e400", tenth_power_400},
        {"-1e-400", -1 / tenth_power_400},
        {"0." + zeros + "1e-400", 1 / (tenth_power_400 * tenth_power_400)},
        {"1e401", std::nullopt},
        {"1e-401", std::nullopt},
        {"0." + zeros + "01e-400", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"1e", std::nullopt},
        {"1_0", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_decimal(c.text), c.value) << c.text;
}

// The text with its first from replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}
std::string replaced(const std::string& from, const std::string& to) {
    return replaced(one_of_each, from, to);
}

std::string many(const char* table, int count) {
    std::string text = one_of_each;
    for (int i = 0; i < count; ++i)
        text += std::string("[[") + table + "]]\nname = \"x" + std::to_string(i) + "\"\n" +
                (std::string(table) == "move" ? "type = 0\n" : "") + "magnitude = 1\n";
    return text;
}

TEST(roster_errors, NameFileLineColumnAndWhatWasExpected) {
    struct {
        const char* what;
        std::string text;
        const char* message;
    } const cases[] = {
        {"a missing field", replaced("speed = 1\n", ""),
         "r.toml:1:1: missing 'speed': a base stat (a number)"},
        {"a wrong type", replaced("base5 = 1", "base5 = \"9\""),
         "r.toml:8:9: 'base5' must be a number from -2097152 up to 2097151.999, found a string"},
        {"a number outside the var range",
         replaced("magnitude = 1\n[[move]]", "magnitude = 2097152\n[[move]]"),
         "r.toml:12:13: 'magnitude' must be a number from -2097152 up to 2097151.999, found "
         "2097152"},
        {"a number just outside the var range", with_level("2097152.0"),
         "r.toml:3:9: 'level' must be a number from -2097152 up to 2097151.999, found 2097152.0"},
        {"not a number", with_level("inf"),
         "r.toml:3:9: 'level' must be a number from -2097152 up to 2097151.999, found inf"},
        {"an exponent past the limit of every decimal", with_level("1e-401"),
         "r.toml:3:9: 'level' must be a number from -2097152 up to 2097151.999, found 1e-401"},
        {"an unknown move", replaced("base6 = 1\n", "base6 = 1\nmoves = [\"m\", \"kick\"]\n"),
         "r.toml:10:15: no move named 'kick' in the roster (moves: m)"},
        {"an unknown weapon", replaced("base6 = 1\n", "base6 = 1\nweapons = [\"axe\"]\n"),
         "r.toml:10:12: no weapon named 'axe' in the roster (weapons: w)"},
        {"a duplicate name", std::string(one_of_each) + "[[weapon]]\nname = \"w\"\nmagnitude = 2\n",
         "r.toml:18:8: a second weapon named 'w': every name is given once"},
        {"an unknown key", replaced("speed = 1", "sped = 1"),
         "r.toml:7:1: unknown key 'sped' in a character: expected name, level, base1, endurance, "
         "base3, speed, base5, base6, moves, weapons, target"},
        {"an unknown move type", replaced("type = 0", "type = \"fire\""),
         "r.toml:15:8: expected a type 0, 1, 2 or another number, or one of weaponry, ether, "
         "skill, plain; found \"fire\""},
        {"a mastery of one number", std::string(one_of_each) + "mastery = 80\n",
         "r.toml:17:11: 'mastery' must be a list of two numbers, the lowest and the highest "
         "percent, such as [80, 120]"},
        {"a model file that is no string",
         replaced("magnitude = 1\n[[move]]", "magnitude = 1\nfile = 3\n[[move]]"),
         "r.toml:13:8: 'file', the weapon's model file, must be a non-empty string, found a "
         "whole number"},
        {"a model file longer than a name",
         replaced("magnitude = 1\n[[move]]",
                  "magnitude = 1\nfile = \"" + std::string(257, 'f') + "\"\n[[move]]"),
         "r.toml:13:8: 'file' has 257 bytes, more than the 256 a name may have"},
        {"an empty action", std::string(one_of_each) + "action = \"\"\n",
         "r.toml:17:10: 'action', the move's action, a script function's name, must be a "
         "non-empty string, found \"\""},
        {"an unclosed string, named where it opens", replaced("name = \"w\"", "name = \"w"),
         "r.toml:11:8: this string is never closed: the line ends before its closing '\"'"},
        {"an unclosed long string", replaced("name = \"w\"", "name = \"\"\"w"),
         "r.toml:11:8: this string is never closed: the file ends before its closing '\"\"\"'"},
        {"a TOML syntax error", replaced("name = \"w\"", "name = = \"w\""),
         "r.toml:11:8: Error while parsing value: could not determine value type"},
        {"a table name that is no key", replaced("[[move]]", "[[+move]]"),
         "r.toml:13:3: Error while parsing key: expected bare key starting character or string "
         "delimiter, saw '+'"},
        {"too many weapons", many("weapon", 256),
         "r.toml:782:1: too many weapons: the plug-in's table holds 256, the roster has 257"},
        {"too many moves", many("move", 512),
         "r.toml:2061:1: too many moves: the plug-in's table holds 512, the roster has 513"},
    };
    for (const auto& c : cases) {
        try {
            roster_text(c.text);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const roster_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) return {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 63))};
    return {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 63)),
            static_cast<char>(0x80 | (c & 63))};
}

// The characters the TOML library's test for white space once took into
// undefined behaviour: in a string after a line-ending backslash (which the
// check before the library lets through) each is read as itself, and after
// a value each is refused before the library sees it. Under the sanitizer
// build any undefined behaviour ends the test.
TEST(roster_text, ReadsEveryCharacterTheLibraryOnceMisjudgedSafely) {
    int tried = 0;
    for (const auto& [first, last] :
         {std::pair<char32_t, char32_t>{0xA0, 0x49A}, {0x2C5D, 0x3058}, {0xFB25, 0xFEFF}}) {
        for (char32_t c = first; c <= last; ++c) {
            ++tried;
            const bool white = c == 0xA0 || c == 0x3000 || c == 0xFEFF;
            const roster r =
                roster_text(replaced("name = \"c\"", "name = \"\"\"c\\\n" + utf8(c) + "\"\"\""));
            // Each read as itself, and kept as the tables show it.
            ASSERT_EQ(
                r.characters[0].name,
                white ? "c" : tarnvale::shown_text("c" + utf8(c), tarnvale::beyond_ascii::kept))
                << std::hex << static_cast<unsigned>(c);
            try {
                roster_text(
                    replaced("magnitude = 1\n[[move]]", "magnitude = 1" + utf8(c) + "\n[[move]]"));
                ADD_FAILURE() << std::hex << static_cast<unsigned>(c) << ": no error";
            } catch (const roster_error& e) {
                ASSERT_EQ(std::string(e.what()).substr(0, 21), "r.toml:12:14: a chara")
                    << std::hex << static_cast<unsigned>(c);
            }
        }
    }
    EXPECT_EQ(tried, 3019 + 7);  // and the seven characters around them
}

// count characters c0, c1, ... with every number 1.
std::string characters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[[character]]\nname = \"c" + std::to_string(i) +
                "\"\nlevel = 1\nbase1 = 1\nendurance = 1\nbase3 = 1\nspeed = 1\nbase5 = 1\n"
                "base6 = 1\n";
    return text;
}

TEST(roster_errors, SayTheCharacterLimit) {
    const std::string text = characters(257);
    EXPECT_NO_THROW(roster_text(text.substr(0, text.rfind("[[character]]"))));
    try {
        roster_text(text);
        ADD_FAILURE() << "no error";
    } catch (const roster_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "r.toml:2305:1: too many characters: the plug-in's table holds 256, the roster "
                  "has 257");
    }
}

// --- The built program ----------------------------------------------------------

std::string without_cr(std::string text) {
    std::erase(text, '\r');
    return text;
}

int count(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// Every <svg> drawing of a page, in order.
std::vector<std::string> pictures(const std::string& page) {
    std::vector<std::string> found;
    for (std::size_t at = page.find("<svg"); at != std::string::npos;
         at = page.find("<svg", at + 1))
        found.push_back(page.substr(at, page.find("</svg>", at) - at));
    return found;
}

class balance_program : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = scratch_folder() / "balance_run";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char* file : {"roster.toml", "check_roster.toml"})
            fs::copy_file(fs::path(data_folder()) / file, folder_ / file);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder_);
    }
    finished_program run(std::vector<std::string> words) {
        words.insert(words.begin(), BALANCE_FILE);
        return run_program(program_folder() + BALANCE_FILE, words, folder_.string(), "");
    }
    fs::path folder_;
};

// The same golden bytes on Linux and under wine: the program formats every
// number itself.
TEST_F(balance_program, PrintsTheGoldenOutputs) {
    struct {
        std::vector<std::string> words;
        const char* golden;
    } const cases[] = {
        {{"roster.toml"}, "demo_table.txt"},
        {{"roster.toml", "--attacker", "troll", "--defender", "mira", "--rolls"},
         "troll_rolls.txt"},
        {{"check_roster.toml", "--sequence", "6"}, "check_sequence.txt"},
        {{"roster.toml", "--defender", "troll", "--hits", "7"}, "troll_knock_out.txt"},
        {{"roster.toml", "--defender", "troll", "--hits", "7", "--exact"},
         "troll_knock_out_exact.txt"},
        {{"check_roster.toml", "--attacker", "hero", "--json", "--rolls", "--sequence", "4",
          "--hits", "6"},
         "check.json"},
        {{"roster.toml", "--json", "--weapon", "longsword"}, "demo_longsword.json"},
    };
    for (const auto& c : cases) {
        const finished_program p = run(c.words);
        EXPECT_EQ(p.exit_code, 0) << c.golden;
        EXPECT_EQ(p.error, "") << c.golden;
        expect_golden(c.golden, p.output);
    }
}

// The golden tests' message on a mismatch: where, and the lines around it.
TEST(golden_difference, NamesTheFirstDifferingLineAndColumnWithItsContext) {
    EXPECT_EQ(golden_difference("a\nb\n", "a\nb\n"), "");
    EXPECT_EQ(golden_difference("1\n2\n3\n4\n5\n6\n", "1\n2\n3\n4\nfive\n6\n"),
              "first difference at line 5, column 1 (the golden file has 6 lines, the output 6)\n"
              "    2: 2\n    3: 3\n    4: 4\n"
              "  - 5: 5\n  - 6: 6\n"
              "  + 5: five\n  + 6: 6\n");
    const std::string long_line(300, 'x');
    const std::string told =
        golden_difference(long_line + "\n", long_line.substr(0, 200) + "y" + long_line.substr(201));
    EXPECT_EQ(told.rfind("first difference at line 1, column 201", 0), 0u) << told;
    EXPECT_LT(told.size(), 400u) << "a long line is cut to the part around the difference";
    EXPECT_NE(golden_difference("a\n", "a\nb\n").find("the golden file ends here"),
              std::string::npos);
}

// Files whose names the narrow file functions of Windows could not open
// (they pass a name through the code page, which holds few of its
// letters), made through the system's own functions: the wide ones there.
// The program reads the roster and the damage log and writes the report by
// the names its command line gives, and shows each name as it has it: in
// UTF-8, and elsewhere than on Windows a name that is no UTF-8 at all as
// its bytes.
TEST_F(balance_program, OpensFilesOfAnyNameTheSystemHolds) {
    struct {
        const char* what;
        std::string name;   // of each file, before its extension
        std::string shown;  // in the JSON document and the report's title
    } const cases[] = {
        {"letters of the Western code page", "caf\xC3\xA9 \xC3\xBF", "caf\xC3\xA9 \xC3\xBF"},
        {"letters of no single-byte code page, one beyond 16 bits",
         "\xCE\xB1\xE4\xB8\xAD\xF0\x9F\x97\xA1", "\xCE\xB1\xE4\xB8\xAD\xF0\x9F\x97\xA1"},
#ifndef _WIN32
        {"bytes that are no UTF-8", "caf\xE9\xFF", "caf\\xE9\\xFF"},
#endif
    };
#ifdef _WIN32
    // In a UTF-8 code page the narrow functions would open these names too.
    ASSERT_NE(GetACP(), static_cast<UINT>(CP_UTF8));
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string roster = c.name + ".toml", log = c.name + ".txt", page = c.name + ".html";
        fs::copy_file(folder_ / "check_roster.toml", folder_ / native_path(roster));
        std::ofstream(folder_ / native_path(log)).close();

        const finished_program p = run(
            {command_word(roster), "--json", "--attacker", "hero", "--report", command_word(page)});
        ASSERT_EQ(p.exit_code, 0) << p.error;
        EXPECT_EQ(nlohmann::json::parse(p.output)["roster"], c.shown + ".toml");
        std::ifstream written(folder_ / native_path(page), std::ios::binary);
        std::ostringstream text;
        text << written.rdbuf();
        EXPECT_NE(text.str().find("<title>Balance: " + c.shown + ".toml</title>"),
                  std::string::npos);

        const finished_program audit =
            run({"audit", command_word(log), "--roster", command_word(roster)});
        EXPECT_EQ(audit.exit_code, 0) << audit.error;
        EXPECT_NE(audit.output.find("\n" + c.shown + ".txt: 0 accounts,"), std::string::npos)
            << audit.output;
    }
}

// A line feed in a name shows as U+000A: only the program's own line breaks
// start lines, so a name cannot print a verdict the fight does not give, in
// the table, the fights or a message.
TEST_F(balance_program, PrintsNoLineThatANameForges) {
    const std::string forged = "heroes win   100%  as the name says";
    std::string text = read_file(data_folder() + "fight_roster.toml");
    for (std::size_t at; (at = text.find("\"wolf\"")) != std::string::npos;)
        text.replace(at, 6, "\"wolf (1); 3 rounds\\n" + forged + "\\n\"");
    write_file((folder_ / "forged.toml").string(), text);
    for (const std::vector<std::string>& words : {std::vector<std::string>{"forged.toml"},
                                                  {"forged.toml", "--fight", "duel", "--replay"},
                                                  {"forged.toml", "--attacker", "nobody"}}) {
        const finished_program p = run(words);
        SCOPED_TRACE(words.back());
        for (const std::string* out : {&p.output, &p.error}) {
            EXPECT_EQ(("\n" + *out).find("\n" + forged), std::string::npos) << *out;
            EXPECT_EQ(out->find("\n" + forged), std::string::npos);
        }
        EXPECT_NE((p.output + p.error).find("U+000A" + forged + "U+000A"), std::string::npos);
    }
}

#ifdef _WIN32
// The Windows names the program is given and opens, in UTF-8 and back: each
// comes back as the system holds it, a surrogate that is no half of a pair
// (which a name may hold, and no UTF-8 text) as the three bytes of its code.
TEST(windows_names, ComeBackFromTheirUtf8AsTheyWere) {
    struct {
        std::wstring name;
        std::string utf8;
    } const cases[] = {
        {L"roster.toml", "roster.toml"},
        {L"\x7F\x80\x7FF\x800\xFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {L"caf\u00E9 \u4E2D", "caf\xC3\xA9 \xE4\xB8\xAD"},
        {L"\U0001F5E1\U0010FFFF", "\xF0\x9F\x97\xA1\xF4\x8F\xBF\xBF"},
        {L"a\xD800z", "a\xED\xA0\x80z"},
        {L"\xDFFF", "\xED\xBF\xBF"},
        {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
        {L"\xD83D", "\xED\xA0\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_name(c.name), c.utf8);
        EXPECT_EQ(wide_name(c.utf8), c.name) << c.utf8;
    }
    // Bytes that begin no character, which no name made here holds: each
    // stands for U+FFFD.
    EXPECT_EQ(wide_name("\xFF\xC0\x80\xE4\xB8"), std::wstring(5, L'\xFFFD'));
}
#endif

TEST_F(balance_program, FailsWithAMessageOnBadInput) {
    write_file((folder_ / "bad.toml").string(), "[[weapon]]\nname = 3\n");
    struct {
        std::vector<std::string> words;
        const char* message;
    } const cases[] = {
        {{"missing.toml"}, "tarnvale-balance: missing.toml: cannot be read\n"},
        {{"bad.toml"},
         "tarnvale-balance: bad.toml:2:8: a weapon's name must be a non-empty "
         "string, found a whole number\n"},
        {{"roster.toml", "--attacker", "zed"},
         "tarnvale-balance: no character named 'zed' in the roster (characters: aldric, mira, "
         "goblin, troll)\n"},
        {{"roster.toml", "--attacker", "Mira"},
         "tarnvale-balance: no character named 'Mira' in the roster (characters: aldric, mira, "
         "goblin, troll); did you mean 'mira'?\n"},
        {{"roster.toml", "--fight", "duel"},
         "tarnvale-balance: no fight named 'duel' in the roster (fights: none)\n"},
        {{"roster.toml", "--weapon", "axe"},
         "tarnvale-balance: no weapon named 'axe' in the roster (weapons: longsword, ashwood "
         "staff, troll club)\n"},
        {{"roster.toml", "--attacker", "goblin"},
         "tarnvale-balance: no matchup fits: no character of the roster attacks with these "
         "filters (a character fights only with the moves and weapons it lists)\n"},
        {{"roster.toml", "--attacker", "troll", "--defender", "troll"},
         "tarnvale-balance: a character never attacks itself\n"},
    };
    for (const auto& c : cases) {
        const finished_program p = run(c.words);
        EXPECT_NE(p.exit_code, 0) << c.message;
        EXPECT_EQ(p.output, "") << c.message;
        EXPECT_EQ(without_cr(p.error), c.message);
    }
    for (const char* hits : {"0", "65", "x"}) {
        const finished_program p = run({"roster.toml", "--hits", hits});
        EXPECT_NE(p.exit_code, 0) << hits;
        EXPECT_NE(p.error.find("--hits"), std::string::npos) << p.error;
    }
}

// A roster of two characters, a weapon and a move, written as lists of
// inline tables so that an early column can carry a number.
std::string two_fighters(const std::string& level) {
    return "character = [{name = \"a\", level = " + level +
           ", base1 = 1, endurance = 1, base3 = 1, speed = 1, base5 = 1, base6 = 1}, {name = "
           "\"b\", "
           "level = 1, base1 = 1, endurance = 1, base3 = 1, speed = 1, base5 = 1, base6 = 1}]\n"
           "weapon = [{name = \"w\", magnitude = 1}]\nmove = [{name = \"m\", type = 0, magnitude = "
           "1}]\n";
}

// Attacker level 10 with all six stats 10, a defender the same but base5
// (max HP 73,369 at base5 4000), weapon magnitude 100, a plain move of
// magnitude 10 with mastery [1, 1000]: damage 5 to 1,760.
std::string tough_defender(int base5, int magnitude) {
    std::string stats;
    for (const char* stat : {"base1", "endurance", "base3", "speed", "base6"})
        stats += std::string(stat) + " = 10\n";
    return "[[character]]\nname = \"a\"\nlevel = 10\nbase5 = 10\n" + stats +
           "[[character]]\nname = \"d\"\nlevel = 10\nmoves = []\nbase5 = " + std::to_string(base5) +
           "\n" + stats + "[[weapon]]\nname = \"w\"\nmagnitude = " + std::to_string(magnitude) +
           "\n[[move]]\nname = \"m\"\ntype = 5\nmagnitude = 10\nmastery = [1, 1000]\n";
}

// The warning for two_fighters' move, which has no mastery range.
std::string no_mastery(const std::string& place) {
    return place +
           ": warning: the move 'm' has no mastery range (0 to 0): every hit does 0 damage\n";
}

// Inputs that once aborted the program, took it into undefined behaviour or
// said the wrong thing: each gives its exit status and its message (or its
// first line of output), in every build, the sanitizer build among them.
TEST_F(balance_program, AnswersHostileInputsWithTheRightMessage) {
    const std::string level_one = two_fighters("1");
    const auto put = [&](const char* name, const std::string& text) {
        write_file((folder_ / name).string(), text);
    };
    put("accent.toml", "\xC3\xA9");
    put("after_value.toml", replaced("magnitude = 1\n[[move]]", "magnitude = 1\xCC\x81\n[[move]]"));
    put("escape.toml", "s = \"\"\"a\\\xCC\x81\"\"\"\n");
    put("not_utf8.toml", replaced("name = \"w\"", "name = \"\xFF\""));
    put("line_end.toml",
        std::string(level_one).replace(level_one.find("\"a\""), 3, "\"\"\"a\\\n  \xCC\x81\"\"\""));
    put("bom.toml", "\xEF\xBB\xBF" + two_fighters("1.5"));
    put("bom_error.toml", "\xEF\xBB\xBF" + two_fighters("\"x\""));
    put("tiny_level.toml", two_fighters("1e-101"));
    put("huge_level.toml", two_fighters("1e8"));
    put("tough.toml", tough_defender(4000, 100));
    put("tougher.toml", tough_defender(120000, 3000));
    put("widest.toml", tough_defender(2000000, 60000));
    put("nul_name.toml",
        std::string(one_of_each) +
            "[[weapon]]\nname = \"w\\u0000 hidden\"\n"
            "magnitude = 2\n[[weapon]]\nname = \"w\\u0000 hidden\"\nmagnitude = 3\n");
    put("escape_name.toml", replaced(level_one, "\"a\"", "\"\\u001b[2J\\u009b\\u202e\""));
    put("long_name.toml", replaced(level_one, "\"a\"", "\"" + std::string(10 << 20, 'n') + "\""));
    put("nul_move.toml",
        replaced(tough_defender(120000, 3000), "name = \"m\"", "name = \"m\\u0000x\""));
    fs::create_directory(folder_ / "folder.toml");
    // A roster of exactly the 16 MiB a roster may hold is read; a byte more
    // is refused before it is read.
    put("limit.toml", "#" + std::string((16 << 20) - 2, 'x') + "\n");
    put("past_limit.toml", std::string((16 << 20) + 1, '#'));
    // A word of the command line of 100 KB (20 KB on Windows, whose command
    // line holds at most 32 KB): a message quotes its first 200 bytes.
#ifdef _WIN32
    constexpr std::size_t long_size = 20000;
#else
    constexpr std::size_t long_size = 102400;
#endif
    const auto cut = [&](const std::string& start, char rest) {
        return start + std::string(200 - start.size(), rest) + "\xE2\x80\xA6 (" +
               std::to_string(long_size) + " bytes)";
    };
    const std::string long_name(long_size, 'n'), nines(long_size - 8, '9');
    const std::string more_help = "\nRun with --help for more information.\n";
    const std::string octal_ten =
        ": a number is written without leading zeros (it is read in decimal): 010 is written 10";
    const std::string other_base =
        ": a number is written in decimal: the 0x, 0o and 0b forms are not read";
    const std::string level_error =
        "'level' must be a number from -2097152 up to 2097151.999, found ";
    struct {
        const char* what;
        std::vector<std::string> words;
        int exit_code;
        std::string message;     // standard error, or else the output's first lines
        std::string warnings{};  // standard error of a run that succeeds
    } const cases[] = {
        {"a character other than ASCII outside a string",
         {"accent.toml"},
         2,
         "tarnvale-balance: accent.toml:1:1: a character other than ASCII (U+00E9) outside a "
         "string or comment: names go in quotes, as in name = \"...\"\n"},
        {"a combining character right after a value",
         {"after_value.toml"},
         2,
         "tarnvale-balance: after_value.toml:12:14: a character other than ASCII (U+0301) "
         "outside a string or comment: names go in quotes, as in name = \"...\"\n"},
        {"a backslash before a combining character",
         {"escape.toml"},
         2,
         "tarnvale-balance: escape.toml:1:10: Error while parsing string: unknown escape "
         "sequence '\\\xCC\x81'\n"},
        {"a byte that is not UTF-8",
         {"not_utf8.toml"},
         2,
         "tarnvale-balance: not_utf8.toml:11:9: this is not UTF-8 text (the byte \\xFF)\n"},
        {"a combining character after a line-ending backslash",
         {"line_end.toml"},
         0,
         "attacker  defender  move  weapon  damage  mean  critical  max HP  knock-out          "
         "hits to 50%\na\xCC\x81 (1)    b (1)     m     w            0  0.00     2.01%       4  "
         "none after 5 hits  "
         "never (no roll does damage)",
         no_mastery("line_end.toml:4:17")},
        {"a byte-order mark before a valid roster",
         {"bom.toml"},
         0,
         "attacker  defender  move  weapon  damage  mean  critical  max HP  knock-out          "
         "hits to 50%\na (1.5)   b (1)     m     w            0  0.00     2.01%       4  none "
         "after 5 hits  "
         "never (no roll does damage)",
         no_mastery("bom.toml:3:17")},
        {"a byte-order mark leaves the columns as the designer sees them",
         {"bom_error.toml"},
         2,
         "tarnvale-balance: bom_error.toml:1:35: " + level_error + "a string\n"},
        {"a level of 1e-101 is 0, in range",
         {"tiny_level.toml"},
         0,
         "attacker    defender    move  weapon  damage  mean  critical  max HP  knock-out          "
         "hits to 50%\na (1e-101)  b (1)       m     w            0  0.00     2.01%       4  none "
         "after 5 hits  "
         "never (no roll does damage)",
         no_mastery("tiny_level.toml:3:17")},
        {"a level of 1e8 is out of range",
         {"huge_level.toml"},
         2,
         "tarnvale-balance: huge_level.toml:1:35: " + level_error + "1e8\n"},
        {"a folder for a roster",
         {"folder.toml"},
         2,
         "tarnvale-balance: folder.toml: is a folder, not a roster file\n"},
        {"a NUL inside a name cuts no message short",
         {"nul_name.toml"},
         2,
         "tarnvale-balance: nul_name.toml:21:8: a second weapon named 'wU+0000 hidden': every "
         "name is given once\n"},
        {"a NUL inside a name cuts no matchup's error short",
         {"nul_move.toml", "--hits", "64"},
         2,
         "tarnvale-balance: a (10) -> d (10), mU+0000x, w: the knock-out chances for up to 64 "
         "hits would take about 9 billion products of numbers, more than the 2 billion allowed "
         "for one matchup (damages from 149 to 49900 against max HP 2097151); ask for --hits 42 "
         "or fewer\n"},
        {"a terminal's escapes in a name show as code points in the table",
         {"escape_name.toml"},
         0,
         "attacker                   defender                   move  weapon  damage  mean  "
         "critical  max HP  knock-out          hits to 50%\nU+001B[2JU+009BU+202E (1)  b (1)    "
         "                  m     w            0  0.00     2.01%       4  none after 5 hits  "
         "never (no roll does damage)",
         no_mastery("escape_name.toml:3:17")},
        {"a terminal's escapes in a name show as code points in a message",
         {"escape_name.toml", "--attacker", "\x1b[31mRED"},
         2,
         "tarnvale-balance: no character named 'U+001B[31mRED' in the roster (characters: "
         "U+001B[2JU+009BU+202E, b)\n"},
        {"a name of 10 MB",
         {"long_name.toml"},
         2,
         "tarnvale-balance: long_name.toml:1:22: a character's name has 10485760 bytes, more "
         "than the 256 a name may have\n"},
#ifdef _WIN32
        // A Windows name is UTF-16: one that is no Unicode text holds half a pair alone.
        {"a roster path that is no UTF-16 in a message",
         {"missing\xED\xA0\x80\x1b.toml"},
         2,
         "tarnvale-balance: missing\\xED\\xA0\\x80U+001B.toml: cannot be read\n"},
#else
        {"a roster path that is no UTF-8 in a message",
         {"missing\xFF\x1b.toml"},
         2,
         "tarnvale-balance: missing\\xFFU+001B.toml: cannot be read\n"},
#endif
        {"knock-out over 64 hits of damages up to 1,760",
         {"tough.toml", "--hits", "64", "--json"},
         0,
         "{\n  \"roster\": \"tough.toml\",\n  \"matchups\": [\n    {\n      \"attacker\": \"a\""},
        {"knock-out too costly for one matchup",
         {"tougher.toml", "--hits", "64"},
         2,
         "tarnvale-balance: a (10) -> d (10), m, w: the knock-out chances for up to 64 hits "
         "would take about 9 billion products of numbers, more than the 2 billion allowed for "
         "one matchup (damages from 149 to 49900 against max HP 2097151); ask for --hits 42 or "
         "fewer\n"},
        {"a roster of 16 MiB is read",
         {"limit.toml"},
         2,
         "tarnvale-balance: the roster has no matchup: it needs two characters, and one of them "
         "with a move and a weapon\n"},
        {"a roster past 16 MiB",
         {"past_limit.toml"},
         2,
         "tarnvale-balance: past_limit.toml: 16777217 bytes, more than the 16777216 bytes (16 "
         "MiB) a roster file may hold\n"},
#ifndef _WIN32
        {"a device that never ends for a roster",
         {"/dev/zero"},
         2,
         "tarnvale-balance: /dev/zero (a character device): more than the 16777216 bytes (16 "
         "MiB) a roster file may hold\n"},
#endif
        {"--replay 010 is no octal 8",
         {"roster.toml", "--replay", "010"},
         2,
         "--replay 010" + octal_ten + more_help},
        {"--replay 09 is no failed octal",
         {"roster.toml", "--replay", "09"},
         2,
         "--replay 09: a number is written without leading zeros (it is read in decimal): 09 is "
         "written 9" +
             more_help},
        {"--sample 010",
         {"roster.toml", "--sample", "010"},
         2,
         "--sample 010" + octal_ten + more_help},
        {"--sequence 010",
         {"roster.toml", "--sequence", "010"},
         2,
         "--sequence 010" + octal_ten + more_help},
        {"--hits 010", {"roster.toml", "--hits", "010"}, 2, "--hits 010" + octal_ten + more_help},
        {"--hits 0x10 is no hexadecimal 16",
         {"roster.toml", "--hits", "0x10"},
         2,
         "--hits 0x10" + other_base + more_help},
        {"--threads 0o4",
         {"roster.toml", "--threads", "0o4"},
         2,
         "--threads 0o4" + other_base + more_help},
        {"--set 0x50 is no hexadecimal 80",
         {"roster.toml", "--set", "move.Slash.mastery=[0x50, 120]"},
         2,
         "tarnvale-balance: --set move.Slash.mastery=[0x50, 120]" + other_base + "\n"},
        {"--hits +5",
         {"roster.toml", "--hits", "+5"},
         2,
         "--hits +5: expected a whole number from 1 to 64, found '+5'" + more_help},
        {"--vary's numbers are read as --set reads them",
         {"roster.toml", "--vary", "weapon.longsword.magnitude=08..010"},
         2,
         "tarnvale-balance: --vary weapon.longsword.magnitude=08..010: FROM: a number is written "
         "without leading zeros (it is read in decimal): 08 is written 8\n"},
        {"--vary 0x1..3",
         {"roster.toml", "--vary", "weapon.longsword.magnitude=0x1..3"},
         2,
         "tarnvale-balance: --vary weapon.longsword.magnitude=0x1..3: FROM" + other_base + "\n"},
        {"ko(010) in a goal",
         {"roster.toml", "--vary", "weapon.longsword.magnitude=1..3", "--want", "ko(010) >= 1%"},
         2,
         "tarnvale-balance: --want \"ko(010) >= 1%\": at column 4" + octal_ten + "\n"},
        {"a goal's number of 100 KB is refused at once",
         {"roster.toml", "--vary", "weapon.longsword.magnitude=1..3", "--want", "mean >= " + nines},
         2,
         "tarnvale-balance: --want \"" + cut("mean >= ", '9') +
             "\": at column 9: a number has at most 1000 digits, this one " +
             std::to_string(nines.size()) + "\n"},
        {"a sweep's number of 100 KB",
         {"roster.toml", "--vary",
          "weapon.longsword.magnitude=1.." + std::string(long_size - 30, '9')},
         2,
         "tarnvale-balance: --vary " + cut("weapon.longsword.magnitude=1..", '9') +
             ": TO: a number has at most 1000 digits, this one " + std::to_string(long_size - 30) +
             "\n"},
        {"a whole number of 100 KB",
         {"roster.toml", "--hits", nines + "99999999"},
         2,
         "--hits " + cut("", '9') + ": a number has at most 1000 digits, this one " +
             std::to_string(long_size) + more_help},
        {"a roster path of 100 KB",
         {long_name},
         2,
         "tarnvale-balance: " + cut("", 'n') + ": cannot be read\n"},
        {"an attacker of 100 KB",
         {"roster.toml", "--attacker", long_name},
         2,
         "tarnvale-balance: no character named '" + cut("", 'n') +
             "' in the roster (characters: aldric, mira, goblin, troll)\n"},
        {"a --set of 100 KB",
         {"roster.toml", "--set", long_name},
         2,
         "tarnvale-balance: --set " + cut("", 'n') +
             ": expected PATH=VALUE, such as character.troll.endurance=20 or "
             "weapon.\"troll club\".magnitude=8\n"},
        {"a --fight of 100 KB",
         {"roster.toml", "--fight", long_name},
         2,
         "tarnvale-balance: no fight named '" + cut("", 'n') + "' in the roster (fights: none)\n"},
        {"an option of 100 KB",
         {"roster.toml", "--" + long_name.substr(2)},
         2,
         "The following argument was not expected: " + cut("--", 'n') + more_help},
#ifndef _WIN32
        {"a report of 100 KB",
         {"roster.toml", "--report", long_name},
         2,
         "tarnvale-balance: cannot write the report " + cut("", 'n') + ": File name too long\n"},
#endif
        {"sums of knock-out too wide for one matchup",
         {"widest.toml"},
         2,
         "tarnvale-balance: a (10) -> d (10), m, w: the knock-out chances for up to 5 hits need "
         "sums over too wide a range for one matchup (damages from 2988 to 996100 against max HP "
         "2097151); ask for --hits 4 or fewer\n"},
    };
    std::string tough;
    for (const auto& c : cases) {
        std::vector<std::string> words;
        for (const std::string& word : c.words) words.push_back(command_word(word));
        const finished_program p = run(words);
        if (c.words[0] == "tough.toml") tough = p.output;
        EXPECT_EQ(p.exit_code, c.exit_code) << c.what << ": " << p.error;
        if (c.exit_code != 0) {
            EXPECT_EQ(without_cr(p.error), c.message) << c.what;
            EXPECT_EQ(p.output, "") << c.what;
        } else {
            EXPECT_EQ(without_cr(p.error), c.warnings) << c.what;
            EXPECT_EQ(p.output.substr(0, c.message.size()), c.message) << c.what;
        }
    }
    // The chances of the tough matchup: the first within 64 hits, and the
    // first to reach a half beyond them.
    EXPECT_NE(tough.find("\"hits\": 41,\n          \"chance\": \"0\"\n        },\n        {\n"
                         "          \"hits\": 42,\n          \"chance\": \"14728401337258370893"),
              std::string::npos);
    EXPECT_NE(tough.find("\"hits\": 64,\n          \"chance\": \"1353957362767598966"),
              std::string::npos);
    EXPECT_NE(tough.find("\"hits_to_half\": 78"), std::string::npos);
}

// Not under AddressSanitizer, whose own runtime needs room for each thread
// and cannot survive the address space running out (it hangs reporting it),
// as the other tests of a full address space are not.
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// With 64 MB stacks in 2 GB of address space there is room for only some
// of 76 threads: the ones there are share the matchups, and a note says so.
TEST_F(balance_program, WorksWithTheThreadsItCanStart) {
    write_file((folder_ / "seventy.toml").string(),
               characters(70) +
                   "[[weapon]]\nname = \"w\"\nmagnitude = 1\n[[move]]\nname = \"m\"\ntype = "
                   "0\nmagnitude = 1\n");
    const std::string program = program_folder() + BALANCE_FILE;
    const finished_program p =
        run_program("/bin/sh",
                    {"sh", "-c", "ulimit -v 2097152 && ulimit -s 65536 && exec \"$0\" \"$@\"",
                     program, "seventy.toml", "--threads", "256"},
                    folder_.string(), "");
    EXPECT_EQ(p.exit_code, 0) << p.error;
    EXPECT_EQ(std::count(p.output.begin(), p.output.end(), '\n'), 70 * 69 + 1);
    EXPECT_EQ(p.error.substr(0, 24), "tarnvale-balance: note: ") << p.error;
    EXPECT_NE(p.error.find(" of 76 threads could be started"), std::string::npos) << p.error;
}
#endif

TEST_F(balance_program, ShowsASaturatedDamageAsSaturated) {
    write_file((folder_ / "huge.toml").string(),
               "[[character]]\nname = \"a\"\nlevel = 20\nbase1 = 2000000\nendurance = 1\n"
               "base3 = 1\nspeed = 1\nbase5 = 1\nbase6 = 1\n"
               "[[character]]\nname = \"d\"\nlevel = 1\nbase1 = 1\nendurance = 1\nbase3 = 1\n"
               "speed = 1\nbase5 = 1\nbase6 = 1\nmoves = []\n"
               "[[weapon]]\nname = \"w\"\nmagnitude = 2000000\n"
               "[[move]]\nname = \"m\"\ntype = 2\nmagnitude = 1\nmastery = [100, 100]\n");
    const finished_program p = run({"huge.toml"});
    EXPECT_EQ(p.exit_code, 0) << p.error;
    EXPECT_NE(p.output.find("2097151 (saturated)"), std::string::npos) << p.output;
}

// A feeble attacker's heavy weapon against the toughest defender: damages
// from 40,400 to 2,097,151 (saturated) against a max HP of 2,097,151, sums
// over more than the largest transform holds, through the built program;
// its chances against every sum counted from the outcomes it prints.
TEST_F(balance_program, WorksOutKnockOutOverSumsBeyondTheTransform) {
    std::string roster = "[[character]]\nname = \"feeble\"\nlevel = 0.0009765625\n";
    std::string tough = "[[character]]\nname = \"tough\"\nlevel = 20\nmoves = []\n";
    for (const char* stat : {"base1", "endurance", "base3", "speed", "base5", "base6"}) {
        roster += std::string(stat) + " = 0\n";
        tough += std::string(stat) + " = 2000000\n";
    }
    write_file((folder_ / "far.toml").string(),
               roster + tough +
                   "[[weapon]]\nname = \"heavy\"\nmagnitude = 2000000\n[[move]]\nname = \"m\"\n"
                   "type = \"weaponry\"\nmagnitude = 100000\nmastery = [1, 1000]\n");
    const finished_program p = run({"far.toml", "--hits", "3", "--json"});
    ASSERT_EQ(p.exit_code, 0) << p.error;
    const nlohmann::json matchup = nlohmann::json::parse(p.output)["matchups"][0];
    ASSERT_EQ(matchup["damage_min"], 40400);
    ASSERT_EQ(matchup["damage_max"], brannock::var_whole_max);
    ASSERT_EQ(matchup["defender_max_hp"], brannock::var_whole_max);
    std::vector<outcome> outcomes;
    for (const nlohmann::json& o : matchup["outcomes"]) {
        const cpp_rational chance(o["chance"].get<std::string>());
        const cpp_rational weight = chance * draw_count;
        ASSERT_EQ(denominator(weight), 1);
        outcomes.push_back({o["damage"].get<int>(), o["critical"].get<bool>(),
                            static_cast<std::uint32_t>(numerator(weight))});
    }
    const std::vector<cpp_rational> counted = counted_sums(outcomes, brannock::var_whole_max, 3);
    ASSERT_EQ(matchup["ko"].size(), 3u);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(matchup["ko"][n - 1]["hits"], n);
        EXPECT_EQ(matchup["ko"][n - 1]["chance"], fraction_text(counted[n - 1])) << n << " hits";
    }
}

TEST_F(balance_program, WritesAWellFormedSelfContainedReport) {
    const finished_program p = run({"roster.toml", "--report", "report.html"});
    EXPECT_EQ(p.exit_code, 0) << p.error;
    expect_golden("demo_table.txt", p.output);
    const std::string page = read_file((folder_ / "report.html").string());
    std::string root;
    EXPECT_EQ(xml_fault(page, &root), "");
    EXPECT_EQ(root, "html");
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
    // A histogram and a knock-out chart for each of the 12 matchups, and one
    // chart for each of the eight stats, comparing the four characters.
    const std::vector<std::string> charts = pictures(page);
    EXPECT_EQ(charts.size(), 2u * 12 + 8);
    EXPECT_NE(page.find("independent draw"), std::string::npos);
    for (std::size_t stat = 24; stat < charts.size(); ++stat)
        EXPECT_EQ(count(charts[stat], "<polyline "), 4) << "a line per character";
    // A max HP beyond every damage, or below, is said so; within them it is
    // marked. The demo's critical hits lie far from its normal ones: each band
    // has its segment of a broken axis, in every damage chart.
    struct {
        std::size_t matchup;
        const char* says;
    } const max_hp[] = {
        {0, ">max HP 60</text>"},
        {4, ">max HP 317 lies above every damage: no hit alone knocks out \xE2\x86\x92</text>"},
        {7, ">\xE2\x86\x90 max HP 41 lies below every damage: every hit knocks out</text>"},
    };
    for (const auto& m : max_hp)
        EXPECT_NE(charts[2 * m.matchup].find(m.says), std::string::npos) << m.says;
    for (std::size_t m = 0; m < 12; ++m)
        EXPECT_EQ(count(charts[2 * m], "<line class=\"break\""), 2) << "matchup " << m;
    // The same page on every platform.
    expect_golden("demo_report.html", page);
}

// Each command's whole --help, the exit statuses it returns among it, as
// the golden files hold it: the same on every platform and machine (no
// default of the machine's, such as its cores, is shown).
TEST_F(balance_program, PrintsTheGoldenHelpOfEachCommand) {
    struct {
        std::vector<std::string> words;
        const char* golden;
    } const cases[] = {
        {{"--help"}, "help.txt"},
        {{"audit", "--help"}, "audit_help.txt"},
        {{"diff", "--help"}, "diff_help.txt"},
        {{"compare", "--help"}, "compare_help.txt"},
        {{"script", "--help"}, "script_help.txt"},
    };
    for (const auto& c : cases) {
        const finished_program p = run(c.words);
        EXPECT_EQ(p.exit_code, 0) << c.golden;
        EXPECT_EQ(p.error, "") << c.golden;
        expect_golden(c.golden, p.output);
    }
}

TEST_F(balance_program, HelpSaysTheKnockOutRollsAreIndependent) {
    const finished_program p = run({"--help"});
    EXPECT_EQ(p.exit_code, 0);
    EXPECT_NE(without_cr(p.output).find("independent"), std::string::npos) << p.output;
}

// The default threads are the processors the process may run on: one, once
// its affinity is narrowed to one (as taskset -c 0 leaves it), and every
// one again after.
TEST(default_threads, AreTheProcessorsTheProcessMayRunOn) {
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    const DWORD_PTR lowest = process & (~process + 1);
    if (!SetProcessAffinityMask(GetCurrentProcess(), lowest))
        GTEST_SKIP() << "the affinity cannot be narrowed here";
    EXPECT_EQ(cores_available(), 1u);
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
    EXPECT_EQ(cores_available(),
              static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process))));
#else
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(cores_available(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(cores_available(), static_cast<unsigned>(CPU_COUNT(&all)));
#endif
}

}  // namespace
}  // namespace tarnvale_test
