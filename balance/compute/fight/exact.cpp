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
// The fight is walked twice, both walks taking the same turns through one
// loop (fight_walk), which makes every record of every step. The counting
// walk holds the keys alone: before each turn it counts the step's
// distinct states and the records the turn will make, and stops at the
// first step past the limits, quickly, since keys are small and no weight
// is multiplied; it notes how many records each part takes. The weighing
// walk, the same steps in the same order, works the weights out in parts
// of exactly those sizes.
//
// A large step is shared over the threads (--threads) a turn at a time: its
// live parts in pieces, runs of whole parts, each worked out by one thread
// with scratch of its own. Each piece makes the same records it would make
// in a walk through them all, and the next step holds them in the same
// order: the counting walk joins the pieces' records part by part, and
// notes where each piece's records start in each part, so that the
// weighing walk writes them there, side by side. The sums are whole
// numbers, each thread's added up at the end: the same fractions, to the
// bit, on any number of threads.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "compute/fight/fight.h"
#include "compute/fight/states.h"
#include "compute/fight/weight_rows.h"
#include "compute/fight/weights.h"
#include "compute/table_index.h"
#include "compute/worker_pool.h"

namespace tarnvale_balance {

namespace {

using namespace exact;

// The turns on which a fighter may attack: one that waits in a round waits
// in every state, drawing nothing and changing nothing.
struct acting_turn {
    int round, attacker;
};

std::vector<acting_turn> acting_turns(const fight_setup& s) {
    std::vector<acting_turn> turns;
    for (int round = 0; round < s.rounds; ++round)
        for (int f : s.turns)
            if (entry(entry(s.fighters, f).move, round) >= 0) turns.push_back({round, f});
    return turns;
}

// The parts of the step that follows one of these many records: a few
// hundred records each, and at most 256 (more parts, more places to write
// to at once).
int part_bits_after(std::size_t records) {
    return std::min(8, static_cast<int>(std::bit_width(records / 64)));
}

// A turn's live parts are shared over the threads in pieces: about four a
// thread, so that a slow piece leaves the others work, none of fewer than
// least records (exact_limits::piece_records), and a step of fewer than
// eight pieces' worth in one. The first live part of each piece, and the
// parts after the last.
std::vector<std::size_t> pieces_of(const step_states& live, unsigned threads, std::size_t least) {
    std::vector<std::size_t> starts{0};
    const std::size_t records = live.records();
    const std::size_t most = records / 8 < least
                                 ? 1
                                 : std::min<std::size_t>(std::size_t{4} * threads,
                                                         records / std::max<std::size_t>(1, least));
    if (most > 1) {
        const std::size_t each = records / most;
        std::size_t held = 0;
        for (std::size_t p = 0; p + 1 < live.parts(); ++p)
            if ((held += live.records(p)) >= each) {
                starts.push_back(p + 1);
                held = 0;
            }
    }
    starts.push_back(live.parts());
    return starts;
}

// The threads a fight is shared over, started at its first step large
// enough to share, and shared by both walks.
class fight_threads {
  public:
    explicit fight_threads(unsigned threads) : threads_(std::max(1u, threads)) {}
    unsigned count() const { return threads_; }
    bool started() const { return pool_ != nullptr; }
    worker_pool& pool() {
        if (!pool_) pool_ = std::make_unique<worker_pool>(threads_, "exact fight's states");
        return *pool_;
    }

  private:
    unsigned threads_;
    std::unique_ptr<worker_pool> pool_;
};

// A walk's helpers: one for each thread of the pool, each with scratch of
// its own, and the sums of the pieces it took. A piece goes to whichever is
// free.
template <class Walk>
class walk_helpers {
  public:
    template <class Make>
    walk_helpers(worker_pool& pool, const Make& make) : pool_(pool) {
        for (unsigned t = 0; t < pool.size(); ++t) all_.push_back(make());
        for (const auto& h : all_) free_.push_back(h.get());
    }

    // work(helper, i) for i = 0 ... count - 1, side by side.
    template <class Work>
    void share(std::size_t count, const Work& work) {
        pool_.run(count, [&](std::size_t i) {
            struct taken {
                walk_helpers& from;
                Walk* helper;
                ~taken() {
                    const std::lock_guard<std::mutex> lock(from.mutex_);
                    from.free_.push_back(helper);
                }
            } const t{*this, take()};
            work(*t.helper, i);
        });
    }

    const std::vector<std::unique_ptr<Walk>>& all() const { return all_; }

  private:
    // A thread takes one piece at a time: one is always free.
    Walk* take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        assert(!free_.empty());
        Walk* h = free_.back();
        free_.pop_back();
        return h;
    }

    worker_pool& pool_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Walk>> all_;
    std::vector<Walk*> free_;  // under mutex_
};

// What a record takes in the weighing walk: its tag, its key and its
// weight, in 32-bit words.
std::uint64_t record_bytes(const state_layout& layout, int exponent) {
    return sizeof(std::uint32_t) *
           static_cast<std::uint64_t>(1 + layout.words() + limbs_for(exponent));
}

// Fights worked out side by side (a sweep's) share one count of their
// states' bytes, within the bytes one fight may hold: more is taken from
// it a megabyte at least at a time, and given back when the fight ends.
class shared_room {
  public:
    explicit shared_room(const exact_limits& limits) : limits_(limits) {}
    shared_room(const shared_room&) = delete;
    shared_room& operator=(const shared_room&) = delete;
    ~shared_room() {
        if (limits_.side_by_side != nullptr) *limits_.side_by_side -= taken_;
    }

    // Whether the fight may hold this many bytes beside the others (asked
    // by the threads of its pieces at once).
    bool hold(std::uint64_t bytes) {
        if (limits_.side_by_side == nullptr || bytes <= taken_) return true;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (bytes <= taken_) return true;
        const std::uint64_t more = std::max(bytes - taken_, least_taken);
        const std::uint64_t shared =
            limits_.shared_bytes != 0 ? limits_.shared_bytes : limits_.bytes;
        if (limits_.side_by_side->fetch_add(more) + more > shared) {
            *limits_.side_by_side -= more;
            return false;
        }
        taken_ += more;
        return true;
    }

