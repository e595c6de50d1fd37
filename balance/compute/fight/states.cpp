/*
 * Packs the fighters' HPs into keys, tags each key with the group its state joins on a turn, works
 * out the HPs an attack can leave, and stores and gathers the records. The two ways to a tag,
 * turn_groups::tag from a whole key and outcome_tags::tag from one changed HP, must agree bit for
 * bit, because part_groups::gather compares tags before keys. A tag's low four bits give the
 * target, its top bits the part in step_states, and the bits above the target the first slot that
 * gather tries. The attack code relies on damages sorted upwards and not empty, negative ones
 * being heals.
 */
#include "compute/fight/states.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <limits>
#include <new>
#include <span>

#include "compute/table_index.h"

namespace tarnvale_balance::exact {

namespace {

// The most HP fighter f can reach: its max HP and every heal it could take.
std::int64_t highest_hp(const fight_setup& s, int f) {
    std::int64_t hp = entry(s.fighters, f).max_hp;
    for (int a = 0; a < static_cast<int>(s.fighters.size()); ++a)
        for (int round = 0; round < s.rounds; ++round) {
            const fight_attack* attack = s.attack(a, round, f);
            // The front damage is the least, so it is the largest heal: -5 adds 5, while 3 adds
            // nothing. Every heal is counted at its fullest, so the sum may exceed what a fight
            // reaches but does not fall short of it.
            if (attack != nullptr) hp += std::max(0, -attack->damages.front().damage);
        }
    return hp;
}

}  // namespace

// --- Keys ------------------------------------------------------------------------------

state_layout::state_layout(const fight_setup& s) {
    // Starting as if a word were full makes the first field open word 0.
    int used = word_bits;  // bits of the current word
    for (int f = 0; f < static_cast<int>(s.fighters.size()); ++f) {
        // The bits needed for the highest HP itself: 100 takes 7 bits, with mask 127.
        const int bits =
            static_cast<int>(std::bit_width(static_cast<std::uint64_t>(highest_hp(s, f))));
        // A field never straddles two words, so one shift and one mask read it. With fields of 7
        // bits, four fill 28 bits and the fifth opens the next word at shift 0.
        if (used + bits > word_bits) {
            ++words_;
            used = 0;
        }
        // Shifting a 32-bit value by 32 is undefined, so a field as wide as the word gets its mask
        // directly.
        field_.push_back({words_ - 1, used, bits == word_bits ? ~0u : (1u << bits) - 1});
        used += bits;
    }
    const auto words = static_cast<std::size_t>(words_);
    // One row of words for each f from -1 up, row f + 1 for fighter f. Row 0 stays all ones. Bits
    // outside every field are kept too, so keys that should match must agree in them as well.
    kept_.assign(static_cast<std::size_t>(fighters() + 1) * words, ~0u);
    for (int f = 0; f < fighters(); ++f)
        kept_[static_cast<std::size_t>(f + 1) * words +
              static_cast<std::size_t>(field_of(f).word)] &=
            ~(field_of(f).mask << field_of(f).shift);
}

// --- Tags -------------------------------------------------------------------------------

turn_groups::turn_groups(const fight_setup& s, const state_layout& layout, int attacker)
    : s_(s), layout_(layout), attacker_(attacker) {
    // Word numbers here run down from -1 (no target), so they never coincide with a key's own
    // words, which count from 0.
    for (int t = -1; t < static_cast<int>(fighter_limit); ++t)
        target_hash_[t + 1] = word_hash(-2 - t, 0);
}

namespace {

// A key's HPs as choose_target reads them.
struct key_hp {
    const state_layout& layout;
    const std::uint32_t* key;
    std::uint32_t operator[](int f) const { return layout.hp(key, f); }
};

}  // namespace

int turn_groups::target(const std::uint32_t* key) const {
    // The test for -1 must come first, since hp() would index the fields with it.
    if (attacker_ < 0 || layout_.hp(key, attacker_) == 0) return -1;
    return choose_target(s_, attacker_, key_hp{layout_, key});
}

std::uint32_t turn_groups::hash_but(const std::uint32_t* key, int target, int word) const {
    // Exclusive or lets the words join in any order, so a caller can leave one out and add its
    // hash later. Word -1 leaves none out.
    std::uint32_t h = target_hash(target);
    const std::uint32_t* keep = layout_.kept(target);
    for (int w = 0; w < layout_.words(); ++w)
        if (w != word) h ^= word_hash(w, key[w] & keep[w]);
    return h;
}

std::uint32_t turn_groups::tag(const std::uint32_t* key) const {
    // The target is chosen with its HP in view, but that HP is then masked out of the hash, so
    // states that differ in it alone share a tag.
    const int t = target(key);
    return tag_of(hash_but(key, t, -1), t);
}

// Settles once for the group all that does not depend on the outcome, so that tag() hashes at most
// one word. The target must be a real fighter, as word_of indexes by it. Its HP in the given key
// has no effect: it is replaced, masked out or overwritten wherever it would count.
outcome_tags::outcome_tags(const turn_groups& next, const std::uint32_t* key, int target)
    : layout_(next.layout_), t_(target), word_(layout_.word_of(target)) {
    const fight_setup& s = next.s_;
    const int a = next.attacker_;
    // Its target is the same for every outcome, but where the attacker
    // goes for the weakest foe and the target is one.
    weakest_ = a >= 0 && a != t_ && layout_.hp(key, a) > 0 &&
               entry(s.fighters, a).target == target_rule::weakest &&
               entry(s.fighters, t_).hero != entry(s.fighters, a).hero;
    if (!weakest_) {
        std::uint32_t standing[fighter_limit];
        // The target counts as standing with 1 HP, because these tags are only for outcomes that
        // leave it standing. That also holds when the target is the next attacker itself.
        for (int f = 0; f < layout_.fighters(); ++f) standing[f] = f == t_ ? 1 : layout_.hp(key, f);
        chosen_ = a < 0 || standing[a] == 0 ? -1 : choose_target(s, a, standing);
    } else {
        for (int f = 0; f < layout_.fighters(); ++f) {
            const std::uint32_t hp = layout_.hp(key, f);
            if (f == t_ || entry(s.fighters, f).hero == entry(s.fighters, a).hero || hp == 0)
                continue;
            // The strict comparison gives a tie to the lower index, and tag() must break ties the
            // same way.
            if (chosen_ < 0 || hp < least_) {
                chosen_ = f;
                least_ = hp;
            }
        }
    }
    // This tag masks out the target's own HP, so one value serves every outcome.
    if (weakest_ || chosen_ == t_) own_ = turn_groups::tag_of(next.hash_but(key, t_, -1), t_);
    if (chosen_ != t_) {
        // The hash lacks only the word that changes. The target's old bits may remain in rest_, as
        // with_hp clears them before setting the new HP.
        base_ = next.hash_but(key, chosen_, word_);
        rest_ = layout_.without(key, word_, chosen_);
    }
}

std::uint32_t outcome_tags::tag(std::uint32_t hp) const {
    // With chosen_ 2 and least_ 10, a target 1 left with 10 HP is attacked again, while a target 3
    // left with 10 is passed over for fighter 2.
    const bool own =
        weakest_ ? chosen_ < 0 || hp < least_ || (hp == least_ && t_ < chosen_) : chosen_ == t_;
    if (own) return own_;
    return turn_groups::tag_of(
        base_ ^ turn_groups::word_hash(word_, layout_.with_hp(rest_, t_, hp)), chosen_);
}

// --- Outcomes -----------------------------------------------------------------------

namespace {

constexpr int word_bits = attack_outcomes::word_bits;

// out |= in shifted up by shift bits (down, when negative, dropping the
// bits that leave the bottom). out is as long as the HPs a hit can leave:
// every set bit of in lands inside it, but a word of in may reach past it
// with nothing but zeros there, so no word is written beyond out's end.
void or_shifted(std::span<std::uint32_t> out, const std::vector<std::uint32_t>& in,
                std::int64_t shift) {
    const std::size_t words = in.size();
    if (shift >= 0) {
        const auto w = static_cast<std::size_t>(shift / word_bits);
        const auto b = static_cast<int>(shift % word_bits);
        for (std::size_t i = 0; i < words; ++i) {
            // Words of zeros are skipped because they may lie past the end of out.
            if (in[i] == 0) continue;
            assert(i + w < out.size());
            out[i + w] |= in[i] << b;
            // The bits pushed out at the top go to the next word. With b = 0 there are none, and a
            // shift by 32 would be undefined.
            if (b != 0 && (in[i] >> (word_bits - b)) != 0) {
                assert(i + w + 1 < out.size());
                out[i + w + 1] |= in[i] >> (word_bits - b);
            }
        }
        return;
    }
    const auto w = static_cast<std::size_t>(-shift / word_bits);
    const auto b = static_cast<int>(-shift % word_bits);
    // The words below w fall off the bottom whole. A shift of -37 gives w = 1 and b = 5, so word 1
    // lands in word 0 without its low five bits, and word 2 fills the top five.
    for (std::size_t i = w; i < words; ++i) {
        std::uint32_t bits = in[i] >> b;
        if (b != 0 && i + 1 < words) bits |= in[i + 1] << (word_bits - b);
        if (i - w >= out.size()) {
            assert(bits == 0);
            break;
        }
        out[i - w] |= bits;
    }
}

}  // namespace

void attack_outcomes::work_out(const std::vector<std::int32_t>& hp, const fight_attack& a,
                               int next_limbs, bool tables) {
    // The HPs must not be empty, since both iterators are read at once. Duplicates are allowed.
    const auto [lo, hi] = std::minmax_element(hp.begin(), hp.end());
    low = *lo;
    high = *hi;
    const std::int64_t least = a.damages.front().damage, most = a.damages.back().damage;
    // Damage equal to the HP fells the target, so only HPs from 1 up count as standing. HPs 10 to
    // 20 under damages 3 to 12 give falls, first 1 and last 17.
    falls = low <= most;
    first = std::max<std::int64_t>(1, low - most);
    last = high - least;
    const std::int64_t span = last - first + 1;
    const std::int64_t pairs =
        static_cast<std::int64_t>(hp.size()) * static_cast<std::int64_t>(a.damages.size());
    // Working by HP costs a bit and a sum for each HP in the span, so it must not be far wider
    // than the pairs that fill it: 3 HPs and 5 damages allow a span of 124. The second test caps
    // the limbs of the sums.
    in_place = span <= 4 * pairs + 64 && span * next_limbs <= (std::int64_t{1} << 22);
    // HPs close together as bits (and their damages below in a table), else sorted.
    const bool close = in_place || high - low <= word_bits * static_cast<std::int64_t>(hp.size());
    // In place needs the marks in any case, since or_shifted reads them below.
    held = close ? mark(hp) : sort_out(hp);
    // An empty table is what sends below() to its search, so one left from an earlier group must
    // go.
    below_.clear();
    if (close && tables) count_below(a);
    standing = 0;
    reached.clear();
    // Even the least damage fells the highest HP, so nothing is left standing.
    if (last < first) return;
    if (!in_place) {
        for (std::int32_t h : hp) standing += below(a, h);
        return;
    }
    reached.assign(static_cast<std::size_t>(span / word_bits + 1), 0);
    // Bit i stands for HP low + i before the hit and for first + i after it. With low 10, first 1
    // and damage 3 the shift is 6, so HP 10 lands on bit 6, which is HP 7. HPs brought to 0 or
    // less drop off the bottom.
    for (const hit_damage& d : a.damages) or_shifted(reached, members_, low - d.damage - first);
    for (std::uint32_t bits : reached) standing += static_cast<std::uint64_t>(std::popcount(bits));
}

std::size_t attack_outcomes::mark(const std::vector<std::int32_t>& hp) {
    const auto from = static_cast<std::int32_t>(low);
    members_.assign(static_cast<std::size_t>((high - low) / word_bits + 1), 0);
    for (std::int32_t h : hp) {
        const auto x = static_cast<std::uint32_t>(h - from);
        // Equal HPs set the same bit, so the count below is of distinct ones.
        members_[x / word_bits] |= 1u << (x % word_bits);
    }
    std::size_t count = 0;
    for (std::uint32_t bits : members_) count += static_cast<std::size_t>(std::popcount(bits));
    return count;
}

std::size_t attack_outcomes::sort_out(const std::vector<std::int32_t>& hp) {
    sorted_ = hp;
    std::sort(sorted_.begin(), sorted_.end());
    return static_cast<std::size_t>(std::unique(sorted_.begin(), sorted_.end()) - sorted_.begin());
}

void attack_outcomes::count_below(const fight_attack& a) {
    below_.resize(static_cast<std::size_t>(high - low + 1));
    // Both damages and HPs rise, so k never steps back. With low 5 and damages 3, 5 and 6, HPs 5,
    // 6 and 7 get 1, 2 and 3.
    std::size_t k = 0;
    for (std::size_t x = 0; x < below_.size(); ++x) {
        while (k < a.damages.size() && a.damages[k].damage < low + std::int64_t(x)) ++k;
        below_[x] = static_cast<std::uint32_t>(k);
    }
}

std::size_t attack_outcomes::below_by_search(const fight_attack& a, std::int32_t hp) {
    return static_cast<std::size_t>(
        std::lower_bound(a.damages.begin(), a.damages.end(), hp,
                         [](const hit_damage& d, std::int32_t h) { return d.damage < h; }) -
        a.damages.begin());
}

// --- Groups and parts ------------------------------------------------------------------

void part_groups::gather(const std::uint32_t* records, std::size_t count, int stride,
                         const state_layout& layout) {
    // At least twice as many slots as records, so a probe always meets an empty slot and ends: 10
    // records get 32. A power of two lets the mask wrap the index.
    const std::size_t size = std::bit_ceil(std::max<std::size_t>(16, 2 * count));
    const std::size_t mask = size - 1;
    slots_.assign(size, 0);
    group_of_.resize(count);
    // Every record may turn out to be a group of its own, hence room for count groups.
    first_.resize(count);
    tags_.resize(count);
    std::uint32_t* const slots = slots_.data();
    std::uint32_t groups = 0;
    for (std::size_t r = 0; r < count; ++r) {
        const std::uint32_t* record = records + r * static_cast<std::size_t>(stride);
        const std::uint32_t tag = record[0];
        const int target = turn_groups::target_of(tag);
        // The low bits hold only the target, so they would crowd the records into few slots.
        std::size_t at = (tag >> turn_groups::target_bits) & mask;
        for (;; at = (at + 1) & mask) {
            const std::uint32_t g = slots[at];
            if (g == 0) {
                slots[at] = ++groups;
                first_[groups - 1] = static_cast<std::uint32_t>(r);
                tags_[groups - 1] = tag;
                group_of_[r] = groups - 1;
                break;
            }
            // Different groups can share a tag, so the keys decide. The tag is compared first as
            // the cheaper test, and the + 1 steps over it to the key.
            if (tags_[g - 1] == tag &&
                layout.same_but(
                    records + std::size_t{first_[g - 1]} * static_cast<std::size_t>(stride) + 1,
                    record + 1, target)) {
                group_of_[r] = g - 1;
                break;
            }
        }
    }
    groups_ = groups;
    // The records group by group: a counting sort.
    start_.assign(groups + 1, 0);
    // Counting one place ahead makes the running sum give each group's start: sizes 2, 3 and 1
    // become 0, 2, 5, 6.
    for (std::size_t r = 0; r < count; ++r) ++start_[group_of_[r] + 1];
    for (std::size_t g = 1; g <= groups; ++g) start_[g] += start_[g - 1];
    order_.resize(count);
    // The index is finished with, so its storage is used again. It has more slots than there are
    // groups, so nothing moves and the pointer slots stays valid.
    std::copy(start_.begin(), start_.end() - 1, slots_.begin());  // each group's next place
    for (std::size_t r = 0; r < count; ++r)
        order_[slots[group_of_[r]]++] = static_cast<std::uint32_t>(r);
}

std::size_t step_states::records() const {
    std::size_t n = 0;
    for (const part_records& p : parts_) n += p.records;
    return n;
}

namespace {

// The words of this many records of this many words each; past what the
// process can address, the memory runs out (std::bad_alloc), and no count
// is cut to the width of a size.
std::size_t words_of(std::size_t records, int words) {
    const std::uint64_t all = std::uint64_t{records} * static_cast<std::uint64_t>(words);
    if (all > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t))
        throw std::bad_alloc();
    return static_cast<std::size_t>(all);
}

}  // namespace

