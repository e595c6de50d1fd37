// The exact odds of a fight, over every roll of every attack.
//
// The state of a fight at a turn is every fighter's HP alone: a standing
// fighter's EP follows from the round (it has acted in every earlier one),
// and a fallen one is never attacked again. A state's chance is a whole
// weight over 2^(15 e), e the attacks so far in any state (a turn on which
// a state does not attack, its attacker having fallen, multiplies its
// weight by 2^15 instead): every roll's weight is a whole number of
// 1/32768.
//
// On a turn, the states in which the attacker stands and attacks the same
// target form groups that differ in that target's HP alone; each group's
// outcomes are summed in place, HP by HP, and become one state each. The
// states are kept in parts by the group they join on the next turn
// (compute/fight/states.h), so that a turn reads and gathers them part by part,
// in cache, instead of looking each one up in a table of all of them.
//
// The fight is walked twice. The first walk holds the keys alone: before
// each turn it counts the step's distinct states and the records the turn
// will make, and stops at the first step past the limits, quickly, since
// keys are small and no weight is multiplied; it notes how many records
// each part takes. The second walk, the same steps in the same order,
// works the weights out in parts of exactly those sizes.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>

#include "compute/fight/fight.h"
#include "compute/fight/states.h"
#include "compute/fight/weight_rows.h"
#include "compute/fight/weights.h"

namespace tarnvale_balance {

namespace {

using namespace exact;

// HP moves by at most 2^21 an attack, in at most round_limit *
// fighter_limit attacks, from at most 2^21: a field of 31 bits at most.
static_assert((std::int64_t{round_limit} * fighter_limit + 1) * (std::int64_t{1} << 21) <
              std::int64_t{INT32_MAX});

// The turns on which a fighter may attack: one that waits in a round waits
// in every state, drawing nothing and changing nothing.
struct acting_turn {
    int round, attacker;
};

std::vector<acting_turn> acting_turns(const fight_setup& s) {
    std::vector<acting_turn> turns;
    for (int round = 0; round < s.rounds; ++round)
        for (int f : s.turns)
            if (s.fighters[f].move[round] >= 0) turns.push_back({round, f});
    return turns;
}

// The parts of the step that follows one of these many records: a few
// hundred records each, and at most 256 (more parts, more places to write
// to at once).
int part_bits_after(std::size_t records) {
    return std::min(8, static_cast<int>(std::bit_width(records / 64)));
}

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
    ~exact_fight() {
        if (limits_.side_by_side != nullptr) *limits_.side_by_side -= taken_;
    }
    exact_fight(const fight_setup& s, const exact_limits& limits)
        : s_(s),
          limits_(limits),
          layout_(s),
          turns_(acting_turns(s)),
          n_(static_cast<int>(s.fighters.size())),
          key_(layout_.words()),
          heroes_in_(s.rounds),
          foes_in_(s.rounds),
          fighters_(s.fighters.size()) {}

    fight_odds work_out() {
        auto t0 = std::chrono::steady_clock::now();
        walk(false);
        if (getenv("COUNTONLY")) exit(0);
        auto t1 = std::chrono::steady_clock::now();
        walk(true);
        auto t2 = std::chrono::steady_clock::now();
        if (getenv("TIMES"))
            fprintf(stderr, "count %.3f weigh %.3f\n",
                    std::chrono::duration<double>(t1 - t0).count(),
                    std::chrono::duration<double>(t2 - t1).count());
        return odds();
    }

  private:
    const std::uint32_t* key_of(const step_states& live, std::size_t p, std::uint32_t r) const {
        return live.keys(p) + std::size_t{r} * live.key_stride() + 1;
    }
    const std::uint32_t* weight_of(const step_states& live, std::size_t p, std::uint32_t r) const {
        return live.weights(p) + std::size_t{r} * live.limbs();
    }
    turn_groups groups_on(std::size_t k) const {
        return turn_groups(s_, layout_, k < turns_.size() ? turns_[k].attacker : -1);
    }

