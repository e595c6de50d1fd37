// The states of the exact fight at one step, as the computation holds
// them. A state's record is its tag (below), its key (every fighter's HP,
// packed) and, in the walk that weighs them, its weight. Records are kept
// in parts by the group each state joins on the turn that takes the step,
// so that the turn reads and gathers them part by part, in cache.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "compute/fight/fight.h"

namespace tarnvale_balance::exact {

// Every fighter's HP as a bit field of a few 32-bit words, each field wide
// enough for any HP the fight can reach (heals included).
class state_layout {
  public:
    static constexpr int word_bits = 32;

    explicit state_layout(const fight_setup& s);

    int fighters() const { return static_cast<int>(field_.size()); }
    int words() const { return words_; }
    std::uint32_t hp(const std::uint32_t* key, int f) const {
        const field& d = field_of(f);
        return (key[d.word] >> d.shift) & d.mask;
    }
    void set_hp(std::uint32_t* key, int f, std::uint32_t hp) const {
        const field& d = field_of(f);
        key[d.word] = (key[d.word] & ~(d.mask << d.shift)) | (hp << d.shift);
    }
    // The bits of each key word but fighter f's HP (f = -1: all of them).
    const std::uint32_t* kept(int f) const {
        return &kept_[static_cast<std::size_t>(f + 1) * static_cast<std::size_t>(words_)];
    }
    // Whether two keys hold the same HPs but for fighter f's (f = -1: all).
    bool same_but(const std::uint32_t* a, const std::uint32_t* b, int f) const {
        const std::uint32_t* keep = kept(f);
        for (int w = 0; w < words_; ++w)
            if (((a[w] ^ b[w]) & keep[w]) != 0) return false;
        return true;
    }
    // The word of a key that holds fighter f's HP.
    int word_of(int f) const { return field_of(f).word; }
    // Key word w without fighter f's HP (f = -1: as it is).
    std::uint32_t without(const std::uint32_t* key, int w, int f) const {
        return key[w] & kept(f)[w];
    }
    // A word that holds fighter f's HP, with that HP set.
    std::uint32_t with_hp(std::uint32_t word, int f, std::uint32_t hp) const {
        const field& d = field_of(f);
        return (word & ~(d.mask << d.shift)) | (hp << d.shift);
    }

  private:
    struct field {
        int word, shift;
        std::uint32_t mask;
    };
    const field& field_of(int f) const { return field_[static_cast<std::size_t>(f)]; }
    std::vector<field> field_;
    int words_ = 0;
    std::vector<std::uint32_t> kept_;
};

// The groups of one turn: the states in which its attacker stands and
// attacks the same target, and that differ in that target's HP alone. A
// state whose attacker has fallen (or that follows the last turn) has no
// target and is a group of its own.
//
// A state's tag names its group: the group's hash, with the target plus 1
// (0: none) in its low four bits. The hash is the exclusive or of one hash
// for each word of the key without the target's HP, and one for the
// target, so that the tags of states that differ in one HP follow from each
// other in one step (outcome_tags).
class turn_groups {
  public:
    static constexpr int target_bits = 4;
    static constexpr std::uint32_t target_mask = (std::uint32_t{1} << target_bits) - 1;
    static_assert(fighter_limit < (1u << target_bits));

    // attacker -1: after the last turn.
    turn_groups(const fight_setup& s, const state_layout& layout, int attacker);

    int attacker() const { return attacker_; }
    std::uint32_t tag(const std::uint32_t* key) const;
    // The tag of a key whose group on the turn before had no target: the
    // same while this turn's attacker has fallen too (it covers every HP).
    std::uint32_t tag_after_none(const std::uint32_t* key, std::uint32_t tag_before) const {
        return attacker_ < 0 || layout_.hp(key, attacker_) == 0 ? tag_before : tag(key);
    }
    static int target_of(std::uint32_t tag) { return static_cast<int>(tag & target_mask) - 1; }