void step_states::reserve(std::size_t part, std::size_t records) {
    part_records& p = parts_[part];
    // Drops whatever the part held. The new words are not zeroed, so each record must be written
    // before it is read.
    p.keys.reset(new std::uint32_t[words_of(records, key_stride_)]);
    p.weights.reset(limbs_ == 0 ? nullptr : new std::uint32_t[words_of(records, limbs_)]);
    p.room = records;
    p.records = 0;
}

// Adds up the records first, so the part is allocated once at its exact size. This step must not
// be among the pieces, because reserve empties its part before the copying starts.
void step_states::join(std::size_t part, const std::vector<std::unique_ptr<step_states>>& pieces) {
    std::size_t records = 0;
    for (const auto& piece : pieces) records += piece->records(part);
    reserve(part, records);
    part_records& p = parts_[part];
    for (const auto& piece : pieces) {
        part_records& from = piece->parts_[part];
        assert(piece->key_stride_ == key_stride_ && piece->limbs_ == limbs_);
        std::copy(from.keys.get(), from.keys.get() + words_of(from.records, key_stride_),
                  p.keys.get() + words_of(p.records, key_stride_));
        if (limbs_ != 0)
            std::copy(from.weights.get(), from.weights.get() + words_of(from.records, limbs_),
                      p.weights.get() + words_of(p.records, limbs_));
        // Moves on only after both copies, as keys and weights both use the old count as their
        // offset.
        p.records += from.records;
        from.records = 0;
    }
}

// Doubles the room, from 0 to 64 to 128, so that adding records one at a time copies each only a
// few times on average. Unlike reserve it keeps the records, but pointers that add() gave out
// earlier for this part no longer hold.
void step_states::grow(part_records& p) {
    const std::size_t room = std::max<std::size_t>(2 * p.room, 64);
    std::unique_ptr<std::uint32_t[]> keys(new std::uint32_t[words_of(room, key_stride_)]);
    std::copy(p.keys.get(), p.keys.get() + words_of(p.records, key_stride_), keys.get());
    p.keys = std::move(keys);
    if (limbs_ != 0) {
        std::unique_ptr<std::uint32_t[]> weights(new std::uint32_t[words_of(room, limbs_)]);
        std::copy(p.weights.get(), p.weights.get() + words_of(p.records, limbs_), weights.get());
        p.weights = std::move(weights);
    }
    p.room = room;
}

}  // namespace tarnvale_balance::exact