    void walk(bool weighed) {
        weighed_ = weighed;
        exponent_ = 0;
        auto live = std::make_unique<step_states>(0, layout_.words(), weighed_ ? 1 : 0);
        for (int f = 0; f < n_; ++f)
            layout_.set_hp(key_.data(), f, static_cast<std::uint32_t>(s_.fighters[f].max_hp));
        live->reserve(0, 1);
        const step_states::record start = live->add(groups_on(0).tag(key_.data()));
        std::copy(key_.begin(), key_.end(), start.key);
        if (weighed_) start.weight[0] = 1;
        std::size_t k = 0;
        for (; k < turns_.size() && live->records() > 0; ++k) {
            try {
                live = take_turn(*live, k);
            } catch (const std::bad_alloc&) {
                throw fight_too_large(
                    fight_named(s_) +
                        " is too large to work out exactly: memory ran out in round " +
                        std::to_string(turns_[k].round + 1) + " within " + budget() +
                        "; ask for fewer rounds, a smaller --memory or --sample N",
                    true);
            }
            ++exponent_;
        }
        if (live->records() == 0) return;
        // After the last turn: undecided.
        if (!weighed_) count_last(*live, k);
        for (std::size_t p = 0; weighed_ && p < live->parts(); ++p)
            for (std::uint32_t r = 0; r < live->records(p); ++r)
                end_in(key_of(*live, p, r), weight_of(*live, p, r), limbs_for(exponent_), exponent_,
                       &undecided_);
    }

    // Turn k on every live state: the next step's states.
    std::unique_ptr<step_states> take_turn(const step_states& live, std::size_t k) {
        const acting_turn turn = turns_[k];
        const turn_groups next_groups = groups_on(k + 1);
        limbs_ = limbs_for(exponent_);
        next_limbs_ = limbs_for(exponent_ + 1);
        auto next = std::make_unique<step_states>(part_bits_after(live.records()), layout_.words(),
                                                  weighed_ ? next_limbs_ : 0);
        if (weighed_) {
            for (std::size_t p = 0; p < next->parts(); ++p) next->reserve(p, part_records_[k][p]);
            attacked_.assign(std::size_t(n_) * limbs_, 0);
        } else {
            turn_ = k;
            start_counts(live);
            // Room for twice the live states: most parts never grow.
            for (std::size_t p = 0; p < next->parts(); ++p)
                next->reserve(p, 2 * live.records() / next->parts() + 16);
        }
        for (std::size_t p = 0; p < live.parts(); ++p) {
            gather(live, p);
            for (std::size_t g = 0; g < part_->size(); ++g) {
                if (part_->target(g) < 0)
                    pass_on(live, k, p, g, *next, next_groups);
                else
                    attack(live, k, p, g, *next, next_groups);
            }
        }
        if (!weighed_) {
            most_bytes_ =
                std::max(most_bytes_, live_bytes_ + records_ * record_bytes(exponent_ + 1));
            check_states(k, states_);
            part_records_.emplace_back(next->parts());
            for (std::size_t p = 0; p < next->parts(); ++p) part_records_[k][p] = next->records(p);
            return next;
        }
        std::vector<std::uint32_t> sum(limbs_);
        for (int t = 0; t < n_; ++t) {
            const fight_attack* a = s_.attack(turn.attacker, turn.round, t);
            if (a == nullptr) continue;
            take_sum(sum.data(), &attacked_[std::size_t(t) * limbs_], limbs_);
            fighters_[turn.attacker].dealt.add(whole_of(sum.data(), limbs_) * a->total,
                                               exponent_ + 1);
        }
        return next;
    }

    // --- The first walk's counts and limits ---------------------------------------
    //
    // Turn k counts step k's distinct states as it gathers them (each
    // group's target's distinct HPs, or one), and, before each group makes
    // its records, the records of step k + 1 and a lower bound of their
    // distinct states: states whose attacker has fallen stay as they are,
    // each once, and the outcomes of the attacks on one target differ from
    // each other and from those, so the most of any one target is a lower
    // bound. Past a limit, it first counts the rest of step k, so that it
    // names the first step past one.

    void start_counts(const step_states& live) {
        states_ = kept_ = records_ = most_on_target_ = 0;
        on_target_.assign(n_, 0);
        live_bytes_ = live.records() * record_bytes(exponent_);
    }

    // Group g of part p on turn k, before it makes its records: t its
    // target, made the records it makes, distinct its distinct states.
    void count_group(const step_states& live, std::size_t k, std::size_t p, std::size_t g, int t,
                     std::size_t made, std::size_t distinct) {
        states_ += distinct;
        records_ += made;
        if (t < 0)
            kept_ += made;
        else
            most_on_target_ = std::max(most_on_target_, on_target_[t] += made);
        const std::size_t at_least = kept_ + most_on_target_;
        const std::uint64_t bytes = live_bytes_ + records_ * record_bytes(exponent_ + 1);
        if (at_least <= limits_.states && bytes <= limits_.bytes) {
            if (hold_shared(bytes)) return;
            throw fight_too_large(fight_named(s_) +
                                      " finds too little room beside the fights "
                                      "worked out with it",
                                  true);
        }
        most_bytes_ = std::max(most_bytes_, bytes);
        for (++g; g < part_->size(); ++g) states_ += distinct_states(live, p, g);
        for (++p; p < live.parts(); ++p) states_ += count_part(live, p);
        check_states(k, states_);
        if (at_least > limits_.states) too_many_states(k, at_least, true);
        too_many_bytes(k, records_, live.records(), bytes);
    }