  private:
    static constexpr std::uint64_t least_taken = std::uint64_t{1} << 20;
    const exact_limits& limits_;
    std::mutex mutex_;
    std::atomic<std::uint64_t> taken_{0};  // of the bytes the fights side by side share
};

// The turn loop both walks take. Each turn reads the live step part by
// part, gathers each part's groups and makes the next step's records: one
// for each state a group's turn leaves, the same records in the same order
// in either walk. Walk (counting_walk or weighing_walk) is told of each
// turn and each group before its records are made, and is handed each
// record's weight to write as it is made:
//
//   kept_limbs(limbs)             the limbs a record keeps of a weight of limbs
//   asks_every_hp                 whether it asks below() of every record's HP
//   helper()                      a fresh walk of the same fight, for a thread
//   weigh_start(weight)           the one state a fight starts with
//   begin_turn(live, k, next)     before turn k
//   work_out_turn(live, k, next, next_groups)   turn k: take_parts on every
//                                 part, as one piece or shared
//   end_turn(live, k, next)       after it
//   end_walk(last, turns)         the states after the last turn
//   end_run()                     after the walk
//   passing_on(live, k, p, g)     before a group whose attacker has fallen
//   weigh_passed_on(weight, ...)  its one record
//   attacking(live, k, p, g, a, fall_stays)   before a group's attack
//   weigh_hit(weight, live, p, r, w)          a record hit by a damage of weight w
//   weigh_left(weight, j)         the record of standing HP outcomes_.first + j
//   weigh_fall(weight)            the record of the target fallen, its side standing
//   end_fight(turn)               the target fallen with its side: key_ ends the fight
template <class Walk>
class fight_walk {
  public:
    // Every turn from the fight's start, while any state is left.
    void run() {
        exponent_ = 0;
        limbs_ = limbs_for(0);
        auto live = std::make_unique<step_states>(0, layout_.words(), Walk::kept_limbs(limbs_));
        for (int f = 0; f < fighter_count_; ++f)
            layout_.set_hp(key_.data(), f,
                           static_cast<std::uint32_t>(entry(s_.fighters, f).max_hp));
        live->reserve(0, 1);
        const step_states::record start = live->add(groups_on(0).tag(key_.data()));
        std::copy(key_.begin(), key_.end(), start.key);
        walk().weigh_start(start.weight);
        std::size_t k = 0;
        for (; k < acting_.size() && live->records() > 0; ++k) {
            try {
                live = take_turn(*live, k);
            } catch (const std::bad_alloc&) {
                exact_refusal why = refused(refusal_kind::memory_ran_out, acting_[k].round);
                why.budget = budget_;
                throw fight_too_large(std::move(why));
            }
            ++exponent_;
        }
        if (live->records() > 0) walk().end_walk(*live, k);
        walk().end_run();
    }

  protected:
    // A refusal of the fight in round round + 1 (from 0): every round
    // before it fitted, so as many rounds as those would; in its first
    // round, fewer rounds cannot help.
    exact_refusal refused(refusal_kind kind, int round) const {
        exact_refusal why;
        why.kind = kind;
        why.fight = s_.name;
        why.rounds = s_.rounds;
        why.round = round + 1;
        why.rounds_that_fit = round;
        return why;
    }

    // budget: the bytes of states it may hold (--memory), which a fight
    // that runs out of memory names; threads: those it is shared over
    // (null: a helper's, which takes the pieces handed to it).
    fight_walk(const fight_setup& s, std::uint64_t budget, fight_threads* threads)
        : s_(s),
          threads_(threads),
          budget_(budget),
          layout_(s),
          acting_(acting_turns(s)),
          fighter_count_(static_cast<int>(s.fighters.size())),
          key_(std::size_t(layout_.words())) {}

    unsigned threads() const { return threads_ == nullptr ? 1 : threads_->count(); }

    // work(helper, i) for i = 0 ... count - 1, over the threads, each
    // helper on the turn this walk is on.
    template <class Work>
    void share(std::size_t count, const Work& work) {
        if (!helpers_)
            helpers_ = std::make_unique<walk_helpers<Walk>>(threads_->pool(),
                                                            [this] { return walk().helper(); });
        helpers_->share(count, [&](Walk& h, std::size_t i) {
            fight_walk& helper = h;
            helper.exponent_ = exponent_;
            helper.limbs_ = limbs_;
            helper.next_limbs_ = next_limbs_;
            work(h, i);
        });
    }

    // Turn k on live parts from to to, its records made in out.
    template <class Out>
    void take_parts(const step_states& live, std::size_t k, std::size_t from, std::size_t to,
                    Out& out, const turn_groups& next_groups) {
        for (std::size_t p = from; p < to; ++p) {
            gather(live, p);
            for (std::size_t g = 0; g < groups_.size(); ++g) {
                if (groups_.target(g) < 0)
                    pass_on(live, k, p, g, out, next_groups);
                else
                    attack(live, k, p, g, out, next_groups);
            }
        }
    }

    const std::uint32_t* key_of(const step_states& live, std::size_t p, std::uint32_t r) const {
        return live.keys(p) + std::size_t{r} * std::size_t(live.key_stride()) + 1;
    }

    // The groups of a live part, for the turn it is on.
    void gather(const step_states& live, std::size_t p) {
        groups_.gather(live.keys(p), live.records(p), live.key_stride(), layout_);
    }

    // HP moves by at most 2^21 an attack, in at most round_limit *
    // fighter_limit attacks, from at most 2^21: a field of 31 bits at most,
    // whose HPs (and those an attack leaves) a group holds as int32.
    static_assert((std::int64_t{round_limit} * std::int64_t{fighter_limit} + 1) *
                      (std::int64_t{1} << 21) <
                  std::int64_t{std::numeric_limits<std::int32_t>::max()});
    void gather_hp(const step_states& live, std::size_t p, std::size_t g) {
        const int t = groups_.target(g);
        target_hp_.resize(static_cast<std::size_t>(groups_.end(g) - groups_.begin(g)));
        std::size_t i = 0;
        for (const std::uint32_t* r = groups_.begin(g); r != groups_.end(g); ++r, ++i)
            target_hp_[i] = static_cast<std::int32_t>(layout_.hp(key_of(live, p, *r), t));
    }