  private:
    friend class outcome_tags;
    static std::uint32_t word_hash(int w, std::uint32_t word) {
        std::uint32_t h = word * 0x9E3779B1u + static_cast<std::uint32_t>(w + 3) * 0x85EBCA77u;
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        return h ^ (h >> 16);
    }
    std::uint32_t target_hash(int target) const { return target_hash_[target + 1]; }
    static std::uint32_t tag_of(std::uint32_t hash, int target) {
        return (hash & ~target_mask) | static_cast<std::uint32_t>(target + 1);
    }
    int target(const std::uint32_t* key) const;
    // The hash of a key's group for this target, the words but one.
    std::uint32_t hash_but(const std::uint32_t* key, int target, int word) const;

    const fight_setup& s_;
    const state_layout& layout_;
    int attacker_;
    std::uint32_t target_hash_[fighter_limit + 1];
};

// The tags, on the next turn, of the outcomes of one group's attack: its
// key with the target's HP set to each HP it is left standing with.
class outcome_tags {
  public:
    outcome_tags(const turn_groups& next, const std::uint32_t* key, int target);
    std::uint32_t tag(std::uint32_t hp) const;

  private:
    const state_layout& layout_;
    int t_, word_;  // the target, and its word of the key
    // Whether the next attacker goes for the weakest foe and the target is
    // one: then chosen_ is the weakest other foe standing, with least_ HP.
    // Else chosen_ is the next target whatever the outcome.
    bool weakest_ = false;
    int chosen_ = -1;
    std::uint32_t least_ = 0;
    std::uint32_t own_ = 0;  // the tag when the next target is this one
    // When it is chosen_: the hash of the other words, and the target's
    // word without chosen_'s HP.
    std::uint32_t base_ = 0, rest_ = 0;
};

// What an attack leaves of one group, the target's HPs of its records
// given: the HPs the target can be left standing with, and whether it can
// fall.
class attack_outcomes {
  public:
    std::int64_t low = 0, high = 0;    // the group's HPs lie from low to high
    std::size_t held = 0;              // distinct HPs among them
    std::int64_t first = 1, last = 0;  // the standing HPs from first to last
    // In place: one state for each HP reached, its weights summed in place;
    // else (HPs too spread for that) one for each damage on each record.
    bool in_place = true;
    // The bits of a word of reached, and of the group's HPs marked as bits.
    static constexpr int word_bits = 32;
    // In place: bit i of word w for HP first + 32 w + i.
    std::vector<std::uint32_t> reached;
    std::uint64_t standing = 0;  // the records left standing
    bool falls = false;

    // next_limbs: the limbs of the sums, which in place take them by HP;
    // tables: below() to be asked of every HP, at once.
    void work_out(const std::vector<std::int32_t>& hp, const fight_attack& a, int next_limbs,
                  bool tables);

    // The attack's damages below one of the group's HPs: those that leave
    // its owner standing.
    std::size_t below(const fight_attack& a, std::int32_t hp) const {
        return below_.empty() ? below_by_search(a, hp) : below_[static_cast<std::size_t>(hp - low)];
    }

  private:
    std::size_t mark(const std::vector<std::int32_t>& hp);
    std::size_t sort_out(const std::vector<std::int32_t>& hp);
    void count_below(const fight_attack& a);
    static std::size_t below_by_search(const fight_attack& a, std::int32_t hp);

    std::vector<std::uint32_t> members_;  // the group's HPs as bits from low
    std::vector<std::int32_t> sorted_;
    std::vector<std::uint32_t> below_;  // below() for each HP from low to high
};

// One part's records gathered by group.
class part_groups {
  public:
    void gather(const std::uint32_t* records, std::size_t count, int stride,
                const state_layout& layout);

    std::size_t size() const { return groups_; }
    int target(std::size_t g) const { return turn_groups::target_of(tags_[g]); }
    // Group g's records, by index, in order_[start_[g]] .. order_[start_[g + 1] - 1].
    const std::uint32_t* begin(std::size_t g) const { return order_.data() + start_[g]; }
    const std::uint32_t* end(std::size_t g) const { return order_.data() + start_[g + 1]; }