    // The distinct states of group g: its target's distinct HPs, or one.
    std::size_t distinct_states(const step_states& live, std::size_t p, std::size_t g) {
        const int t = part_->target(g);
        if (t < 0) return 1;
        gather_hp(live, p, g);
        outcomes_.work_out(hp_, *s_.attack(turns_[turn_].attacker, turns_[turn_].round, t), 1,
                           false);
        return outcomes_.held;
    }

    std::size_t count_part(const step_states& live, std::size_t p) {
        gather(live, p);
        std::size_t states = 0;
        for (std::size_t g = 0; g < part_->size(); ++g) states += distinct_states(live, p, g);
        return states;
    }

    // Step k's states, those turn k - 1 made, against the limit (the one
    // state a fight starts with always fits).
    void check_states(std::size_t k, std::size_t states) {
        most_states_ = std::max(most_states_, states);
        if (k > 0 && states > limits_.states) too_many_states(k - 1, states, false);
    }

    // The states after the last turn, k the turns: each a group of its own.
    void count_last(const step_states& live, std::size_t k) {
        std::size_t states = 0;
        for (std::size_t p = 0; p < live.parts(); ++p) {
            gather(live, p);
            states += part_->size();
        }
        check_states(k, states);
    }

    // What a record takes in the walk that weighs it: its tag, its key and
    // its weight.
    std::uint64_t record_bytes(int exponent) const {
        return 4u * static_cast<std::uint64_t>(1 + layout_.words() + limbs_for(exponent));
    }

    std::string at_turn(std::size_t k) const {
        return "in round " + std::to_string(turns_[k].round + 1) + " at " +
               s_.fighters[turns_[k].attacker].name + "'s turn it would ";
    }

    // Fights worked out side by side (a sweep's) share one count of their
    // states' bytes, within the bytes one fight may hold: more is taken from
    // it a megabyte at least at a time, and given back when the fight ends.
    bool hold_shared(std::uint64_t bytes) {
        if (limits_.side_by_side == nullptr || bytes <= taken_) return true;
        const std::uint64_t part = std::max<std::uint64_t>(bytes - taken_, std::uint64_t{1} << 20);
        if (limits_.side_by_side->fetch_add(part) + part > limits_.bytes) {
            *limits_.side_by_side -= part;
            return false;
        }
        taken_ += part;
        return true;
    }

    [[noreturn]] void too_large(const std::string& why, bool for_want_of_room = false) const {
        throw fight_too_large(fight_named(s_) + " is too large to work out exactly: " + why +
                                  "; ask for fewer rounds (it has " + std::to_string(s_.rounds) +
                                  ") or --sample N",
                              for_want_of_room);
    }

    std::string budget() const {
        return "its memory budget of " + memory_size_text(limits_.bytes) + " (--memory)";
    }

    [[noreturn]] void too_many_states(std::size_t k, std::size_t states, bool at_least) const {
        too_large(at_turn(k) + "reach " + (at_least ? "at least " : "") + std::to_string(states) +
                  " distinct states, past the " + std::to_string(limits_.states) +
                  " it may hold at one step within " + budget());
    }

    [[noreturn]] void too_many_bytes(std::size_t k, std::size_t records, std::size_t from,
                                     std::uint64_t bytes) const {
        too_large(at_turn(k) + "hold at least " + std::to_string(bytes) + " bytes of states (" +
                      std::to_string(records) + " of " +
                      std::to_string(record_bytes(exponent_ + 1)) + " bytes, and the " +
                      std::to_string(from) + " of " + std::to_string(record_bytes(exponent_)) +
                      " bytes it works from), past " + budget(),
                  true);
    }

    // --- One group's turn ------------------------------------------------------------

    // The groups of a live part, for the turn it is on.
    void gather(const step_states& live, std::size_t p) {
        gathered_.gather(live.keys(p), live.records(p), live.key_stride(), layout_);
        part_ = &gathered_;
    }