    const fight_setup& s_;
    fight_threads* const threads_;
    std::unique_ptr<walk_helpers<Walk>> helpers_;  // started by the first step shared
    const std::uint64_t budget_;
    const state_layout layout_;
    const std::vector<acting_turn> acting_;
    const int fighter_count_;
    int exponent_ = 0;  // the attacks so far: the live step's weights are over 2^(15 exponent_)
    int limbs_ = 1, next_limbs_ = 1;       // of a weight of the live step, and of the next
    part_groups groups_;                   // of the part the turn is on
    attack_outcomes outcomes_;             // of the group the turn is on
    std::vector<std::int32_t> target_hp_;  // its target's, record by record
    std::vector<std::uint32_t> key_;       // of the next record made

  private:
    Walk& walk() { return static_cast<Walk&>(*this); }

    turn_groups groups_on(std::size_t k) const {
        return turn_groups(s_, layout_, k < acting_.size() ? acting_[k].attacker : -1);
    }

    // Turn k on every live state: the next step's states.
    std::unique_ptr<step_states> take_turn(const step_states& live, std::size_t k) {
        const turn_groups next_groups = groups_on(k + 1);
        limbs_ = limbs_for(exponent_);
        next_limbs_ = limbs_for(exponent_ + 1);
        auto next = std::make_unique<step_states>(part_bits_after(live.records()), layout_.words(),
                                                  Walk::kept_limbs(next_limbs_));
        walk().begin_turn(live, k, *next);
        walk().work_out_turn(live, k, *next, next_groups);
        walk().end_turn(live, k, *next);
        return next;
    }

    // The fallen target's side, from a key of its group: whether anyone stands.
    bool fallen_side_stands(const std::uint32_t* key, int t) const {
        const bool hero = entry(s_.fighters, t).hero;
        for (int f = 0; f < fighter_count_; ++f)
            if (f != t && entry(s_.fighters, f).hero == hero && layout_.hp(key, f) > 0) return true;
        return false;
    }

    // A new record of the next step for key_, of this tag: its weight to write.
    template <class Out>
    std::uint32_t* make(Out& next, std::uint32_t tag) {
        const step_states::record r = next.add(tag);
        for (std::size_t w = 0; w < key_.size(); ++w) r.key[w] = key_[w];
        return r.weight;
    }

    // A group whose attacker has fallen: the same state, its records
    // merged.
    template <class Out>
    void pass_on(const step_states& live, std::size_t k, std::size_t p, std::size_t g, Out& next,
                 const turn_groups& next_groups) {
        walk().passing_on(live, k, p, g);
        const std::uint32_t* key = key_of(live, p, *groups_.begin(g));
        std::copy(key, key + layout_.words(), key_.begin());
        walk().weigh_passed_on(make(next, next_groups.tag_after_none(key, key[-1])), live, p, g);
    }

    // A group's attack: a record for each HP the target is left standing
    // with (or for each damage on each record, where the HPs are too
    // spread to sum in place), and one for its fall.
    template <class Out>
    void attack(const step_states& live, std::size_t k, std::size_t p, std::size_t g, Out& next,
                const turn_groups& next_groups) {
        const acting_turn turn = acting_[k];
        const int t = groups_.target(g);
        const fight_attack& a = *s_.attack(turn.attacker, turn.round, t);
        gather_hp(live, p, g);
        outcomes_.work_out(target_hp_, a, next_limbs_, Walk::asks_every_hp);
        const attack_outcomes& o = outcomes_;
        const std::uint32_t* leader = key_of(live, p, *groups_.begin(g));
        const bool fall_stays = o.falls && fallen_side_stands(leader, t);
        walk().attacking(live, k, p, g, a, fall_stays);
        std::copy(leader, leader + layout_.words(), key_.begin());
        const outcome_tags tags(next_groups, key_.data(), t);
        if (!o.in_place) {
            std::size_t i = 0;
            for (const std::uint32_t* r = groups_.begin(g); r != groups_.end(g); ++r, ++i)
                for (std::size_t d = 0; d < o.below(a, target_hp_[i]); ++d) {
                    const auto left =
                        static_cast<std::uint32_t>(target_hp_[i] - a.damages[d].damage);
                    layout_.set_hp(key_.data(), t, left);
                    walk().weigh_hit(make(next, tags.tag(left)), live, p, *r, a.damages[d].weight);
                }
        } else if (o.last >= o.first) {
            for (std::size_t w = 0; w < o.reached.size(); ++w)
                for (std::uint32_t bits = o.reached[w]; bits != 0; bits &= bits - 1) {
                    const std::size_t j = w * attack_outcomes::word_bits +
                                          static_cast<std::size_t>(std::countr_zero(bits));
                    const auto left = static_cast<std::uint32_t>(o.first + std::int64_t(j));
                    layout_.set_hp(key_.data(), t, left);
                    walk().weigh_left(make(next, tags.tag(left)), j);
                }
        }
        if (!o.falls) return;
        layout_.set_hp(key_.data(), t, 0);
        if (fall_stays)
            walk().weigh_fall(make(next, next_groups.tag(key_.data())));
        else
            walk().end_fight(turn);
    }
};

// What the counting walk finds: the records each part of each step takes,
// the most distinct states at one step, and the most bytes of states held.
struct turn_measure {
    std::vector<std::size_t> records;  // of each part of the step it makes
    // A turn shared in pieces: the first live part of each and the parts
    // after the last; and where each piece's records start in each part of
    // the step it makes, starts[c * parts + p] for piece c and part p. Both
    // empty for a turn taken as one piece.
    std::vector<std::size_t> pieces;
    std::vector<std::uint32_t> starts;
};
struct fight_measure {
    std::vector<turn_measure> turns;
    std::size_t most_states = 1;  // the one a fight starts with
    std::uint64_t most_bytes = 0;
};

// The first walk: the keys alone, counted against the limits.
//
// Turn k counts step k's distinct states as it gathers them (each group's
// target's distinct HPs, or one), and, before each group makes its
// records, the records of step k + 1 and a lower bound of their distinct
// states: states whose attacker has fallen stay as they are, each once,
// and the outcomes of the attacks on one target differ from each other
// and from those, so the most of any one target is a lower bound. Past a
// limit, it first counts the rest of step k, so that it names the first
// step past one.
//
// A turn shared in pieces counts each piece's records in a step of its own,
// and the pieces' counts together as they go: a turn they find past a limit
// is counted again as one piece, which stops at the group a walk through it
// all stops at, and says what that walk says.
class counting_walk : public fight_walk<counting_walk> {
  public:
    counting_walk(const fight_setup& s, const exact_limits& limits, shared_room& room,
                  fight_threads* threads)
        : fight_walk(s, limits.bytes, threads), limits_(limits), room_(room) {}

