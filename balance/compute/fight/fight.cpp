#include "compute/fight/fight.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <new>

#include "brannock_rules/move_cost.h"
#include "compute/table_index.h"
#include "compute/worker_pool.h"

namespace tarnvale_balance {
using namespace brannock;

// --- Setting a fight up ---------------------------------------------------------

std::string fight_named(const fight_setup& s) {
    return "the fight '" + s.name + "'";
}

std::vector<fight_end_state> end_states(
    const fight_setup& s, std::vector<std::pair<std::uint32_t, estimate>> by_standing) {
    // Ties in the order of who stands: the first fighter where two differ
    // stands in the first of them.
    std::sort(by_standing.begin(), by_standing.end(), [](const auto& a, const auto& b) {
        if (a.second.value != b.second.value) return a.second.value > b.second.value;
        const std::uint32_t differ = a.first ^ b.first;
        return differ != 0 && (a.first & (differ & (0u - differ))) != 0;
    });
    std::vector<fight_end_state> ends;
    for (const auto& [standing, chance] : by_standing) {
        if (chance.value == 0) continue;
        fight_end_state e;
        bool heroes = false, foes = false;
        for (std::size_t f = 0; f < s.fighters.size(); ++f) {
            const bool stands = (standing >> f & 1u) != 0;
            e.standing.push_back(stands);
            (s.fighters[f].hero ? heroes : foes) |= stands;
        }
        // A fight ends the moment a side has no one standing: never both.
        e.outcome = !foes     ? fight_winner::heroes
                    : !heroes ? fight_winner::foes
                              : fight_winner::undecided;
        e.chance = chance;
        ends.push_back(std::move(e));
    }
    return ends;
}

namespace {

// A derived stat as its export returns it: a whole var.
int whole_stat(double derived) {
    return truncate_to_var_whole(derived);
}

// The moves a standing fighter uses round after round: the first of its
// list that its EP pays for, paid as move_use pays it.
void plan_moves(const roster& r, const character& c, int rounds, fight_fighter* f) {
    int ep = f->max_ep;
    for (int round = 0; round < rounds; ++round) {
        f->ep.push_back(ep);
        int chosen = -1;
        for (int m : c.moves)
            if (cost_covered(entry(r.moves, m).cost, ep)) {
                chosen = m;
                ep = points_after_cost(entry(r.moves, m).cost, ep);
                break;
            }
        f->move.push_back(chosen);
    }
}

fight_fighter fighter_of(const roster& r, int index, bool hero, int rounds) {
    const character& c = entry(r.characters, index);
    const float level = var_to_float(c.level.value);
    fight_fighter f;
    f.name = c.name;
    f.character = index;
    f.hero = hero;
    f.max_hp = max_hp(r, index);
    f.max_ep = whole_stat(stats::max_ep(c.record, level));
    f.speed = whole_stat(stats::move(c.record));
    f.weapon = c.weapons.empty() ? -1 : c.weapons.front();
    f.target = c.target;
    plan_moves(r, c, rounds, &f);
    return f;
}

fight_attack attack_table(const roster& r, const matchup& m) {
    fight_attack a;
    const matchup_odds odds = work_out(r, m, 0, &a.rolls);
    for (const outcome& o : odds.outcomes) {
        if (!a.damages.empty() && a.damages.back().damage == o.damage)
            a.damages.back().weight += o.weight;
        else
            a.damages.push_back({o.damage, o.weight});
        a.total += std::int64_t{o.damage} * o.weight;
    }
    a.at_least.assign(a.damages.size() + 1, 0);
    for (std::size_t k = a.damages.size(); k-- > 0;)
        a.at_least[k] = a.at_least[k + 1] + a.damages[k].weight;
    return a;
}

}  // namespace

int fight_setup::heroes() const {
    return static_cast<int>(std::count_if(fighters.begin(), fighters.end(),
                                          [](const fight_fighter& f) { return f.hero; }));
}

const fight_attack* fight_setup::attack(int attacker, int round, int target) const {
    const int i = entry(entry(entry(attacks, attacker), round), target);
    return i < 0 ? nullptr : &entry(attack_tables, i);
}

fight_setup set_up_fight(const roster& r, const fight& f) {
    fight_setup s;
    s.name = f.name;
    s.rounds = f.rounds;
    s.order = f.order;
    for (int c : f.heroes) s.fighters.push_back(fighter_of(r, c, true, f.rounds));
    for (int c : f.foes) s.fighters.push_back(fighter_of(r, c, false, f.rounds));
    const int n = static_cast<int>(s.fighters.size());
    for (int i = 0; i < n; ++i) s.turns.push_back(i);
    // Heroes stand before foes in setup order, so a stable sort keeps ties
    // heroes first, then in listed order.
    if (f.order == fight_order::speed)
        std::stable_sort(s.turns.begin(), s.turns.end(), [&](int a, int b) {
            return entry(s.fighters, a).speed > entry(s.fighters, b).speed;
        });

    std::map<std::pair<int, int>, int> tables;  // (move, target) of one attacker
    const std::size_t fighters = s.fighters.size(), rounds = static_cast<std::size_t>(f.rounds);
    s.attacks.assign(fighters,
                     std::vector<std::vector<int>>(rounds, std::vector<int>(fighters, -1)));
    for (int a = 0; a < n; ++a) {
        const fight_fighter& attacker = entry(s.fighters, a);
        const std::string& who = attacker.name;
        if (attacker.max_hp <= 0)
            throw fight_error(fight_named(s) + ": '" + who + "' starts with " +
                              std::to_string(attacker.max_hp) +
                              " HP at its level: every fighter starts standing");
        tables.clear();
        for (int round = 0; round < f.rounds; ++round) {
            const int m = entry(attacker.move, round);
            if (m < 0) continue;
            if (attacker.weapon < 0)
                throw fight_error(fight_named(s) + ": '" + who +
                                  "' has a move but no weapon to attack with");
            for (int t = 0; t < n; ++t) {
                if (entry(s.fighters, t).hero == attacker.hero) continue;
                auto [at, added] = tables.emplace(std::pair{m, t}, 0);
                if (added) {
                    at->second = static_cast<int>(s.attack_tables.size());
                    s.attack_tables.push_back(attack_table(
                        r,
                        {attacker.character, entry(s.fighters, t).character, m, attacker.weapon}));
                }
                entry(entry(entry(s.attacks, a), round), t) = at->second;
            }
        }
    }
    return s;
}

// --- The fight as the game plays it ----------------------------------------------------

namespace {

// One fight from a generator state (the state before its first draw): the
// winner, with each fighter's HP left and damage dealt, and the round it
// ended in. on_turn sees every turn a standing fighter takes.
template <class OnTurn>
fight_winner play(const fight_setup& s, std::uint32_t state, std::int64_t* hp, std::int64_t* dealt,
                  int* round, OnTurn&& on_turn) {
    const int n = static_cast<int>(s.fighters.size());
    for (int f = 0; f < n; ++f) {
        hp[f] = entry(s.fighters, f).max_hp;
        dealt[f] = 0;
    }
    for (int r = 0; r < s.rounds; ++r)
        for (int f : s.turns) {
            if (hp[f] <= 0) continue;
            replayed_turn turn;
            turn.round = r + 1;
            turn.attacker = f;
            turn.move = entry(entry(s.fighters, f).move, r);
            if (turn.move >= 0) {
                turn.target = choose_target(s, f, hp);
                state = generator_next(state);
                turn.draw = generator_draw(state);
                turn.roll = roll_of_draw(turn.draw);
                const roll_outcome& o = s.attack(f, r, turn.target)->rolls[turn.roll];
                turn.damage = o.damage;
                turn.critical = o.critical;
                hp[turn.target] = std::max<std::int64_t>(0, hp[turn.target] - o.damage);
                turn.target_hp = hp[turn.target];
                dealt[f] += o.damage;
            }
            on_turn(turn);
            if (turn.move < 0 || hp[turn.target] > 0) continue;
            bool standing = false;
            for (int g = 0; g < n; ++g)
                standing = standing ||
                           (entry(s.fighters, g).hero != entry(s.fighters, f).hero && hp[g] > 0);
            if (!standing) {
                *round = r + 1;
                return entry(s.fighters, f).hero ? fight_winner::heroes : fight_winner::foes;
            }
        }
    *round = s.rounds;
    return fight_winner::undecided;
}

// 2^128 - 1 at most: sums of squares of 64-bit numbers over 10^7 fights.
struct wide_sum {
    std::uint64_t low = 0, high = 0;
    void add(std::uint64_t x) {
        low += x;
        high += low < x;
    }
    void add(const wide_sum& w) {
        add(w.low);
        high += w.high;
    }
    cpp_int value() const { return (cpp_int(high) << 64) + low; }
};

// A sum and a sum of squares of whole numbers.
struct moments {
    std::int64_t sum = 0;
    wide_sum squares;
    void add(std::int64_t x) {
        sum += x;
        const std::uint64_t m = static_cast<std::uint64_t>(x < 0 ? -x : x);
        squares.add(m * m);
    }
    void add(const moments& m) {
        sum += m.sum;
        squares.add(m.squares);
    }
};

// HPs from 0 to the max HP (up to a bound: every thread keeps its own
// counts) are counted in place, the rest by value.
constexpr int counted_in_place = 1 << 16;
struct sampled_fighter {
    std::vector<std::uint64_t> hp_count;
    std::map<std::int64_t, std::uint64_t> more;
    moments hp, dealt;
};

struct sample_counts {
    std::uint64_t undecided = 0;
    std::map<std::uint32_t, std::uint64_t> standing;  // fights by who stands at the end
    std::vector<std::uint64_t> heroes_in, foes_in;
    moments rounds;
    std::vector<sampled_fighter> fighters;