    // The fallen target's side, from a key of its group: whether anyone stands.
    bool fallen_side_stands(const std::uint32_t* key, int t) const {
        for (int f = 0; f < n_; ++f)
            if (f != t && s_.fighters[f].hero == s_.fighters[t].hero && layout_.hp(key, f) > 0)
                return true;
        return false;
    }

    // Sums come from buffers kept all zero: each sum taken is cleared.
    static std::uint64_t* zeroed(std::vector<std::uint64_t>& sums, std::size_t size) {
        if (sums.size() < size) sums.resize(size, 0);
        return sums.data();
    }

    void gather_hp(const step_states& live, std::size_t p, std::size_t g) {
        const int t = part_->target(g);
        hp_.resize(static_cast<std::size_t>(part_->end(g) - part_->begin(g)));
        std::size_t i = 0;
        for (const std::uint32_t* r = part_->begin(g); r != part_->end(g); ++r, ++i)
            hp_[i] = static_cast<std::int32_t>(layout_.hp(key_of(live, p, *r), t));
    }

    // A new record of the next step for key_, of this tag: its weight to write.
    std::uint32_t* make(step_states& next, std::uint32_t tag) {
        const step_states::record r = next.add(tag);
        for (int w = 0; w < layout_.words(); ++w) r.key[w] = key_[w];
        return r.weight;
    }

    // A group whose attacker has fallen: the same state, its records
    // merged, each weight times 2^15 for the draw it did not take.
    void pass_on(const step_states& live, std::size_t k, std::size_t p, std::size_t g,
                 step_states& next, const turn_groups& next_groups) {
        if (!weighed_) count_group(live, k, p, g, -1, 1, 1);
        const std::uint32_t* key = key_of(live, p, *part_->begin(g));
        std::copy(key, key + layout_.words(), key_.begin());
        std::uint32_t* weight = make(next, next_groups.tag_after_none(key, key[-1]));
        if (!weighed_) return;
        if (part_->end(g) - part_->begin(g) == 1) {
            set_times_draws(weight, next_limbs_, weight_of(live, p, *part_->begin(g)), limbs_);
            return;
        }
        std::uint64_t* sum = zeroed(sum_, next_limbs_);
        std::uint32_t room = products_per_settle;
        for (const std::uint32_t* r = part_->begin(g); r != part_->end(g); ++r) {
            if (room-- == 0) {
                settle(sum, next_limbs_);
                room = products_per_settle - 1;
            }
            add_columns(sum, weight_of(live, p, *r), limbs_, draw_count);
        }
        take_sum(weight, sum, next_limbs_);
    }

    // A group's attacks: every record's weight times each damage's, summed
    // by the target's HP left.
    void attack(const step_states& live, std::size_t k, std::size_t p, std::size_t g,
                step_states& next, const turn_groups& next_groups) {
        const acting_turn turn = turns_[k];
        const int t = part_->target(g);
        const fight_attack& a = *s_.attack(turn.attacker, turn.round, t);
        gather_hp(live, p, g);
        outcomes_.work_out(hp_, a, next_limbs_, weighed_);
        const attack_outcomes& o = outcomes_;
        const std::uint32_t* leader = key_of(live, p, *part_->begin(g));
        const bool fall_stays = o.falls && fallen_side_stands(leader, t);
        if (!weighed_) count_group(live, k, p, g, t, o.standing + (fall_stays ? 1 : 0), o.held);
        std::copy(leader, leader + layout_.words(), key_.begin());
        const outcome_tags tags(next_groups, key_.data(), t);
        if (weighed_) weigh_falls(live, p, g, a, t);
        if (!o.in_place) {
            // One record for each damage on each record.
            std::size_t i = 0;
            for (const std::uint32_t* r = part_->begin(g); r != part_->end(g); ++r, ++i)
                for (std::size_t d = 0; d < o.below(a, hp_[i]); ++d) {
                    const auto left = static_cast<std::uint32_t>(hp_[i] - a.damages[d].damage);
                    layout_.set_hp(key_.data(), t, left);
                    std::uint32_t* weight = make(next, tags.tag(left));
                    if (weighed_)
                        set_product(weight, next_limbs_, weight_of(live, p, *r), limbs_,
                                    a.damages[d].weight);
                }
        } else if (o.last >= o.first) {
            const std::size_t span = static_cast<std::size_t>(o.last - o.first + 1);
            if (weighed_) sum_in_place(live, p, g, a);
            for (std::size_t w = 0; w < o.reached.size(); ++w)
                for (std::uint32_t bits = o.reached[w]; bits != 0; bits &= bits - 1) {
                    const std::size_t j = w * 32 + std::countr_zero(bits);
                    const auto left = static_cast<std::uint32_t>(o.first + j);
                    layout_.set_hp(key_.data(), t, left);
                    std::uint32_t* weight = make(next, tags.tag(left));
                    if (weighed_) take_sum(weight, &sums_[j], next_limbs_, span);
                }
        }
        if (!o.falls) return;
        layout_.set_hp(key_.data(), t, 0);
        if (fall_stays) {
            std::uint32_t* weight = make(next, next_groups.tag(key_.data()));
            if (weighed_) take_sum(weight, falls_.data(), next_limbs_);
        } else if (weighed_) {
            // The fight ends: the attacker's side wins in this round.
            ended_.resize(next_limbs_);
            take_sum(ended_.data(), falls_.data(), next_limbs_);
            exact_sum& won = (s_.fighters[turn.attacker].hero ? heroes_in_ : foes_in_)[turn.round];
            end_in(key_.data(), ended_.data(), next_limbs_, exponent_ + 1, &won);
        }
    }