  private:
    std::size_t groups_ = 0;
    // slots_: an open-addressed index of the groups (group + 1, 0: empty);
    // group_of_ for each record; first_ and tags_ for each group.
    std::vector<std::uint32_t> slots_, group_of_, first_, tags_, start_, order_;
};

// A step's records in 2^part_bits parts, by the top bits of their tags. A
// part holds its records' tags and keys (a tag, then the key's words), and
// apart from them, in the same order, their weights (limbs words each;
// none in the walk that counts): a turn gathers the keys of a part
// without reading its weights.
class step_states {
  public:
    step_states(int part_bits, int key_words, int limbs)
        : part_bits_(part_bits),
          key_stride_(key_words + 1),
          limbs_(limbs),
          parts_(std::size_t{1} << part_bits) {}

    int part_bits() const { return part_bits_; }
    int key_stride() const { return key_stride_; }
    int limbs() const { return limbs_; }
    std::size_t parts() const { return parts_.size(); }
    std::size_t part_of(std::uint32_t tag) const {
        return part_bits_ == 0 ? 0 : tag >> (tag_bits - part_bits_);
    }
    std::size_t records(std::size_t part) const { return parts_[part].records; }
    std::size_t records() const;
    const std::uint32_t* keys(std::size_t part) const { return parts_[part].keys.get(); }
    const std::uint32_t* weights(std::size_t part) const { return parts_[part].weights.get(); }

    // Room for this many records in a part.
    void reserve(std::size_t part, std::size_t records);
    // Room for exactly this many records in a part, which it holds from now
    // on: each written by at() (the walk that weighs knows every part's
    // records before it makes them).
    void fill(std::size_t part, std::size_t records) {
        reserve(part, records);
        parts_[part].records = records;
    }
    // Room for at least this many records in a part, which then holds
    // none: the room it has, where that is enough.
    void empty(std::size_t part, std::size_t records) {
        if (parts_[part].room < records)
            reserve(part, records);
        else
            parts_[part].records = 0;
    }
    // The records of a part that pieces of the same turn made, each piece in
    // a step of its own with the same parts: one after another, in the
    // pieces' order (the order one walk through them all makes them in).
    // Each piece's own part is left empty, its room kept. Any two parts may
    // be joined at once.
    void join(std::size_t part, const std::vector<std::unique_ptr<step_states>>& pieces);
    // A new record of this tag: where its key and its weight go.
    struct record {
        std::uint32_t* key;
        std::uint32_t* weight;
    };
    record add(std::uint32_t tag) {
        part_records& p = parts_[part_of(tag)];
        if (p.records == p.room) grow(p);
        std::uint32_t* key = p.keys.get() + p.records * static_cast<std::size_t>(key_stride_);
        std::uint32_t* weight = p.weights.get() + p.records * static_cast<std::size_t>(limbs_);
        ++p.records;
        key[0] = tag;
        return {key + 1, weight};
    }
    // Record index of a filled part, of this tag: where its key and its
    // weight go.
    record at(std::size_t part, std::size_t index, std::uint32_t tag) {
        part_records& p = parts_[part];
        assert(index < p.records);
        std::uint32_t* key = p.keys.get() + index * static_cast<std::size_t>(key_stride_);
        key[0] = tag;
        return {key + 1, p.weights.get() + index * static_cast<std::size_t>(limbs_)};
    }

  private:
    static constexpr int tag_bits = 32;
    struct part_records {
        std::unique_ptr<std::uint32_t[]> keys, weights;
        std::size_t records = 0, room = 0;
    };
    void grow(part_records& p);

    int part_bits_, key_stride_, limbs_;
    std::vector<part_records> parts_;
};

// Where one piece of a turn writes its records in a step whose parts are
// filled: in each part, from the record where the pieces before it end
// (the counting walk found how many records each piece makes in each
// part), so that pieces write side by side without waiting on each other,
// in the same places whichever of them is made first.
class step_writer {
  public:
    // starts[p]: the first record of part p that the piece makes; null:
    // the first of every part (a piece that makes the whole step).
    step_writer(step_states& step, const std::uint32_t* starts)
        : step_(step), next_(step.parts(), 0) {
        if (starts != nullptr) std::copy(starts, starts + step.parts(), next_.begin());
    }
    step_states::record add(std::uint32_t tag) {
        const std::size_t p = step_.part_of(tag);
        return step_.at(p, next_[p]++, tag);
    }

  private:
    step_states& step_;
    std::vector<std::size_t> next_;  // the next record of each part
};

}  // namespace tarnvale_balance::exact
