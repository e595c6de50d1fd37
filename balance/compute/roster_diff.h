// Two rosters compared: every matchup and fight of both worked out, paired
// by their names (a matchup by its attacker, defender, move and weapon; a
// fight by its name), and those whose headline numbers (compute/headline.h) differ
// listed, the largest change first, then those in one roster only.
//
// A change's size is the largest of its numbers' changes: a chance's is the
// difference of the two chances (a share from 0 to 1); a mean's or hits to
// 50%'s is the difference over the larger of the two (so 40 -> 50 weighs
// as much as a chance 20 points apart); hits to 50% that come in one
// roster and never (or not worked out) in the other weigh 1.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compute/headline.h"

namespace tarnvale_balance {

// The most matchups a diff takes in each roster: the headline numbers of
// every matchup of both are held while they are paired, and those of each
// that changed, appeared or disappeared until they are shown.
inline constexpr std::uint64_t diff_matchup_limit = 400000;

struct diff_entry {
    bool fight = false;
    // Where it stands in each roster ([0] old, [1] new): its matchup, or
    // its fight's index; absent (nullopt, -1) in a roster without it. The
    // names are the same in both: entries are paired by them.
    std::optional<matchup> matchup_at[2];
    int fight_at[2] = {-1, -1};
    std::optional<matchup_headline> matchup_numbers[2];
    std::unique_ptr<fight_headline> fight_numbers[2];
    cpp_rational size;  // of a change
};

struct roster_diff {
    const roster* rosters[2] = {nullptr, nullptr};  // old and new
    std::vector<diff_entry> changed;                // the largest change first
    std::vector<diff_entry> appeared;               // in the new roster's order
    std::vector<diff_entry> disappeared;            // in the old roster's order
    std::size_t matchups[2] = {0, 0}, fights[2] = {0, 0};
    bool empty() const { return changed.empty() && appeared.empty() && disappeared.empty(); }
};

// Knock-out chances after hits hits; each fight exact, or sampled with
// sample fights when sample > 0, else within the memory budget of memory
// bytes (--memory). A roster of more than diff_matchup_limit matchups is
// refused at once. The diff points into both rosters.
roster_diff diff_rosters(const roster& old_r, const roster& new_r, int hits, std::uint64_t sample,
                         unsigned threads, std::uint64_t memory = state_byte_limit);

// Whether two headlines differ, and by how much (as above).
bool same_numbers(const matchup_headline& a, const matchup_headline& b);
bool same_numbers(const fight_headline& a, const fight_headline& b);
bool same_half(const hits_to_half& a, const hits_to_half& b);
cpp_rational change_size(const matchup_headline& a, const matchup_headline& b);
cpp_rational change_size(const fight_headline& a, const fight_headline& b);

}  // namespace tarnvale_balance
