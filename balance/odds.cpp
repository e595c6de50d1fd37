/*
 * Works out, for one attacker, defender, move and weapon, the exact spread of damage and the
 * chance that several hits together reach the defender's max HP. work_out tabulates the rolls of
 * one attack, groups them into outcomes sorted by damage and hands these to knock_out, which adds
 * one hit at a time and reads off a chance after each. opening_sequence instead resolves single
 * attacks from the generator's draws. Chances stay whole-number weights or exact fractions until
 * the text functions turn them into strings.
 */
#include "odds.h"

#include <algorithm>
#include <stdexcept>

namespace tarnvale_balance {

using namespace brannock;

// work_out passes draw 0 and tabulates all roll_count rolls, while opening_sequence passes a real
// draw for each attack. The indices in m must be in range for r's lists.
brannock::attack attack_of(const roster& r, const matchup& m, int draw) {
    const character& a = r.characters[m.attacker];
    const character& d = r.characters[m.defender];
    const move& mv = r.moves[m.move];
    return {a.record,
            var_to_float(a.level.value),
            d.record,
            var_to_float(d.level.value),
            r.weapons[m.weapon].magnitude,
            mv.type,
            mv.magnitude,
            mv.mastery_min,
            mv.mastery_max,
            draw};
}

int max_hp(const roster& r, int index) {
    const character& c = r.characters[index];
    return truncate_to_var_whole(stats::max_hp(c.record, var_to_float(c.level.value)));
}

// A caller that wants the single rolls passes an array, which is filled in place; with null the
// table lives only for this call.
matchup_odds work_out(const roster& r, const matchup& m, int hits,
                      roll_outcome (*rolls)[roll_count]) {
    roll_outcome own[roll_count];
    roll_outcome(&table)[roll_count] = rolls ? *rolls : own;
    roll_table(prepare_attack(attack_of(r, m, 0)), table);

    matchup_odds odds;
    odds.defender_max_hp = max_hp(r, m.defender);
    // Sorting (damage, flag) keys groups equal outcomes.
    std::int64_t keys[roll_count];
    std::int64_t total = 0, critical = 0;
    for (int k = 0; k < roll_count; ++k) {
        // The low ten bits hold the roll number, so roll_count must not exceed 1024. A plain 5 on
        // roll 3 gives (5 * 2 + 0) * 1024 + 3 = 10243 and a critical 5 on roll 1 gives 11 * 1024 +
        // 1 = 11265, so plain sorts before critical at equal damage.
        keys[k] = (static_cast<std::int64_t>(table[k].damage) * 2 + table[k].critical) * 1024 + k;
        total += static_cast<std::int64_t>(table[k].damage) * roll_weight(k);
        if (table[k].critical) critical += roll_weight(k);
    }
    std::sort(keys, keys + roll_count);
    for (std::int64_t key : keys) {
        const int k = static_cast<int>(key & 1023);
        if (odds.outcomes.empty() || odds.outcomes.back().damage != table[k].damage ||
            odds.outcomes.back().critical != table[k].critical)
            odds.outcomes.push_back({table[k].damage, table[k].critical, 0});
        odds.outcomes.back().weight += roll_weight(k);
    }
    odds.damage_min = odds.outcomes.front().damage;
    odds.damage_max = odds.outcomes.back().damage;
    odds.mean = cpp_rational(total, draw_count);
    odds.critical = cpp_rational(critical, draw_count);
    odds.ko = knock_out(odds.outcomes, odds.defender_max_hp, hits);
    return odds;
}

namespace {

struct damage_weight {
    std::int64_t damage;
    std::uint32_t weight;
};

// The sums of n hits that can still decide a later count of hits, by sum
// from lo, with the weight (in draw_count^n) of each; sums that reach the
// max HP for every count of hits still to come are folded into sure, and
// sums that can reach it for none are dropped.
template <class T>
struct hit_sums {
    std::int64_t lo = 0;
    std::vector<T> weight;
    T sure = 0;
};

// Work above which a matchup's knock-out chances are refused rather than
// left to run for hours: only a roster with damages of millions gets here.
constexpr double most_work_per_hit = 4e8;
constexpr std::int64_t most_sums = 1 << 21;

template <class T>
hit_sums<T> add_hit(const hit_sums<T>& before, const std::vector<damage_weight>& hit, int n,
                    int hits, std::int64_t hp) {
    const std::int64_t low = hit.front().damage, high = hit.back().damage;
    const std::int64_t left = hits - n;
    // A sum s after n hits reaches hp after m more (0 <= m <= left) at best
    // with s + m * high, and at worst with s + m * low.
    const std::int64_t live_lo = std::max(hp - left * std::max<std::int64_t>(high, 0), n * low);
    const std::int64_t live_hi = std::min(hp - left * std::min<std::int64_t>(low, 0) - 1, n * high);
    hit_sums<T> after;
    // A sure sum stays sure whatever the next hit rolls, so it gains the full draw_count and stays
    // on the scale draw_count^n.
    after.sure = before.sure * T(draw_count);
    after.lo = live_lo;
    if (live_hi >= live_lo) {
        const double work = double(before.weight.size()) * double(hit.size());
        // Both limits are tested before the window is allocated, and work is a double so that the
        // product cannot overflow.
        if (live_hi - live_lo >= most_sums || work > most_work_per_hit)
            throw std::runtime_error(
                "the knock-out chances need too many sums of damages to "
                "work out exactly; ask for fewer hits");
        after.weight.assign(static_cast<std::size_t>(live_hi - live_lo + 1), T(0));
    }
    for (std::size_t i = 0; i < before.weight.size(); ++i) {
        const T& w = before.weight[i];
        if (w == 0) continue;
        const std::int64_t s = before.lo + static_cast<std::int64_t>(i);
        for (const damage_weight& d : hit) {
            const std::int64_t t = s + d.damage;
            // Above the live window a sum is sure to knock out for every
            // count of hits still to come; below it, for none.
            if (t > live_hi)
                after.sure += w * T(d.weight);
            else if (t >= live_lo) {
                after.weight[static_cast<std::size_t>(t - live_lo)] += w * T(d.weight);
            }
        }
    }
    return after;
}

// The window holds sums at or above hp only when a damage can be negative, as a later hit may then
// pull them below hp again. They count for this n without being sure.
template <class T>
cpp_rational chance_now(const hit_sums<T>& sums, int n, std::int64_t hp) {
    cpp_int reached(sums.sure);
    for (std::size_t i = 0; i < sums.weight.size(); ++i)
        if (sums.lo + static_cast<std::int64_t>(i) >= hp) reached += cpp_int(sums.weight[i]);
    return cpp_rational(reached, boost::multiprecision::pow(cpp_int(draw_count), n));
}

}  // namespace

std::vector<cpp_rational> knock_out(const std::vector<outcome>& outcomes, int hp, int hits) {
    std::vector<damage_weight> hit;
    for (const outcome& o : outcomes) {
        if (!hit.empty() && hit.back().damage == o.damage)
            hit.back().weight += o.weight;
        else
            hit.push_back({o.damage, o.weight});
    }
    std::sort(hit.begin(), hit.end(),
              [](const damage_weight& a, const damage_weight& b) { return a.damage < b.damage; });
    std::vector<cpp_rational> chances;
    if (hit.empty() || hits < 1) return chances;
    // 64 bits hold draw_count^4; past four hits the weights need more.
    constexpr int hits_in_64_bits = 4;
    hit_sums<std::uint64_t> small;
    small.weight.assign(1, 1);
    int n = 1;
    for (; n <= std::min(hits, hits_in_64_bits); ++n) {
        small = add_hit(small, hit, n, hits, hp);
        chances.push_back(chance_now(small, n, hp));
    }
    if (n > hits) return chances;
    // The 64-bit sums carry over unchanged and n runs on, so hit 5 continues from the state after
    // hit 4.
    hit_sums<cpp_int> big;
    big.lo = small.lo;
    big.sure = small.sure;
    for (std::uint64_t w : small.weight) big.weight.push_back(cpp_int(w));
    for (; n <= hits; ++n) {
        big = add_hit(big, hit, n, hits, hp);
        chances.push_back(chance_now(big, n, hp));
    }
    return chances;
}

std::vector<attack_in_sequence> opening_sequence(const roster& r, const matchup& m, int attacks) {
    std::vector<attack_in_sequence> sequence;
    std::uint32_t state = generator_start;
    for (int i = 0; i < attacks; ++i) {
        // The state advances before the first draw, and each call starts again from
        // generator_start, so every matchup meets the same draws.
        state = generator_next(state);
        const int draw = generator_draw(state);
        const attack_result result = resolve_attack(attack_of(r, m, draw));
        sequence.push_back({draw, draw % roll_count, result.damage, result.critical});
    }
    return sequence;
}

std::string fraction_text(const cpp_rational& x) {
    const cpp_int p = numerator(x), q = denominator(x);
    if (q == 1) return p.str();
    return p.str() + "/" + q.str();
}

std::string decimal_text(const cpp_rational& x, int decimals) {
    const bool negative = x < 0;
    const cpp_int scale = boost::multiprecision::pow(cpp_int(10), static_cast<unsigned>(decimals));
    const cpp_rational scaled = (negative ? cpp_rational(-x) : x) * scale;
    // Rounds halves away from zero in whole numbers. For 1/8 with two decimals, scaled is 25/2 and
    // (50 + 2) / 4 gives 13, which is padded to "013" and split into "0.13".
    const cpp_int rounded =
        (numerator(scaled) * 2 + denominator(scaled)) / (denominator(scaled) * 2);
    std::string digits = rounded.str();
    if (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(0, decimals + 1 - digits.size(), '0');
    std::string text = digits.substr(0, digits.size() - decimals);
    if (decimals > 0) text += "." + digits.substr(digits.size() - decimals);
    // A value that rounds to zero loses its sign: -1/1000 with two decimals prints 0.00.
    return (negative && rounded != 0 ? "-" : "") + text;
}

std::string percent_text(const cpp_rational& chance) {
    if (chance <= 0) return "0%";
    if (chance >= 1) return "100%";
    const cpp_rational percent = chance * 100;
    // A chance strictly between 0 and 1 must not read as 0% or 100%, so decimals are added until
    // it differs from both. 1/100000 is 0.00 with two decimals and comes out as 0.001%. The early
    // returns for 0 and 1 are what let the loop end.
    for (int decimals = 2;; ++decimals) {
        const std::string text = decimal_text(percent, decimals);
        const std::string zero = decimal_text(0, decimals), whole = decimal_text(100, decimals);
        if (text != zero && text != whole) return text + "%";
    }
}

}  // namespace tarnvale_balance