    explicit sample_counts(const fight_setup& s)
        : heroes_in(static_cast<std::size_t>(s.rounds), 0),
          foes_in(static_cast<std::size_t>(s.rounds), 0),
          fighters(s.fighters.size()) {
        for (std::size_t f = 0; f < s.fighters.size(); ++f)
            fighters[f].hp_count.assign(
                static_cast<std::size_t>(std::min(s.fighters[f].max_hp, counted_in_place) + 1), 0);
    }

    void add(const sample_counts& c) {
        undecided += c.undecided;
        for (const auto& [who, count] : c.standing) standing[who] += count;
        for (std::size_t r = 0; r < heroes_in.size(); ++r) {
            heroes_in[r] += c.heroes_in[r];
            foes_in[r] += c.foes_in[r];
        }
        rounds.add(c.rounds);
        for (std::size_t f = 0; f < fighters.size(); ++f) {
            sampled_fighter& mine = fighters[f];
            const sampled_fighter& theirs = c.fighters[f];
            for (std::size_t h = 0; h < mine.hp_count.size(); ++h)
                mine.hp_count[h] += theirs.hp_count[h];
            for (const auto& [hp, count] : theirs.more) mine.more[hp] += count;
            mine.hp.add(theirs.hp);
            mine.dealt.add(theirs.dealt);
        }
    }
};

// The 97.5% point of the normal distribution: 95% intervals.
constexpr double z95 = 1.959963984540054;

// A share of the fights, with its Wilson interval.
estimate share(std::uint64_t k, std::uint64_t n) {
    estimate e{cpp_rational(cpp_int(k), cpp_int(n))};
    const double p = double(k) / double(n), nn = double(n), z2 = z95 * z95;
    const double centre = (p + z2 / (2 * nn)) / (1 + z2 / nn);
    const double half = z95 * std::sqrt(p * (1 - p) / nn + z2 / (4 * nn * nn)) / (1 + z2 / nn);
    e.low = k == 0 ? 0.0 : std::max(0.0, centre - half);
    e.high = k == n ? 1.0 : std::min(1.0, centre + half);
    return e;
}

// The fewest fights whose mean the normal interval bounds: below it the
// sample's deviation is itself too rough to say how far the mean may be.
constexpr std::uint64_t fewest_fights_bounding_a_mean = 30;

// A mean over the fights, with the normal interval of its sample deviation;
// unbounded from too few fights, or from fights that all gave the same
// value (a sample without spread says nothing of the spread there is).
estimate mean(const moments& m, std::uint64_t n) {
    estimate e{cpp_rational(cpp_int(m.sum), cpp_int(n))};
    // n * sum of squares - sum^2 is n * (n - 1) times the sample variance.
    // Worked out a step at a time: GCC's 64-bit Windows compiler takes the
    // one expression's temporaries for uninitialised.
    const cpp_int sum(m.sum);
    cpp_int spread = cpp_int(n) * m.squares.value();
    spread -= sum * sum;
    const double centre = static_cast<double>(e.value);
    e.low = e.high = centre;
    if (n < fewest_fights_bounding_a_mean || spread == 0) {
        e.bounded = false;
        return e;
    }
    const double nn = double(n);
    const double half = z95 * std::sqrt(static_cast<double>(spread) / (nn * nn * (nn - 1)));
    e.low = centre - half;
    e.high = centre + half;
    return e;
}

fight_odds sampled_odds(const fight_setup& s, const sample_counts& c, std::uint64_t n) {
    fight_odds o;
    o.sampled = n;
    std::uint64_t heroes = 0, foes = 0;
    for (std::size_t r = 0; r < c.heroes_in.size(); ++r) {
        o.heroes_win_in.push_back(share(c.heroes_in[r], n));
        o.foes_win_in.push_back(share(c.foes_in[r], n));
        heroes += c.heroes_in[r];
        foes += c.foes_in[r];
    }
    o.heroes_win = share(heroes, n);
    o.foes_win = share(foes, n);
    o.undecided = share(c.undecided, n);
    o.mean_rounds = mean(c.rounds, n);
    for (const sampled_fighter& f : c.fighters) {
        fighter_odds fo;
        for (std::size_t h = 0; h < f.hp_count.size(); ++h)
            if (f.hp_count[h] != 0)
                fo.hp_left.push_back({static_cast<std::int64_t>(h), share(f.hp_count[h], n)});
        for (const auto& [hp, count] : f.more) fo.hp_left.push_back({hp, share(count, n)});
        fo.falls = share(f.hp_count[0], n);
        fo.hp_left_mean = mean(f.hp, n);
        fo.damage_dealt_mean = mean(f.dealt, n);
        o.fighters.push_back(std::move(fo));
    }
    std::vector<std::pair<std::uint32_t, estimate>> by_standing;
    for (const auto& [who, count] : c.standing) by_standing.push_back({who, share(count, n)});
    o.survivors = end_states(s, std::move(by_standing));
    return o;
}

}  // namespace

std::uint32_t sample_start(std::uint64_t i, std::uint64_t fights) {
    // A state and its twin 2^31 away draw alike (a draw never reads bit 31,
    // and no lower bit depends on it): the generator has 2^31 distinct
    // sequences, the states below 2^31, and the fights are spread evenly
    // over those.
    return static_cast<std::uint32_t>((i << 31) / fights);
}

fight_odds sample_fight(const fight_setup& s, std::uint64_t fights, unsigned threads) {
    if (fights < 2 || fights > sample_limit)
        throw fight_error("a sample takes 2 to " + std::to_string(sample_limit) + " fights");
    const std::size_t n = s.fighters.size();
    constexpr std::uint64_t chunk = 4096;
    std::atomic<std::uint64_t> next{0};
    std::vector<sample_counts> counts(std::max(1u, threads), sample_counts(s));
    auto work = [&](sample_counts& c) {
        std::vector<std::int64_t> hp(n), dealt(n);
        for (std::uint64_t first; (first = next.fetch_add(chunk)) < fights;)
            for (std::uint64_t i = first; i < std::min(fights, first + chunk); ++i) {
                const std::uint32_t start = sample_start(i, fights);
                int round = 0;
                const fight_winner w =
                    play(s, start, hp.data(), dealt.data(), &round, [](const replayed_turn&) {});
                if (w == fight_winner::heroes) ++entry(c.heroes_in, round - 1);
                if (w == fight_winner::foes) ++entry(c.foes_in, round - 1);
                if (w == fight_winner::undecided) ++c.undecided;
                c.rounds.add(round);
                std::uint32_t standing = 0;
                for (std::size_t f = 0; f < n; ++f) standing |= std::uint32_t{hp[f] > 0} << f;
                ++c.standing[standing];
                for (std::size_t f = 0; f < n; ++f) {
                    sampled_fighter& sf = c.fighters[f];
                    if (hp[f] < static_cast<std::int64_t>(sf.hp_count.size()))
                        ++sf.hp_count[static_cast<std::size_t>(hp[f])];
                    else
                        ++sf.more[hp[f]];
                    sf.hp.add(hp[f]);
                    sf.dealt.add(dealt[f]);
                }
            }
    };
    // Each of the counts is one thread's at a time; whole numbers, they add
    // up the same however the fights fell to them.
    worker_pool(static_cast<unsigned>(counts.size()), "sampled fights")
        .run(counts.size(), [&](std::size_t t) { work(counts[t]); });
    for (std::size_t t = 1; t < counts.size(); ++t) counts[0].add(counts[t]);
    return sampled_odds(s, counts[0], fights);
}

fight_replay replay_fight(const fight_setup& s, std::uint32_t earlier_draws) {
    std::uint32_t state = generator_start;
    for (std::uint32_t i = 0; i < earlier_draws; ++i) state = generator_next(state);
    fight_replay replay;
    std::vector<std::int64_t> hp(s.fighters.size()), dealt(s.fighters.size());
    replay.winner = play(s, state, hp.data(), dealt.data(), &replay.round,
                         [&](const replayed_turn& t) { replay.turns.push_back(t); });
    return replay;
}

}  // namespace tarnvale_balance