    // The weight of the group's records that attack t, and of those that
    // the attack leaves fallen.
    void weigh_falls(const step_states& live, std::size_t p, std::size_t g, const fight_attack& a,
                     int t) {
        std::uint64_t* falls = zeroed(falls_, next_limbs_);
        std::uint64_t* attacked = &attacked_[std::size_t(t) * limbs_];
        std::uint32_t room = products_per_settle;
        std::size_t i = 0;
        const std::uint32_t* const end = part_->end(g);
        for (const std::uint32_t* r = part_->begin(g); r != end; ++r, ++i) {
            if (room-- == 0) {
                settle(falls, next_limbs_);
                room = products_per_settle - 1;
            }
            // These weights' first reading: a later record's on its way.
            constexpr int ahead = 4;
            if (end - r > ahead) {
                const char* later = reinterpret_cast<const char*>(weight_of(live, p, r[ahead]));
                for (int b = 0; b < limbs_ * 4; b += 64) __builtin_prefetch(later + b);
            }
            const std::uint32_t* weight = weight_of(live, p, *r);
            const std::size_t standing = outcomes_.below(a, hp_[i]);
            if (standing < a.damages.size())
                add_columns_twice(attacked, falls, weight, limbs_, a.at_least[standing]);
            else
                add_whole(attacked, weight, limbs_);
        }
    }

    // The weights of the HPs left standing, summed in place, a row of sums
    // for each limb, in the cheaper of two ways: the group's weights laid
    // out by HP, one row a limb, each damage adding its share of the rows
    // shifted by the damage (few damages, HPs close together); or each
    // record's limbs times the row of every damage's weight (many damages
    // side by side).
    void sum_in_place(const step_states& live, std::size_t p, std::size_t g,
                      const fight_attack& a) {
        const attack_outcomes& o = outcomes_;
        const std::size_t span = static_cast<std::size_t>(o.last - o.first + 1);
        const std::size_t width = static_cast<std::size_t>(o.high - o.low + 1);
        const std::size_t range =
            static_cast<std::size_t>(a.damages.back().damage - a.damages.front().damage + 1);
        constexpr std::size_t row_cost = 8;  // a row's start, in products
        zeroed(sums_, span * next_limbs_);
        if (a.damages.size() * (width + row_cost) <= hp_.size() * (range + row_cost))
            sum_by_hp(live, p, g, a, span, width);
        else
            sum_by_damage(live, p, g, a, span, range);
    }

