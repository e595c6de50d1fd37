/*
 * Resolves every roll of an attack, merges equal results into weighted outcomes and derives exact
 * chances from them. work_out passes its outcomes and the defender's max HP to knock_out, then
 * hands those chances to find_hits_to_half, so the order of the steps matters. Weights stay whole
 * numbers until a final division into a rational, so the mean and the chances are not rounded.
 * opening_sequence goes another way, resolving single draws from the generator one after another.
 */
#include "compute/odds.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "compute/residues.h"
#include "compute/table_index.h"

namespace tarnvale_balance {

using namespace brannock;

// The values go by position, so they must keep the order brannock::attack expects; swapping
// neighbours such as the two mastery bounds would still compile. Callers that go through all the
// rolls pass a draw of 0.
brannock::attack attack_of(const roster& r, const matchup& m, int draw) {
    const character& a = entry(r.characters, m.attacker);
    const character& d = entry(r.characters, m.defender);
    const move& mv = entry(r.moves, m.move);
    return {a.record,
            var_to_float(a.level.value),
            d.record,
            var_to_float(d.level.value),
            entry(r.weapons, m.weapon).magnitude,
            mv.type,
            mv.magnitude,
            mv.mastery_min,
            mv.mastery_max,
            draw};
}

int max_hp(const roster& r, int index) {
    const character& c = entry(r.characters, index);
    return truncate_to_var_whole(stats::max_hp(c.record, var_to_float(c.level.value)));
}

matchup_odds work_out(const roster& r, const matchup& m, int hits,
                      roll_outcome (*rolls)[roll_count]) {
    roll_outcome own[roll_count];
    // Binds to the caller's table when one is given, so the rolls are written there directly, and
    // to the local one otherwise.
    roll_outcome(&table)[roll_count] = rolls ? *rolls : own;
    roll_table(prepare_attack(attack_of(r, m, 0)), table);

    matchup_odds odds;
    odds.defender_max_hp = max_hp(r, m.defender);
    // Sorting (damage, flag) keys groups equal outcomes.
    std::int64_t keys[roll_count];
    std::int64_t total = 0, critical = 0;
    for (int k = 0; k < roll_count; ++k) {
        // Packs damage, critical flag and roll into one number that sorts in that order. A
        // critical for 120 on roll 7 gives (240 + 1) * 1024 + 7 = 246791, and its low ten bits
        // give back 7. This needs roll_count to be at most 1024; negative damages work too, since
        // a multiple of 1024 has those bits clear.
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
    // Holds because the keys were sorted by damage first.
    odds.damage_min = odds.outcomes.front().damage;
    odds.damage_max = odds.outcomes.back().damage;
    odds.mean = cpp_rational(total, draw_count);
    odds.critical = cpp_rational(critical, draw_count);
    // hits 0 (a fight's attacks): the outcomes alone; hits to 50% may take
    // seconds and tells a fight nothing.
    if (hits == 0) return odds;
    odds.ko = knock_out(odds.outcomes, odds.defender_max_hp, hits);
    odds.half = find_hits_to_half(odds.outcomes, odds.defender_max_hp, odds.ko);
    return odds;
}

namespace {

// Work beyond which a matchup's knock-out chances are refused rather than
// left to run for minutes: products of words, about 2 ns each.
constexpr double most_work = 2e9;

std::string work_text(double work) {
    if (work >= 1e9) return std::to_string(static_cast<long long>(work / 1e9 + 0.5)) + " billion";
    return std::to_string(static_cast<long long>(work / 1e6 + 0.5)) + " million";
}

}  // namespace

// A critical and an ordinary hit for the same damage are two outcomes but count alike against HP:
// weights 300 and 20 for damage 10 become one entry of 320. Merging looks only at the last entry,
// so the sort must come first.
std::vector<damage_weight> distinct_damages(const std::vector<outcome>& outcomes) {
    std::vector<damage_weight> hit;
    for (const outcome& o : outcomes) hit.push_back({o.damage, o.weight});
    std::sort(hit.begin(), hit.end(),
              [](const damage_weight& a, const damage_weight& b) { return a.damage < b.damage; });
    std::vector<damage_weight> merged;
    for (const damage_weight& d : hit) {
        if (!merged.empty() && merged.back().damage == d.damage)
            merged.back().weight += d.weight;
        else
            merged.push_back(d);
    }
    return merged;
}

std::vector<cpp_rational> knock_out(const std::vector<outcome>& outcomes, int hp, int hits) {
    const std::vector<damage_weight> hit = distinct_damages(outcomes);
    std::vector<cpp_rational> chances;
    if (hit.empty() || hits < 1) return chances;
    // 64 bits wide, so that n * low and n * high below do not overflow an int.
    const std::int64_t low = hit.front().damage, high = hit.back().damage;
    // n hits surely reach hp when even the lowest damages do, and surely
    // fall short when even the highest do; in between the sums are counted.
    int first = 0, last = 0;
    // Against 100 HP with damages from 30 to 60, one hit reaches 60 at most and gets 0, four reach
    // at least 120 and get 1. Two and three hits can go either way, so first is 2 and last is 3.
    for (int n = 1; n <= hits; ++n) {
        if (n * low >= hp) {
            chances.push_back(1);
        } else if (n * high < hp) {
            chances.push_back(0);
        } else {
            // A mark that holds the place: the last loop overwrites it, or the function throws
            // before returning.
            chances.push_back(-1);
            if (first == 0) first = n;
            last = n;
        }
    }
    if (first == 0) return chances;
    const short_sums_count counted = count_short_sums(hit, hp, first, last, most_work);
    // An empty short_of means the count was refused; work and fits then supply the message.
    if (counted.short_of.empty()) {
        const double work = counted.work;
        const int fits = counted.fits;
        const std::string cost = std::isinf(work) ? "need sums over too wide a range"
                                                  : "would take about " + work_text(work) +
                                                        " products of numbers, more than the " +
                                                        work_text(most_work) + " allowed";
        throw std::runtime_error("the knock-out chances for up to " + std::to_string(hits) +
                                 " hits " + cost + " for one matchup (damages from " +
                                 std::to_string(low) + " to " + std::to_string(high) +
                                 " against max HP " + std::to_string(hp) + "); ask for " +
                                 (fits >= 1 ? "--hits " + std::to_string(fits) + " or fewer"
                                            : "this matchup to be left out"));
    }
    for (int n = first; n <= last; ++n) {
        // All the ways n hits can be drawn. Those whose sum falls short of hp are taken away, and
        // the rest over the whole is the chance. With first at 2, n = 3 reads short_of[1] and
        // writes chances[2].
        const cpp_int all =
            boost::multiprecision::pow(cpp_int(draw_count), static_cast<unsigned>(n));
        entry(chances, n - 1) = cpp_rational(all - entry(counted.short_of, n - first), all);
    }
    return chances;
}

// Only the draw changes from one attack to the next; damage already dealt has no effect on later
// ones.
std::vector<attack_in_sequence> opening_sequence(const roster& r, const matchup& m, int attacks) {
    std::vector<attack_in_sequence> sequence;
    std::uint32_t state = generator_start;
    for (int i = 0; i < attacks; ++i) {
        // Steps before drawing, so the first attack uses the state after generator_start, not the
        // start itself.
        state = generator_next(state);
        const int draw = generator_draw(state);
        const attack_result result = resolve_attack(attack_of(r, m, draw));
        sequence.push_back({draw, roll_of_draw(draw), result.damage, result.critical});
    }
    return sequence;
}

}  // namespace tarnvale_balance
