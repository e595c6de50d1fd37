#include "fight.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>

#include "brannock_rules/move_cost.h"
#include "worker_pool.h"

namespace tarnvale_balance {
using namespace brannock;

// --- Setting a fight up ---------------------------------------------------------

namespace {

std::string fight_named(const fight_setup& s) {
    return "the fight '" + s.name + "'";
}

// A derived stat as its export returns it: a whole var.
int whole_stat(double derived) {
    return truncate_to_var_whole(derived);
}

// The moves a standing fighter uses round after round: the first of its
// list that its EP pays for, paid as move_use pays it.
void plan_moves(const roster& r, const character& c, int rounds, fight_fighter* f) {
    // EP is only ever spent here, and the list is searched afresh each round, so a fighter may
    // drop to a later move once an earlier one is no longer covered. When no move is covered, -1
    // is stored and ep stays as it was, so the rounds after it come out the same.
    int ep = f->max_ep;
    for (int round = 0; round < rounds; ++round) {
        f->ep.push_back(ep);
        int chosen = -1;
        for (int m : c.moves)
            if (cost_covered(r.moves[m].cost, ep)) {
                chosen = m;
                ep = points_after_cost(r.moves[m].cost, ep);
                break;
            }
        f->move.push_back(chosen);
    }
}

fight_fighter fighter_of(const roster& r, int index, bool hero, int rounds) {
    const character& c = r.characters[index];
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
    // Must follow the line that sets max_ep, since the plan starts from it.
    plan_moves(r, c, rounds, &f);
    return f;
}

// Keeps two forms of one matchup: rolls for playing a single draw, and damages with their weights
// for reckoning over all of them. Neighbouring outcomes of equal damage are merged, which gives
// distinct damages only because outcomes arrive ordered by damage. For example, outcomes of damage
// 3 with weight 10, 3 with weight 5 and 7 with weight 20 become (3, 15) and (7, 20), with total
// 185 and at_least {35, 20, 0}.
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
    // The extra last entry stays 0, so the backward sum needs no special case for the largest
    // damage.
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

// Indexes are places in setup order, and round counts from 0. The pointer leads into
// attack_tables, so it lasts only until that vector grows or the setup goes away.
const fight_attack* fight_setup::attack(int attacker, int round, int target) const {
    const int i = attacks[attacker][round][target];
    return i < 0 ? nullptr : &attack_tables[i];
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
        std::stable_sort(s.turns.begin(), s.turns.end(),
                         [&](int a, int b) { return s.fighters[a].speed > s.fighters[b].speed; });

    // The key leaves out the attacker and its weapon, which is why the map is cleared for each
    // attacker. A move used in 5 rounds against 3 foes gives 3 tables, not 15.
    std::map<std::pair<int, int>, int> tables;  // (move, target) of one attacker
    s.attacks.assign(n, std::vector<std::vector<int>>(f.rounds, std::vector<int>(n, -1)));
    for (int a = 0; a < n; ++a) {
        const fight_fighter& attacker = s.fighters[a];
        const std::string& who = attacker.name;
        // The loop reaches each fighter as an attacker, so this check covers both sides, including
        // fighters that only wait.
        if (attacker.max_hp <= 0)
            throw fight_error(fight_named(s) + ": '" + who + "' starts with " +
                              std::to_string(attacker.max_hp) +
                              " HP at its level: every fighter starts standing");
        tables.clear();
        for (int round = 0; round < f.rounds; ++round) {
            const int m = attacker.move[round];
            if (m < 0) continue;
            // Checked only once a move is planned: a fighter that waits in all rounds may go
            // without a weapon.
            if (attacker.weapon < 0)
                throw fight_error(fight_named(s) + ": '" + who +
                                  "' has a move but no weapon to attack with");
            for (int t = 0; t < n; ++t) {
                if (s.fighters[t].hero == attacker.hero) continue;
                // The 0 is a placeholder, replaced at once by the new table's index when the key
                // was not there yet.
                auto [at, added] = tables.emplace(std::pair{m, t}, 0);
                if (added) {
                    at->second = static_cast<int>(s.attack_tables.size());
                    s.attack_tables.push_back(attack_table(
                        r, {attacker.character, s.fighters[t].character, m, attacker.weapon}));
                }
                s.attacks[a][round][t] = at->second;
            }
        }
    }
    return s;
}

// --- Exact odds ---------------------------------------------------------------------
//
// The state of a fight at a turn is every fighter's HP alone: a standing
// fighter's EP follows from the round (it has acted in every earlier one),
// and a fallen one is never attacked again. States reached by different
// rolls are merged. A state's chance is a whole weight over 2^(15 e), e the
// attacks so far in any state (a turn on which a state does not attack, its
// attacker having fallen, multiplies its weight by 2^15 instead): every
// roll's weight is a whole number of 1/32768.

namespace {

constexpr int draw_bits = 15;
static_assert(std::uint32_t{1} << draw_bits == draw_count);
// HP moves by at most 2^21 an attack, in at most round_limit *
// fighter_limit attacks, from at most 2^21: always inside 32 bits.
static_assert((std::int64_t{round_limit} * fighter_limit + 1) * (std::int64_t{1} << 21) <
              std::int64_t{INT32_MAX});

// 32-bit limbs that hold any weight over 2^(15 e): up to 2^(15 e) itself.
int limbs_for(int exponent) {
    return draw_bits * exponent / 32 + 1;
}

// weight += from * w, from having from_limbs limbs and the sum fitting weight.
inline void add_product(std::uint32_t* weight, const std::uint32_t* from, int from_limbs,
                        std::uint32_t w) {
    std::uint64_t carry = 0;
    int i = 0;
    for (; i < from_limbs; ++i) {
        carry += std::uint64_t{from[i]} * w + weight[i];
        weight[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    for (; carry != 0; ++i) {
        carry += weight[i];
        weight[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
}

// sum += from * w limb by limb, each limb's carry left in its 64 bits; two
// limbs at a time in SSE2, which every build of the tools has.
inline void add_columns(std::uint64_t* sum, const std::uint32_t* from, int from_limbs,
                        std::uint32_t w) {
    const __m128i times = _mm_set1_epi32(static_cast<int>(w));
    int i = 0;
    for (; i + 2 <= from_limbs; i += 2) {
        const __m128i two = _mm_unpacklo_epi32(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + i)), _mm_setzero_si128());
        __m128i* at = reinterpret_cast<__m128i*>(sum + i);
        _mm_storeu_si128(at, _mm_add_epi64(_mm_loadu_si128(at), _mm_mul_epu32(two, times)));
    }
    if (i < from_limbs) sum[i] += std::uint64_t{from[i]} * w;
}

// weight += sum, the sum's limbs carried, and the sum cleared.
inline void add_sum(std::uint32_t* weight, std::uint64_t* sum, int limbs) {
    std::uint64_t carry = 0;
    for (int i = 0; i < limbs; ++i) {
        const std::uint64_t s = sum[i];
        sum[i] = 0;
        const std::uint64_t low = (s & 0xFFFFFFFFu) + weight[i] + (carry & 0xFFFFFFFFu);
        weight[i] = static_cast<std::uint32_t>(low);
        carry = (s >> 32) + (carry >> 32) + (low >> 32);
    }
}

cpp_int whole_of(const std::uint32_t* limbs, int count) {
    cpp_int x;
    import_bits(x, limbs, limbs + count, 32, false);
    return x;
}

// A fighter's HP in a state's hash: the state's hash is the exclusive or of
// its fighters', so one fighter's change updates it in two steps.
inline std::uint32_t hp_hash(int fighter, std::int32_t hp) {
    std::uint32_t h = static_cast<std::uint32_t>(hp) * 0x9E3779B1u + (fighter + 1) * 0x85EBCA77u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

struct too_many_states {
    std::size_t states;
    std::uint64_t bytes;  // of each state
    bool by_bytes;
};

// The states of one step, each once: a record of its hash, every fighter's
// HP and its weight, kept in blocks (no copy as it grows) and found by hash.
class state_store {
  public:
    // Every store of a fight shares one count of the bytes they hold.
    struct budget {
        exact_limits limits;
        std::uint64_t bytes = 0, most_bytes = 0;
        std::size_t states = 0;
        std::uint64_t taken = 0;  // of the bytes the fights side by side share

        ~budget() {
            if (limits.side_by_side) *limits.side_by_side -= taken;
        }
        // more bytes held: false past the fight's own bytes (when checked)
        // or past those the fights side by side share.
        bool hold(std::uint64_t more, bool checked) {
            if (checked && bytes + more > limits.bytes) return false;
            if (limits.side_by_side && bytes + more > taken) {
                const std::uint64_t part = std::max<std::uint64_t>(more, std::uint64_t{1} << 20);
                if (limits.side_by_side->fetch_add(part) + part > limits.bytes) {
                    *limits.side_by_side -= part;
                    return false;
                }
                taken += part;
            }
            bytes += more;
            most_bytes = std::max(most_bytes, bytes);
            return true;
        }
    };

    state_store(int fighters, int limbs, budget* shared)
        : fighters_(fighters), limbs_(limbs), stride_(1 + fighters + limbs), budget_(shared) {}
    ~state_store() {
        budget_->bytes -= bytes();
        budget_->states -= size_;
    }
    state_store(const state_store&) = delete;
    state_store& operator=(const state_store&) = delete;

    std::size_t size() const { return size_; }
    int limbs() const { return limbs_; }
    std::uint64_t bytes() const {
        return std::uint64_t{size_} * stride_ * 4 + std::uint64_t{slots_.size()} * 8;
    }
    std::uint32_t hash(std::size_t i) const { return record(i)[0]; }
    const std::int32_t* hp(std::size_t i) const {
        return reinterpret_cast<const std::int32_t*>(record(i) + 1);
    }
    std::uint32_t* weight(std::size_t i) { return record(i) + 1 + fighters_; }
    const std::uint32_t* weight(std::size_t i) const { return record(i) + 1 + fighters_; }

    // A state known to be new and never looked for, with weight 0. Every
    // one comes before the first find_or_add.
    std::size_t append(const std::int32_t* hp, std::uint32_t hash) {
        first_found_ = size_ + 1;
        return add(hp, hash);
    }

    // The state with these HPs, added with weight 0 if it is new.
    std::size_t find_or_add(const std::int32_t* hp, std::uint32_t hash) {
        if ((size_ - first_found_ + 1) * 2 > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint64_t held = slots_[at];
            if (held == 0) {
                slots_[at] = slot(hash, size_);
                return add(hp, hash);
            }
            const std::size_t i = static_cast<std::uint32_t>(held) - 1;
            if (held >> 32 == hash &&
                std::memcmp(record(i) + 1, hp, sizeof(std::int32_t) * fighters_) == 0)
                return i;
        }
    }

    // Where find_or_add will look first for a hash, brought into the cache.
    void prefetch(std::uint32_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }

  private:
    static constexpr std::size_t block_records = 4096;

    // A slot of the index: a state's hash, and its index plus 1 (0: empty).
    static std::uint64_t slot(std::uint32_t hash, std::size_t i) {
        return std::uint64_t{hash} << 32 | (i + 1);
    }

    std::uint32_t* record(std::size_t i) const {
        return blocks_[i / block_records].get() + (i % block_records) * stride_;
    }

    std::size_t add(const std::int32_t* hp, std::uint32_t hash) {
        if (size_ >= budget_->limits.states) throw too_many_states{size_ + 1, stride_ * 4u, false};
        if (!budget_->hold(stride_ * 4, true))
            throw too_many_states{budget_->states + 1, stride_ * 4u, true};
        ++budget_->states;
        if (size_ % block_records == 0)
            blocks_.emplace_back(new std::uint32_t[block_records * stride_]());
        std::uint32_t* r = record(size_);
        r[0] = hash;
        std::memcpy(r + 1, hp, sizeof(std::int32_t) * fighters_);
        return size_++;
    }

    void grow() {
        std::vector<std::uint64_t> slots(std::max<std::size_t>(64, slots_.size() * 2), 0);
        if (!budget_->hold((slots.size() - slots_.size()) * 8, false))
            throw too_many_states{budget_->states, stride_ * 4u, true};
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = first_found_; i < size_; ++i) {
            std::size_t at = hash(i) & mask;
            while (slots[at] != 0) at = (at + 1) & mask;
            slots[at] = slot(hash(i), i);
        }
        slots_.swap(slots);
    }

    int fighters_, limbs_;
    std::size_t stride_;
    budget* budget_;
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
    std::size_t size_ = 0, first_found_ = 0;
    std::vector<std::uint64_t> slots_;
};

// A sum of chances, each a whole number over 2^(15 e), e never falling.
struct exact_sum {
    cpp_int value;
    int exponent = 0;

    void add(const cpp_int& x, int e) {
        if (e > exponent) {
            value <<= draw_bits * (e - exponent);
            exponent = e;
        }
        value += x;
    }
    cpp_int at(int e) const { return value << (draw_bits * (e - exponent)); }
    cpp_rational chance() const {
        return cpp_rational(value, cpp_int(1) << (draw_bits * exponent));
    }
};

struct exact_fighter {
    std::map<std::int32_t, exact_sum> hp_left;
    exact_sum dealt;
};

class exact_fight {
  public:
    exact_fight(const fight_setup& s, const exact_limits& limits)
        : budget_{limits},
          s_(s),
          n_(static_cast<int>(s.fighters.size())),
          heroes_in_(s.rounds),
          foes_in_(s.rounds),
          fighters_(s.fighters.size()) {}

    fight_odds work_out() {
        auto live = std::make_unique<state_store>(n_, limbs_for(0), &budget_);
        std::vector<std::int32_t> hp(n_);
        std::uint32_t hash = 0;
        for (int f = 0; f < n_; ++f) {
            hp[f] = s_.fighters[f].max_hp;
            hash ^= hp_hash(f, hp[f]);
        }
        live->weight(live->find_or_add(hp.data(), hash))[0] = 1;
        most_states_ = 1;
        for (int round = 0; round < s_.rounds && live->size() > 0; ++round)
            for (int f : s_.turns) {
                // A fighter that waits in this round waits in every state:
                // nothing is drawn and nothing changes.
                if (s_.fighters[f].move[round] < 0 || live->size() == 0) continue;
                try {
                    live = turn(*live, f, round);
                } catch (const too_many_states& e) {
                    throw fight_too_large(too_large(e, f, round), e.by_bytes);
                } catch (const std::bad_alloc&) {
                    throw fight_too_large(fight_named(s_) +
                                              " is too large to work out exactly: memory ran "
                                              "out in round " +
                                              std::to_string(round + 1) +
                                              "; ask for fewer rounds or --sample N",
                                          true);
                }
                most_states_ = std::max(most_states_, live->size());
            }
        for (std::size_t i = 0; i < live->size(); ++i) end_in(*live, i, &undecided_);
        return odds();
    }

  private:
    std::string too_large(const too_many_states& e, int f, int round) const {
        std::string at =
            "in round " + std::to_string(round + 1) + " at " + s_.fighters[f].name + "'s turn it ";
        if (e.by_bytes)
            at += "holds " + std::to_string(e.states) + " states of " + std::to_string(e.bytes) +
                  " bytes each, past the " + std::to_string(budget_.limits.bytes) + " bytes";
        else
            at += "reaches " + std::to_string(e.states) + " distinct states, past the " +
                  std::to_string(budget_.limits.states);
        return fight_named(s_) + " is too large to work out exactly: " + at +
               " it may hold at one step; ask for fewer rounds (it has " +
               std::to_string(s_.rounds) + ") or --sample N";
    }

    // Fighter f's turn in every live state. The states in which f attacks
    // are taken in groups that differ in the target's HP alone: each group's
    // outcomes are summed in place, roll by roll, and only then found among
    // the next states, one search an outcome instead of one a damage.
    std::unique_ptr<state_store> turn(const state_store& live, int f, int round) {
        const int limbs = live.limbs(), next_limbs = limbs_for(exponent_ + 1);
        auto next = std::make_unique<state_store>(n_, next_limbs, &budget_);
        state_store ended(n_, next_limbs, &budget_);
        // The weight of the states in which f attacks each fighter.
        std::vector<std::uint32_t> attacked(std::size_t(n_) * limbs, 0);
        attackers_.clear();
        for (std::size_t i = 0; i < live.size(); ++i) {
            const std::int32_t* hp = live.hp(i);
            if (hp[f] <= 0) {
                add_product(next->weight(next->append(hp, live.hash(i))), live.weight(i), limbs,
                            draw_count);
                continue;
            }
            const int t = choose_target(s_, f, hp);
            add_product(&attacked[std::size_t(t) * limbs], live.weight(i), limbs, 1);
            const std::uint32_t group = live.hash(i) ^ hp_hash(t, hp[t]) ^ hp_hash(n_ + t, 0);
            attackers_.push_back(std::uint64_t{group} << 32 | std::uint64_t(t) << state_bits | i);
        }
        sort_by_group();
        for (std::size_t run = 0; run < attackers_.size();) {
            std::size_t end = run + 1;
            while (end < attackers_.size() && attackers_[end] >> 32 == attackers_[run] >> 32) ++end;
            attack_groups(live, run, end, f, round, *next, ended);
            run = end;
        }
        ++exponent_;
        exact_sum& won = (s_.fighters[f].hero ? heroes_in_ : foes_in_)[round];
        for (std::size_t i = 0; i < ended.size(); ++i) end_in(ended, i, &won);
        for (int t = 0; t < n_; ++t) {
            const fight_attack* a = s_.attack(f, round, t);
            if (a != nullptr)
                fighters_[f].dealt.add(
                    whole_of(&attacked[std::size_t(t) * limbs], limbs) * a->total, exponent_);
        }
        return next;
    }

    // The attackers by group hash, in two passes of 16 bits.
    void sort_by_group() {
        sorted_.resize(attackers_.size());
        for (int shift : {32, 48}) {
            std::vector<std::size_t> start(65537, 0);
            for (std::uint64_t a : attackers_) ++start[((a >> shift) & 0xFFFF) + 1];
            for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
            for (std::uint64_t a : attackers_) sorted_[start[(a >> shift) & 0xFFFF]++] = a;
            attackers_.swap(sorted_);
        }
    }

    static std::size_t state_of(std::uint64_t attacker) {
        return attacker & ((std::uint64_t{1} << state_bits) - 1);
    }
    static int target_of(std::uint64_t attacker) {
        return static_cast<int>((attacker >> state_bits) & 0xFF);
    }

    // The attackers run to end share a group hash: almost always one group,
    // split here when two groups' hashes meet.
    void attack_groups(const state_store& live, std::size_t run, std::size_t end, int f, int round,
                       state_store& next, state_store& ended) {
        group_.assign(attackers_.begin() + run, attackers_.begin() + end);
        while (!group_.empty()) {
            const int t = target_of(group_[0]);
            const std::int32_t* leader = live.hp(state_of(group_[0]));
            others_.clear();
            std::size_t same = 0;
            for (std::uint64_t a : group_) {
                const std::int32_t* hp = live.hp(state_of(a));
                bool alike = target_of(a) == t;
                for (int g = 0; alike && g < n_; ++g) alike = g == t || hp[g] == leader[g];
                if (alike)
                    group_[same++] = a;
                else
                    others_.push_back(a);
            }
            group_.resize(same);
            attack_group(live, f, round, t, next, ended);
            group_.swap(others_);
        }
    }

    // One group's attacks: every member's weight times each damage's,
    // summed by the target's HP left, each sum a whole number in 64-bit
    // limbs that take a carry for each of up to 2^16 members.
    void attack_group(const state_store& live, int f, int round, int t, state_store& next,
                      state_store& ended) {
        const fight_attack& a = *s_.attack(f, round, t);
        const int limbs = live.limbs(), next_limbs = next.limbs();
        const std::int32_t* leader = live.hp(state_of(group_[0]));
        std::vector<std::int32_t> hp(leader, leader + n_);
        const std::uint32_t rest = live.hash(state_of(group_[0])) ^ hp_hash(t, hp[t]);
        std::int32_t low = INT32_MAX, high = INT32_MIN;
        for (std::uint64_t m : group_) {
            low = std::min(low, live.hp(state_of(m))[t]);
            high = std::max(high, live.hp(state_of(m))[t]);
        }
        // The HPs a standing target can be left with.
        const std::int64_t first =
            std::max<std::int64_t>(1, std::int64_t{low} - a.damages.back().damage);
        const std::int64_t last = std::int64_t{high} - a.damages.front().damage;
        const std::int64_t span = std::max<std::int64_t>(0, last - first + 1);
        const bool in_place =
            span <= 4 * static_cast<std::int64_t>(group_.size() * a.damages.size()) + 64 &&
            span * next_limbs <= (std::int64_t{1} << 22);
        sums_.assign(in_place ? std::size_t(span) * next_limbs : 0, 0);
        falls_.assign(next_limbs, 0);
        hp[t] = 0;
        state_store& fallen = side_standing(hp.data(), s_.fighters[t].hero) ? next : ended;
        constexpr std::size_t batch = std::size_t{1} << 16;
        for (std::size_t from = 0; from < group_.size(); from += batch) {
            for (std::size_t i = from; i < std::min(group_.size(), from + batch); ++i) {
                const std::size_t state = state_of(group_[i]);
                const std::uint32_t* weight = live.weight(state);
                const std::int32_t before = live.hp(state)[t];
                std::size_t k = 0;
                for (; k < a.damages.size() && a.damages[k].damage < before; ++k) {
                    const std::int32_t left = before - a.damages[k].damage;
                    if (in_place) {
                        add_columns(&sums_[std::size_t(left - first) * next_limbs], weight, limbs,
                                    a.damages[k].weight);
                    } else {
                        hp[t] = left;
                        add_product(
                            next.weight(next.find_or_add(hp.data(), rest ^ hp_hash(t, left))),
                            weight, limbs, a.damages[k].weight);
                    }
                }
                if (k < a.damages.size()) add_columns(falls_.data(), weight, limbs, a.at_least[k]);
            }
            for (std::int64_t left = first; in_place && left <= last; ++left) {
                constexpr int ahead = 8;
                if (left + ahead <= last)
                    next.prefetch(rest ^ hp_hash(t, static_cast<std::int32_t>(left + ahead)));
                std::uint64_t* sum = &sums_[std::size_t(left - first) * next_limbs];
                if (std::all_of(sum, sum + next_limbs, [](std::uint64_t x) { return x == 0; }))
                    continue;
                hp[t] = static_cast<std::int32_t>(left);
                add_sum(next.weight(next.find_or_add(hp.data(), rest ^ hp_hash(t, hp[t]))), sum,
                        next_limbs);
            }
            if (std::any_of(falls_.begin(), falls_.end(), [](std::uint64_t x) { return x != 0; })) {
                hp[t] = 0;
                add_sum(fallen.weight(fallen.find_or_add(hp.data(), rest ^ hp_hash(t, 0))),
                        falls_.data(), next_limbs);
            }
        }
    }

    bool side_standing(const std::int32_t* hp, bool heroes) const {
        for (int g = 0; g < n_; ++g)
            if (s_.fighters[g].hero == heroes && hp[g] > 0) return true;
        return false;
    }

    void end_in(const state_store& states, std::size_t i, exact_sum* outcome) {
        const cpp_int w = whole_of(states.weight(i), states.limbs());
        outcome->add(w, exponent_);
        const std::int32_t* hp = states.hp(i);
        for (int g = 0; g < n_; ++g) fighters_[g].hp_left[hp[g]].add(w, exponent_);
    }

    fight_odds odds() const {
        fight_odds o;
        o.most_states = most_states_;
        o.most_bytes = budget_.most_bytes;
        const cpp_int whole = cpp_int(1) << (draw_bits * exponent_);
        cpp_int heroes = 0, foes = 0, rounds = undecided_.at(exponent_) * s_.rounds;
        for (int r = 0; r < s_.rounds; ++r) {
            const cpp_int h = heroes_in_[r].at(exponent_), f = foes_in_[r].at(exponent_);
            o.heroes_win_in.push_back({cpp_rational(h, whole)});
            o.foes_win_in.push_back({cpp_rational(f, whole)});
            heroes += h;
            foes += f;
            rounds += (h + f) * (r + 1);
        }
        o.heroes_win.value = cpp_rational(heroes, whole);
        o.foes_win.value = cpp_rational(foes, whole);
        o.undecided.value = undecided_.chance();
        o.mean_rounds.value = cpp_rational(rounds, whole);
        for (const exact_fighter& f : fighters_) {
            fighter_odds fo;
            cpp_int hp_total = 0;
            for (const auto& [hp, sum] : f.hp_left) {
                if (sum.value == 0) continue;
                fo.hp_left.push_back({hp, {sum.chance()}});
                hp_total += sum.at(exponent_) * hp;
            }
            fo.falls.value = f.hp_left.count(0) ? f.hp_left.at(0).chance() : cpp_rational(0);
            fo.hp_left_mean.value = cpp_rational(hp_total, whole);
            fo.damage_dealt_mean.value = f.dealt.chance();
            o.fighters.push_back(std::move(fo));
        }
        return o;
    }

    // An attacker: its group's hash, its target and its state.
    static constexpr int state_bits = 24;
    static_assert(state_limit < std::size_t{1} << state_bits);

    state_store::budget budget_;
    const fight_setup& s_;
    const int n_;
    std::vector<std::uint64_t> attackers_, sorted_, group_, others_;
    std::vector<std::uint64_t> sums_, falls_;
    int exponent_ = 0;
    std::vector<exact_sum> heroes_in_, foes_in_;
    exact_sum undecided_;
    std::vector<exact_fighter> fighters_;
    std::size_t most_states_ = 0;
};

}  // namespace

fight_odds work_out_fight(const fight_setup& s, const exact_limits& limits) {
    return exact_fight(s, limits).work_out();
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
        hp[f] = s.fighters[f].max_hp;
        dealt[f] = 0;
    }
    for (int r = 0; r < s.rounds; ++r)
        for (int f : s.turns) {
            if (hp[f] <= 0) continue;
            replayed_turn turn;
            turn.round = r + 1;
            turn.attacker = f;
            turn.move = s.fighters[f].move[r];
            if (turn.move >= 0) {
                turn.target = choose_target(s, f, hp);
                state = generator_next(state);
                turn.draw = generator_draw(state);
                turn.roll = turn.draw % roll_count;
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
                standing = standing || (s.fighters[g].hero != s.fighters[f].hero && hp[g] > 0);
            if (!standing) {
                *round = r + 1;
                return s.fighters[f].hero ? fight_winner::heroes : fight_winner::foes;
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
        // An unsigned sum that wrapped is smaller than what was added: 2^64 - 1 plus 2 leaves low
        // at 1, below 2, so 1 is carried into high.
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
        // The square does not depend on the sign, so the magnitude is squared unsigned; it is
        // exact while the magnitude is below 2^32.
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
// With a max HP of 70000, hp_count has 65537 places, for 0 to 65536, and a fighter left with 70000
// HP is counted in more. Each HP thus has one home, and the keys of more lie above all the places.
struct sampled_fighter {
    std::vector<std::uint64_t> hp_count;
    std::map<std::int64_t, std::uint64_t> more;
    moments hp, dealt;
};

struct sample_counts {
    std::uint64_t undecided = 0;
    std::vector<std::uint64_t> heroes_in, foes_in;
    moments rounds;
    std::vector<sampled_fighter> fighters;

    explicit sample_counts(const fight_setup& s)
        : heroes_in(s.rounds, 0), foes_in(s.rounds, 0), fighters(s.fighters.size()) {
        for (std::size_t f = 0; f < s.fighters.size(); ++f)
            fighters[f].hp_count.assign(std::min(s.fighters[f].max_hp, counted_in_place) + 1, 0);
    }

    // Both counts must come from the same setup, as the vectors are added place by place.
    void add(const sample_counts& c) {
        undecided += c.undecided;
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
    // Needs n above 0. The value stays an exact fraction; only the interval is worked out in
    // doubles.
    estimate e{cpp_rational(cpp_int(k), cpp_int(n))};
    const double p = double(k) / double(n), nn = double(n), z2 = z95 * z95;
    const double centre = (p + z2 / (2 * nn)) / (1 + z2 / nn);
    const double half = z95 * std::sqrt(p * (1 - p) / nn + z2 / (4 * nn * nn)) / (1 + z2 / nn);
    // At the ends the bound is set outright, so that rounding cannot leave it slightly off 0 or 1.
    // The other bound still says something: 0 of 100 fights gives 0 to about 0.037.
    e.low = k == 0 ? 0.0 : std::max(0.0, centre - half);
    e.high = k == n ? 1.0 : std::min(1.0, centre + half);
    return e;
}

// A mean over the fights, with the normal interval of its sample deviation.
estimate mean(const moments& m, std::uint64_t n) {
    estimate e{cpp_rational(cpp_int(m.sum), cpp_int(n))};
    // n * sum of squares - sum^2 is n * (n - 1) times the sample variance.
    const cpp_int spread = cpp_int(n) * m.squares.value() - cpp_int(m.sum) * m.sum;
    const double nn = double(n);
    // This is z95 times the sample deviation over the root of n, so n must be at least 2. The
    // subtraction was done in whole numbers, where nearly equal terms lose nothing. Fights lasting
    // 1 and 3 rounds have sum 4 and squares 10, so spread is 2 * 10 - 16 = 4, and the interval is
    // 2 plus or minus 1.96.
    const double half = z95 * std::sqrt(static_cast<double>(spread) / (nn * nn * (nn - 1)));
    const double centre = static_cast<double>(e.value);
    e.low = centre - half;
    e.high = centre + half;
    return e;
}

fight_odds sampled_odds(const fight_setup& s, const sample_counts& c, std::uint64_t n) {
    fight_odds o;
    o.sampled = n;
    std::uint64_t heroes = 0, foes = 0;
    for (int r = 0; r < s.rounds; ++r) {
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
        // Going through the places first and more second keeps hp_left in ascending order; HPs
        // that no fight ended with are left out.
        for (std::size_t h = 0; h < f.hp_count.size(); ++h)
            if (f.hp_count[h] != 0)
                fo.hp_left.push_back({static_cast<std::int64_t>(h), share(f.hp_count[h], n)});
        for (const auto& [hp, count] : f.more) fo.hp_left.push_back({hp, share(count, n)});
        // HP stops at 0 and a fallen fighter is no longer targeted, so place 0 counts exactly the
        // fights in which it fell.
        fo.falls = share(f.hp_count[0], n);
        fo.hp_left_mean = mean(f.hp, n);
        fo.damage_dealt_mean = mean(f.dealt, n);
        o.fighters.push_back(std::move(fo));
    }
    return o;
}

}  // namespace

fight_odds sample_fight(const fight_setup& s, std::uint64_t fights, unsigned threads) {
    // The lower bound is what mean needs for its deviation; the upper one also keeps i << 32 below
    // within 64 bits.
    if (fights < 2 || fights > sample_limit)
        throw fight_error("a sample takes 2 to " + std::to_string(sample_limit) + " fights");
    const int n = static_cast<int>(s.fighters.size());
    constexpr std::uint64_t chunk = 4096;
    std::atomic<std::uint64_t> next{0};
    std::vector<sample_counts> counts(std::max(1u, threads), sample_counts(s));
    auto work = [&](sample_counts& c) {
        std::vector<std::int64_t> hp(n), dealt(n);
        // Threads claim runs of 4096 fights until next passes the end. For 10000 fights the runs
        // start at 0, 4096 and 8192, the last cut short at 10000.
        for (std::uint64_t first; (first = next.fetch_add(chunk)) < fights;)
            for (std::uint64_t i = first; i < std::min(fights, first + chunk); ++i) {
                // Spreads the starts evenly over the 32-bit states: 4 fights start from 0, 2^30,
                // 2^31 and 3 * 2^30. The result depends on i alone, not on the thread that plays
                // it.
                const auto start = static_cast<std::uint32_t>((i << 32) / fights);
                int round = 0;
                const fight_winner w =
                    play(s, start, hp.data(), dealt.data(), &round, [](const replayed_turn&) {});
                // play counts rounds from 1, the vectors from 0.
                if (w == fight_winner::heroes) ++c.heroes_in[round - 1];
                if (w == fight_winner::foes) ++c.foes_in[round - 1];
                if (w == fight_winner::undecided) ++c.undecided;
                c.rounds.add(round);
                for (int f = 0; f < n; ++f) {
                    sampled_fighter& sf = c.fighters[f];
                    if (hp[f] < static_cast<std::int64_t>(sf.hp_count.size()))
                        ++sf.hp_count[hp[f]];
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
    // Reads the counts of all threads, so it has to wait until run is done.
    for (std::size_t t = 1; t < counts.size(); ++t) counts[0].add(counts[t]);
    return sampled_odds(s, counts[0], fights);
}

fight_replay replay_fight(const fight_setup& s, std::uint32_t earlier_draws) {
    std::uint32_t state = generator_start;
    // Steps past the earlier draws one by one. As play steps before reading, the first attack gets
    // draw number earlier_draws + 1.
    for (std::uint32_t i = 0; i < earlier_draws; ++i) state = generator_next(state);
    fight_replay replay;
    std::vector<std::int64_t> hp(s.fighters.size()), dealt(s.fighters.size());
    replay.winner = play(s, state, hp.data(), dealt.data(), &replay.round,
                         [&](const replayed_turn& t) { replay.turns.push_back(t); });
    return replay;
}

}  // namespace tarnvale_balance