    fight_measure measured() && { return std::move(measure_); }

  private:
    friend class fight_walk<counting_walk>;

    static int kept_limbs(int) { return 0; }
    static constexpr bool asks_every_hp = false;
    std::unique_ptr<counting_walk> helper() const {
        return std::make_unique<counting_walk>(s_, limits_, room_, nullptr);
    }
    void weigh_start(std::uint32_t*) {}

    // The counts of the pieces of one turn, all together: enough to tell,
    // as they go, that the turn passes a limit.
    struct turn_tally {
        std::atomic<std::uint64_t> kept{0}, made{0};
        std::atomic<std::uint64_t> on_target[fighter_limit] = {};
        std::uint64_t working_bytes = 0, record_bytes = 0;
        std::atomic<bool> passed{false};
    };
    // Thrown by a piece that finds the turn past a limit.
    struct turn_passes {};
    // A piece tells the tally of every this many records it will make.
    static constexpr std::uint64_t tally_every = 4096;

    // What one piece counted (its records in piece_steps_).
    struct counted_piece {
        std::size_t distinct = 0, kept = 0;
        std::uint64_t records = 0;
        std::vector<std::uint64_t> on_target;
    };

    void start_counts() {
        distinct_ = records_kept_ = 0;
        records_made_ = most_on_one_target_ = 0;
        made_on_target_.assign(std::size_t(fighter_count_), 0);
    }

    void begin_turn(const step_states& live, std::size_t, step_states&) {
        start_counts();
        working_bytes_ = live.records() * record_bytes(layout_, exponent_);
        next_record_bytes_ = static_cast<std::uint32_t>(record_bytes(layout_, exponent_ + 1));
    }

    // Room for twice the records a piece reads, over the parts of the step
    // it makes: most parts never grow. A piece's step keeps the room it
    // had on the turn before, where that is enough.
    static void reserve_for(std::size_t records, step_states& made, bool keep = false) {
        for (std::size_t p = 0; p < made.parts(); ++p) {
            const std::size_t room = 2 * records / made.parts() + 16;
            if (keep)
                made.empty(p, room);
            else
                made.reserve(p, room);
        }
    }

    void work_out_turn(const step_states& live, std::size_t k, step_states& next,
                       const turn_groups& next_groups) {
        pieces_.clear();
        starts_.clear();
        const std::vector<std::size_t> pieces = pieces_of(live, threads(), limits_.piece_records);
        if (pieces.size() == 2 || !share_turn(live, k, pieces, next, next_groups)) {
            reserve_for(live.records(), next);
            take_parts(live, k, 0, live.parts(), next, next_groups);
        }
    }