    void sum_by_hp(const step_states& live, std::size_t p, std::size_t g, const fight_attack& a,
                   std::size_t span, std::size_t width) {
        const attack_outcomes& o = outcomes_;
        rows_.assign(width * limbs_, 0);
        std::size_t i = 0;
        if (o.held == hp_.size()) {
            for (const std::uint32_t* r = part_->begin(g); r != part_->end(g); ++r, ++i) {
                const std::uint32_t* weight = weight_of(live, p, *r);
                std::uint32_t* column = &rows_[static_cast<std::size_t>(hp_[i] - o.low)];
                for (int l = 0; l < limbs_; ++l) column[l * width] = weight[l];
            }
        } else {
            // HPs held by two records: their weights summed, carries settled.
            wide_rows_.assign(width * limbs_, 0);
            for (const std::uint32_t* r = part_->begin(g); r != part_->end(g); ++r, ++i) {
                const std::uint32_t* weight = weight_of(live, p, *r);
                std::uint64_t* column = &wide_rows_[static_cast<std::size_t>(hp_[i] - o.low)];
                for (int l = 0; l < limbs_; ++l) column[l * width] += weight[l];
            }
            for (std::size_t x = 0; x < width; ++x) settle(&wide_rows_[x], limbs_, width);
            std::copy(wide_rows_.begin(), wide_rows_.end(), rows_.begin());
        }
        // A sum takes one product of each damage, below 2^15 in all.
        for (const hit_damage& d : a.damages) {
            const std::int64_t shift = o.low - d.damage - o.first;
            const std::size_t from = static_cast<std::size_t>(std::max<std::int64_t>(0, -shift));
            if (from >= width) continue;
            sums_by_.rows_times(&sums_[static_cast<std::size_t>(shift + std::int64_t(from))], span,
                                &rows_[from], width, limbs_, width - from, d.weight);
        }
    }

    void sum_by_damage(const step_states& live, std::size_t p, std::size_t g, const fight_attack& a,
                       std::size_t span, std::size_t range) {
        const attack_outcomes& o = outcomes_;
        const std::int64_t most = a.damages.back().damage;
        // by_damage_[r]: the weight of the damage most - r.
        by_damage_.assign(range, 0);
        for (const hit_damage& d : a.damages) by_damage_[std::size_t(most - d.damage)] = d.weight;
        // A sum takes one product of each record.
        std::uint32_t room = products_per_settle;
        std::size_t i = 0;
        for (const std::uint32_t* r = part_->begin(g); r != part_->end(g); ++r, ++i) {
            if (room-- == 0) {
                for (std::size_t j = 0; j < span; ++j) settle(&sums_[j], next_limbs_, span);
                room = products_per_settle - 1;
            }
            const std::int64_t lowest = hp_[i] - most - o.first;  // the sum of damage most
            const std::size_t from = static_cast<std::size_t>(std::max<std::int64_t>(0, -lowest));
            if (from >= range) continue;
            sums_by_.row_times_each(&sums_[static_cast<std::size_t>(lowest + std::int64_t(from))],
                                    span, &by_damage_[from], limbs_, range - from,
                                    weight_of(live, p, *r));
        }
    }

    // --- The odds -----------------------------------------------------------------------

    void end_in(const std::uint32_t* key, const std::uint32_t* weight, int limbs, int e,
                exact_sum* outcome) {
        const cpp_int w = whole_of(weight, limbs);
        outcome->add(w, e);
        for (int f = 0; f < n_; ++f)
            fighters_[f].hp_left[static_cast<std::int32_t>(layout_.hp(key, f))].add(w, e);
    }

    fight_odds odds() const {
        fight_odds o;
        o.most_states = most_states_;
        o.most_bytes = most_bytes_;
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

    const fight_setup& s_;
    const exact_limits limits_;
    const state_layout layout_;
    const std::vector<acting_turn> turns_;
    const int n_;
    const row_sums& sums_by_ = best_row_sums();
    bool weighed_ = false;  // the walk: the second, with the weights
    int exponent_ = 0, limbs_ = 1, next_limbs_ = 1;
    // The first walk's: the records each part of each step that follows
    // takes.
    std::vector<std::vector<std::size_t>> part_records_;
    std::size_t turn_ = 0, states_ = 0, kept_ = 0, records_ = 0, most_on_target_ = 0;
    std::vector<std::size_t> on_target_;
    std::uint64_t live_bytes_ = 0;
    part_groups gathered_;  // of the part the turn is on
    const part_groups* part_ = nullptr;
    attack_outcomes outcomes_;
    std::vector<std::uint32_t> key_;
    std::vector<std::int32_t> hp_;
    std::vector<std::uint32_t> rows_, by_damage_;  // the rows of sum_by_hp and sum_by_damage
    std::vector<std::uint64_t> wide_rows_, sums_, falls_, sum_, attacked_;
    std::vector<std::uint32_t> ended_;
    std::vector<exact_sum> heroes_in_, foes_in_;
    exact_sum undecided_;
    std::vector<exact_fighter> fighters_;
    std::size_t most_states_ = 1;
    std::uint64_t most_bytes_ = 0;
    std::uint64_t taken_ = 0;  // of the bytes the fights side by side share
};

}  // namespace

fight_odds work_out_fight(const fight_setup& s, const exact_limits& limits) {
    return exact_fight(s, limits).work_out();
}

}  // namespace tarnvale_balance