    // Turn k in pieces, into next: false if it passes a limit (and next
    // is left as it was).
    bool share_turn(const step_states& live, std::size_t k, const std::vector<std::size_t>& pieces,
                    step_states& next, const turn_groups& next_groups) {
        const std::size_t count = pieces.size() - 1, parts = next.parts();
        turn_tally tally;
        tally.working_bytes = working_bytes_;
        tally.record_bytes = next_record_bytes_;
        std::vector<counted_piece> counted(count);
        std::vector<std::unique_ptr<step_states>>& made = piece_steps_;
        made.resize(count);
        share(count, [&](counting_walk& h, std::size_t c) {
            counted_piece& piece = counted[c];
            const bool kept = made[c] && made[c]->part_bits() == next.part_bits();
            if (!kept)
                made[c] = std::make_unique<step_states>(next.part_bits(), layout_.words(), 0);
            std::size_t reads = 0;
            for (std::size_t p = pieces[c]; p < pieces[c + 1]; ++p) reads += live.records(p);
            reserve_for(reads, *made[c], kept);
            h.start_counts();
            h.tally_ = &tally;
            h.untold_kept_ = h.untold_made_ = 0;
            h.untold_on_target_.assign(std::size_t(fighter_count_), 0);
            try {
                h.take_parts(live, k, pieces[c], pieces[c + 1], *made[c], next_groups);
                h.tell_tally();
            } catch (const turn_passes&) {
                h.tally_ = nullptr;
                return;
            }
            h.tally_ = nullptr;
            piece.distinct = h.distinct_;
            piece.kept = h.records_kept_;
            piece.records = h.records_made_;
            piece.on_target = h.made_on_target_;
        });
        if (tally.passed) return false;
        starts_.assign(count * parts, 0);
        for (std::size_t c = 0; c < count; ++c) {
            const counted_piece& piece = counted[c];
            distinct_ += piece.distinct;
            records_kept_ += piece.kept;
            records_made_ += piece.records;
            for (std::size_t t = 0; t < made_on_target_.size(); ++t)
                most_on_one_target_ =
                    std::max(most_on_one_target_, made_on_target_[t] += piece.on_target[t]);
        }
        // Where each piece's records start in each part: as a walk through
        // them all would have made them, the pieces in order.
        for (std::size_t p = 0; p < parts; ++p) {
            std::size_t start = 0;
            for (std::size_t c = 0; c < count; ++c) {
                starts_[c * parts + p] = static_cast<std::uint32_t>(start);
                start += made[c]->records(p);
            }
            // Part indexes are 32-bit (compute/fight/states.h): a part past
            // them could not be held anyway.
            if (start > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
        }
        pieces_ = pieces;
        share(parts, [&](counting_walk&, std::size_t p) { next.join(p, made); });
        return true;
    }

    void end_turn(const step_states&, std::size_t k, const step_states& next) {
        measure_.most_bytes = std::max(measure_.most_bytes, next_bytes());
        check_states(k, distinct_);
        turn_measure& m = measure_.turns.emplace_back();
        m.records.resize(next.parts());
        for (std::size_t p = 0; p < next.parts(); ++p) m.records[p] = next.records(p);
        m.pieces = std::move(pieces_);
        m.starts = std::move(starts_);
    }

    // The states after the last turn, k the turns: each a group of its own.
    void end_walk(const step_states& last, std::size_t k) {
        const std::vector<std::size_t> pieces = pieces_of(last, threads(), limits_.piece_records);
        std::vector<std::size_t> states(pieces.size() - 1, 0);
        const auto count = [&](counting_walk& w, std::size_t c) {
            for (std::size_t p = pieces[c]; p < pieces[c + 1]; ++p) {
                w.gather(last, p);
                states[c] += w.groups_.size();
            }
        };
        if (states.size() == 1)
            count(*this, 0);
        else
            share(states.size(), count);
        std::size_t all = 0;
        for (std::size_t n : states) all += n;
        check_states(k, all);
    }
    void end_run() {}

    void passing_on(const step_states& live, std::size_t k, std::size_t p, std::size_t g) {
        count_group(live, k, p, g, -1, 1, 1);
    }
    void weigh_passed_on(std::uint32_t*, const step_states&, std::size_t, std::size_t) {}

    void attacking(const step_states& live, std::size_t k, std::size_t p, std::size_t g,
                   const fight_attack&, bool fall_stays) {
        count_group(live, k, p, g, groups_.target(g), outcomes_.standing + (fall_stays ? 1 : 0),
                    outcomes_.held);
    }
    void weigh_hit(std::uint32_t*, const step_states&, std::size_t, std::uint32_t, std::uint32_t) {}
    void weigh_left(std::uint32_t*, std::size_t) {}
    void weigh_fall(std::uint32_t*) {}
    void end_fight(const acting_turn&) {}

    // The bytes of the step the turn works from and of the records it has
    // made so far.
    std::uint64_t next_bytes() const {
        return working_bytes_ + records_made_ * std::uint64_t{next_record_bytes_};
    }

    // Group g of part p on turn k, before it makes its records: t its
    // target, made the records it makes, distinct its distinct states.
    void count_group(const step_states& live, std::size_t k, std::size_t p, std::size_t g, int t,
                     std::uint64_t made, std::size_t distinct) {
        distinct_ += distinct;
        records_made_ += made;
        if (t < 0) {
            assert(made == 1);
            ++records_kept_;
        } else {
            most_on_one_target_ = std::max(most_on_one_target_, entry(made_on_target_, t) += made);
        }
        if (tally_ != nullptr) {
            if (tally_->passed.load(std::memory_order_relaxed)) throw turn_passes{};
            untold_made_ += made;
            if (t < 0)
                ++untold_kept_;
            else
                entry(untold_on_target_, t) += made;
            if (untold_made_ >= tally_every) tell_tally();
            return;
        }
        const std::uint64_t at_least = std::uint64_t{records_kept_} + most_on_one_target_;
        const std::uint64_t bytes = next_bytes();
        if (at_least <= limits_.states && bytes <= limits_.bytes) {
            if (room_.hold(bytes)) return;
            no_room();
        }
        measure_.most_bytes = std::max(measure_.most_bytes, bytes);
        for (++g; g < groups_.size(); ++g) distinct_ += distinct_states(live, k, p, g);
        for (++p; p < live.parts(); ++p) distinct_ += count_part(live, k, p);
        check_states(k, distinct_);
        if (at_least > limits_.states) too_many_states(k, at_least, true);
        too_many_bytes(k, live.records(), bytes);
    }

    [[noreturn]] void no_room() const {
        exact_refusal why;
        why.kind = refusal_kind::beside_others;
        why.fight = s_.name;
        why.rounds = s_.rounds;
        throw fight_too_large(std::move(why));
    }

    // A piece's counts since it last told them, added to the tally's, and
    // the tally's against the limits, as count_group holds a walk through
    // every piece to them.
    void tell_tally() {
        turn_tally& tally = *tally_;
        const std::uint64_t kept = tally.kept += untold_kept_;
        const std::uint64_t made = tally.made += untold_made_;
        std::uint64_t most_on_one_target = 0;
        for (std::size_t t = 0; t < untold_on_target_.size(); ++t) {
            std::uint64_t& untold = untold_on_target_[t];
            most_on_one_target =
                std::max(most_on_one_target,
                         untold == 0 ? tally.on_target[t].load() : tally.on_target[t] += untold);
            untold = 0;
        }
        untold_kept_ = untold_made_ = 0;
        const std::uint64_t bytes = tally.working_bytes + made * tally.record_bytes;
        if (kept + most_on_one_target > limits_.states || bytes > limits_.bytes) {
            tally.passed = true;
            throw turn_passes{};
        }
        if (!room_.hold(bytes)) no_room();
    }

    // The distinct states of group g: its target's distinct HPs, or one.
    std::size_t distinct_states(const step_states& live, std::size_t k, std::size_t p,
                                std::size_t g) {
        const int t = groups_.target(g);
        if (t < 0) return 1;
        gather_hp(live, p, g);
        outcomes_.work_out(target_hp_, *s_.attack(acting_[k].attacker, acting_[k].round, t), 1,
                           false);
        return outcomes_.held;
    }

    std::size_t count_part(const step_states& live, std::size_t k, std::size_t p) {
        gather(live, p);
        std::size_t states = 0;
        for (std::size_t g = 0; g < groups_.size(); ++g) states += distinct_states(live, k, p, g);
        return states;
    }

    // Step k's states, those turn k - 1 made, against the limit (the one
    // state a fight starts with always fits).
    void check_states(std::size_t k, std::size_t states) {
        measure_.most_states = std::max(measure_.most_states, states);
        if (k > 0 && states > limits_.states) too_many_states(k - 1, states, false);
    }

    // Refused at turn k, against the budget of its limits.
    exact_refusal refused_at(refusal_kind kind, std::size_t k) const {
        exact_refusal why = this->refused(kind, acting_[k].round);
        why.attacker = entry(s_.fighters, acting_[k].attacker).name;
        why.budget = limits_.bytes;
        return why;
    }

    [[noreturn]] void too_many_states(std::size_t k, std::uint64_t states, bool at_least) const {
        exact_refusal why = refused_at(refusal_kind::states, k);
        why.states = states;
        why.at_least = at_least;
        why.state_limit = limits_.states;
        throw fight_too_large(std::move(why));
    }

    [[noreturn]] void too_many_bytes(std::size_t k, std::size_t from, std::uint64_t bytes) const {
        exact_refusal why = refused_at(refusal_kind::bytes, k);
        why.bytes = bytes;
        why.records_made = records_made_;
        why.made_record_bytes = record_bytes(layout_, exponent_ + 1);
        why.records_from = from;
        why.from_record_bytes = record_bytes(layout_, exponent_);
        throw fight_too_large(std::move(why));
    }

    const exact_limits& limits_;
    shared_room& room_;
    fight_measure measure_;
    // Turn k's counts so far: step k's distinct states and the records of
    // groups that keep their state (their attacker fallen), one a group of
    // its records; the records it makes, and those of the attacks on each
    // target, and the most of them (in 64 bits: a group of a few thousand
    // records may make billions).
    std::size_t distinct_ = 0, records_kept_ = 0;
    std::uint64_t records_made_ = 0, most_on_one_target_ = 0;
    std::vector<std::uint64_t> made_on_target_;
    std::uint64_t working_bytes_ = 0;      // of the step it works from
    std::uint32_t next_record_bytes_ = 0;  // of a record it makes
    // A turn shared in pieces: its pieces and where their records start
    // (turn_measure).
    std::vector<std::size_t> pieces_;
    std::vector<std::uint32_t> starts_;
    // The records each piece of a turn makes, kept from turn to turn for
    // their room.
    std::vector<std::unique_ptr<step_states>> piece_steps_;
    // A helper on a piece: the turn's tally, and the counts it has not yet
    // told it.
    turn_tally* tally_ = nullptr;
    std::uint64_t untold_kept_ = 0, untold_made_ = 0;
    std::vector<std::uint64_t> untold_on_target_;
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
    // Another sum, whatever its exponent: a thread's sum of the same outcome.
    void add(const exact_sum& other) {
        if (other.exponent >= exponent)
            add(other.value, other.exponent);
        else
            value += other.at(exponent);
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

// By default the sums settle as seldom as a column allows.
static_assert(exact_limits{}.settle_every == products_per_settle);

// The second walk: the weights, in parts of the sizes the counting walk
// found. Sums of weights are taken in 64-bit columns (compute/fight/weights.h).
class weighing_walk : public fight_walk<weighing_walk> {
  public:
    weighing_walk(const fight_setup& s, const exact_limits& limits, const fight_measure& measure,
                  fight_threads* threads)
        : fight_walk(s, limits.bytes, threads),
          limits_(limits),
          settle_every_(std::clamp<std::uint32_t>(limits.settle_every, 1, products_per_settle)),
          measure_(measure),
          heroes_in_(std::size_t(s.rounds)),
          foes_in_(std::size_t(s.rounds)),
          fighter_sums_(s.fighters.size()) {}

    fight_odds odds() const;

  private:
    friend class fight_walk<weighing_walk>;

    static int kept_limbs(int limbs) { return limbs; }
    static constexpr bool asks_every_hp = true;
    std::unique_ptr<weighing_walk> helper() const {
        return std::make_unique<weighing_walk>(s_, limits_, measure_, nullptr);
    }
    void weigh_start(std::uint32_t* weight) { weight[0] = 1; }

    // A turn's sums of what its attacker deals come from every record it
    // reads, unsettled: 2^31 records of 32-bit limbs keep them below 2^63.
    static constexpr std::size_t most_unsettled = std::size_t{1} << 31;

    void begin_turn(const step_states& live, std::size_t k, step_states& next) {
        assert(live.records() < most_unsettled);
        (void)live;
        const turn_measure& m = measure_.turns[k];
        for (std::size_t p = 0; p < next.parts(); ++p) next.fill(p, m.records[p]);
        attacked_columns_.assign(std::size_t(fighter_count_) * std::size_t(limbs_), 0);
    }

    void work_out_turn(const step_states& live, std::size_t k, step_states& next,
                       const turn_groups& next_groups) {
        const turn_measure& m = measure_.turns[k];
        if (m.pieces.empty()) {
            step_writer out(next, nullptr);
            take_parts(live, k, 0, live.parts(), out, next_groups);
            return;
        }
        share(m.pieces.size() - 1, [&](weighing_walk& h, std::size_t c) {
            h.attacked_columns_.assign(std::size_t(fighter_count_) * std::size_t(limbs_), 0);
            step_writer out(next, &m.starts[c * next.parts()]);
            h.take_parts(live, k, m.pieces[c], m.pieces[c + 1], out, next_groups);
            h.deal(k);
        });
    }

    void end_turn(const step_states&, std::size_t k, const step_states&) { deal(k); }

    // The damage the attacker deals on the turn, of the records this walk
    // took: the weight of the records that attack each target times the
    // attack's total.
    void deal(std::size_t k) {
        const acting_turn turn = acting_[k];
        std::vector<std::uint32_t> attacked(static_cast<std::size_t>(limbs_));
        for (int t = 0; t < fighter_count_; ++t) {
            const fight_attack* a = s_.attack(turn.attacker, turn.round, t);
            if (a == nullptr) continue;
            take_sum(attacked.data(), attacked_on(t), limbs_);
            entry(fighter_sums_, turn.attacker)
                .dealt.add(whole_of(attacked.data(), limbs_) * a->total, exponent_ + 1);
        }
    }

    // After the last turn: undecided.
    void end_walk(const step_states& last, std::size_t) {
        const std::vector<std::size_t> pieces = pieces_of(last, threads(), limits_.piece_records);
        const auto end = [&](weighing_walk& w, std::size_t c) {
            for (std::size_t p = pieces[c]; p < pieces[c + 1]; ++p)
                for (std::uint32_t r = 0; r < last.records(p); ++r)
                    w.end_in(key_of(last, p, r), weight_of(last, p, r), limbs_for(w.exponent_),
                             w.exponent_, &w.undecided_);
        };
        if (pieces.size() == 2)
            end(*this, 0);
        else
            share(pieces.size() - 1, end);
    }

    // Every helper's sums added to this walk's.
    void end_run() {
        if (!helpers_) return;
        for (const std::unique_ptr<weighing_walk>& h : helpers_->all()) {
            for (std::size_t r = 0; r < heroes_in_.size(); ++r) {
                heroes_in_[r].add(h->heroes_in_[r]);
                foes_in_[r].add(h->foes_in_[r]);
            }
            undecided_.add(h->undecided_);
            for (const auto& [who, sum] : h->standing_) standing_[who].add(sum);
            for (std::size_t f = 0; f < fighter_sums_.size(); ++f) {
                exact_fighter& into = fighter_sums_[f];
                into.dealt.add(h->fighter_sums_[f].dealt);
                for (const auto& [hp, sum] : h->fighter_sums_[f].hp_left) into.hp_left[hp].add(sum);
            }
        }
    }

    void passing_on(const step_states&, std::size_t, std::size_t, std::size_t) {}

    // A group whose attacker has fallen: each weight times 2^15 for the
    // draw it did not take, summed.
    void weigh_passed_on(std::uint32_t* weight, const step_states& live, std::size_t p,
                         std::size_t g) {
        if (groups_.end(g) - groups_.begin(g) == 1) {
            set_times_draws(weight, next_limbs_, weight_of(live, p, *groups_.begin(g)), limbs_);
            return;
        }
        std::uint64_t* columns = zeroed(passed_on_columns_, std::size_t(next_limbs_));
        std::uint32_t room = settle_every_;
        for (const std::uint32_t* r = groups_.begin(g); r != groups_.end(g); ++r) {
            if (room-- == 0) {
                settle(columns, next_limbs_);
                room = settle_every_ - 1;
            }
            add_columns(columns, weight_of(live, p, *r), limbs_, draw_count);
        }
        take_sum(weight, columns, next_limbs_);
    }

    void attacking(const step_states& live, std::size_t, std::size_t p, std::size_t g,
                   const fight_attack& a, bool) {
        weigh_falls(live, p, g, a);
        if (outcomes_.in_place && outcomes_.last >= outcomes_.first) sum_in_place(live, p, g, a);
    }

    void weigh_hit(std::uint32_t* weight, const step_states& live, std::size_t p, std::uint32_t r,
                   std::uint32_t w) {
        set_product(weight, next_limbs_, weight_of(live, p, r), limbs_, w);
    }

    void weigh_left(std::uint32_t* weight, std::size_t j) {
        take_sum(weight, &standing_columns_[j], next_limbs_, standing_span());
    }

    void weigh_fall(std::uint32_t* weight) {
        take_sum(weight, fallen_columns_.data(), next_limbs_);
    }

    // The fight ends: the attacker's side wins in this round.
    void end_fight(const acting_turn& turn) {
        ended_weight_.resize(std::size_t(next_limbs_));
        take_sum(ended_weight_.data(), fallen_columns_.data(), next_limbs_);
        exact_sum& won =
            entry(entry(s_.fighters, turn.attacker).hero ? heroes_in_ : foes_in_, turn.round);
        end_in(key_.data(), ended_weight_.data(), next_limbs_, exponent_ + 1, &won);
    }

    const std::uint32_t* weight_of(const step_states& live, std::size_t p, std::uint32_t r) const {
        return live.weights(p) + std::size_t{r} * std::size_t(live.limbs());
    }
    std::uint64_t* attacked_on(int t) {
        return &attacked_columns_[std::size_t(t) * std::size_t(limbs_)];
    }
    // The standing HPs of the group's attack, first to last.
    std::size_t standing_span() const {
        return static_cast<std::size_t>(outcomes_.last - outcomes_.first + 1);
    }

    // Sums come from columns kept all zero: each sum taken is cleared.
    static std::uint64_t* zeroed(std::vector<std::uint64_t>& columns, std::size_t size) {
        if (columns.size() < size) columns.resize(size, 0);
        return columns.data();
    }

    // The weight of the group's records that attack the target, and of
    // those that the attack leaves fallen.
    void weigh_falls(const step_states& live, std::size_t p, std::size_t g, const fight_attack& a) {
        std::uint64_t* falls = zeroed(fallen_columns_, std::size_t(next_limbs_));
        std::uint64_t* attacked = attacked_on(groups_.target(g));
        std::uint32_t room = settle_every_;
        std::size_t i = 0;
        const std::uint32_t* const end = groups_.end(g);
        for (const std::uint32_t* r = groups_.begin(g); r != end; ++r, ++i) {
            if (room-- == 0) {
                settle(falls, next_limbs_);
                room = settle_every_ - 1;
            }
            // These weights' first reading: a later record's on its way.
            constexpr int ahead = 4;
            if (end - r > ahead) {
                const char* later = reinterpret_cast<const char*>(weight_of(live, p, r[ahead]));
                for (int b = 0; b < limbs_ * 4; b += 64) __builtin_prefetch(later + b);
            }
            const std::uint32_t* weight = weight_of(live, p, *r);
            const std::size_t standing = outcomes_.below(a, target_hp_[i]);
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
        const std::size_t span = standing_span();
        const std::size_t width = static_cast<std::size_t>(o.high - o.low + 1);
        const std::size_t range =
            static_cast<std::size_t>(a.damages.back().damage - a.damages.front().damage + 1);
        constexpr std::uint64_t row_cost = 8;  // a row's start, in products
        zeroed(standing_columns_, span * std::size_t(next_limbs_));
        // Either way's products, in 64 bits: 2,048 records and damages 2^21
        // apart pass 2^32.
        const std::uint64_t by_hp = std::uint64_t{a.damages.size()} * (width + row_cost);
        const std::uint64_t by_damage = std::uint64_t{target_hp_.size()} * (range + row_cost);
        if (by_hp <= by_damage)
            sum_by_hp(live, p, g, a, span, width);
        else
            sum_by_damage(live, p, g, a, span, range);
    }

    void sum_by_hp(const step_states& live, std::size_t p, std::size_t g, const fight_attack& a,
                   std::size_t span, std::size_t width) {
        const attack_outcomes& o = outcomes_;
        const std::size_t limbs = std::size_t(limbs_);
        rows_.assign(width * limbs, 0);
        std::size_t i = 0;
        if (o.held == target_hp_.size()) {
            for (const std::uint32_t* r = groups_.begin(g); r != groups_.end(g); ++r, ++i) {
                const std::uint32_t* weight = weight_of(live, p, *r);
                std::uint32_t* column = &rows_[static_cast<std::size_t>(target_hp_[i] - o.low)];
                for (std::size_t l = 0; l < limbs; ++l) column[l * width] = weight[l];
            }
        } else {
            // HPs held by two records: their weights summed, carries settled.
            wide_rows_.assign(width * limbs, 0);
            for (const std::uint32_t* r = groups_.begin(g); r != groups_.end(g); ++r, ++i) {
                const std::uint32_t* weight = weight_of(live, p, *r);
                std::uint64_t* column =
                    &wide_rows_[static_cast<std::size_t>(target_hp_[i] - o.low)];
                for (std::size_t l = 0; l < limbs; ++l) column[l * width] += weight[l];
            }
            for (std::size_t x = 0; x < width; ++x) settle(&wide_rows_[x], limbs_, width);
            std::copy(wide_rows_.begin(), wide_rows_.end(), rows_.begin());
        }
        // A sum takes one product of each damage, below 2^15 in all.
        for (const hit_damage& d : a.damages) {
            const std::int64_t shift = o.low - d.damage - o.first;
            const std::size_t from = static_cast<std::size_t>(std::max<std::int64_t>(0, -shift));
            if (from >= width) continue;
            row_sums_.rows_times(
                &standing_columns_[static_cast<std::size_t>(shift + std::int64_t(from))], span,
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
        std::uint32_t room = settle_every_;
        std::size_t i = 0;
        for (const std::uint32_t* r = groups_.begin(g); r != groups_.end(g); ++r, ++i) {
            if (room-- == 0) {
                for (std::size_t j = 0; j < span; ++j)
                    settle(&standing_columns_[j], next_limbs_, span);
                room = settle_every_ - 1;
            }
            const std::int64_t lowest = target_hp_[i] - most - o.first;  // the sum of damage most
            const std::size_t from = static_cast<std::size_t>(std::max<std::int64_t>(0, -lowest));
            if (from >= range) continue;
            row_sums_.row_times_each(
                &standing_columns_[static_cast<std::size_t>(lowest + std::int64_t(from))], span,
                &by_damage_[from], limbs_, range - from, weight_of(live, p, *r));
        }
    }

    void end_in(const std::uint32_t* key, const std::uint32_t* weight, int limbs, int e,
                exact_sum* outcome) {
        const cpp_int w = whole_of(weight, limbs);
        outcome->add(w, e);
        std::uint32_t standing = 0;
        for (int f = 0; f < fighter_count_; ++f) {
            const std::uint32_t hp = layout_.hp(key, f);
            entry(fighter_sums_, f).hp_left[static_cast<std::int32_t>(hp)].add(w, e);
            standing |= std::uint32_t{hp > 0} << f;
        }
        standing_[standing].add(w, e);
    }

    const exact_limits& limits_;
    // Never more than a column can take, and at least one.
    const std::uint32_t settle_every_;
    const fight_measure& measure_;
    const row_sums& row_sums_ = best_row_sums();
    // Sums in 64-bit columns, a column a limb: of a group whose attacker
    // has fallen; of the group's records the attack leaves fallen; of each
    // target's attacked records on the turn (limbs_ columns a target); and
    // of each HP left standing, from outcomes_.first (a row of HPs a limb).
    std::vector<std::uint64_t> passed_on_columns_, fallen_columns_, attacked_columns_,
        standing_columns_;
    // The group's weights laid out by HP from outcomes_.low, a row a limb
    // (wide_rows_: while two records' weights are summed), for sum_by_hp;
    // the attack's weight of each damage, from the most, for sum_by_damage.
    std::vector<std::uint64_t> wide_rows_;
    std::vector<std::uint32_t> rows_, by_damage_;
    std::vector<std::uint32_t> ended_weight_;     // of a fight that ends on the turn
    std::vector<exact_sum> heroes_in_, foes_in_;  // each round's wins
    exact_sum undecided_;
    std::map<std::uint32_t, exact_sum> standing_;  // the end states, by who stands
    std::vector<exact_fighter> fighter_sums_;
};

fight_odds weighing_walk::odds() const {
    fight_odds o;
    o.most_states = measure_.most_states;
    o.most_bytes = measure_.most_bytes;
    const cpp_int whole = cpp_int(1) << (draw_bits * exponent_);
    cpp_int heroes = 0, foes = 0, rounds = undecided_.at(exponent_) * s_.rounds;
    for (std::size_t r = 0; r < std::size_t(s_.rounds); ++r) {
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
    for (const exact_fighter& f : fighter_sums_) {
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
    std::vector<std::pair<std::uint32_t, estimate>> by_standing;
    for (const auto& [who, sum] : standing_) by_standing.push_back({who, {sum.chance()}});
    o.survivors = end_states(s_, std::move(by_standing));
    return o;
}

fight_measure measured(const fight_setup& s, const exact_limits& limits, shared_room& room,
                       fight_threads& threads) {
    counting_walk counted(s, limits, room, &threads);
    counted.run();
    return std::move(counted).measured();
}

}  // namespace

fight_size measure_fight(const fight_setup& s, const exact_limits& limits, unsigned threads) {
    shared_room room(limits);
    fight_threads shared(threads);
    const fight_measure m = measured(s, limits, room, shared);
    return {m.most_states, m.most_bytes};
}

fight_odds work_out_fight(const fight_setup& s, const exact_limits& limits, unsigned threads) {
    // The room taken beside other fights is held until the weights are
    // worked out.
    shared_room room(limits);
    fight_threads shared(threads);
    const fight_measure measure = measured(s, limits, room, shared);
#ifdef __GLIBC__
    // The keys the first walk's threads held, given back to the system
    // before the weights take their room: the C library would keep much of
    // what each thread freed for that thread.
    if (shared.started()) malloc_trim(0);
#endif
    weighing_walk weighed(s, limits, measure, &shared);
    weighed.run();
    return weighed.odds();
}

}  // namespace tarnvale_balance
