// Two rosters compared: their inputs (every number, list and word of every
// character, weapon, move and fight, paired by name), and every matchup and
// fight of both worked out, paired by their names (a matchup by its
// attacker, defender, move and weapon; a fight by its name), with each
// number the tool shows of them compared: a matchup's damage range, mean,
// critical chance, the defender's max HP, the table's knock-out line, the
// knock-out chance after the run's hits and the hits to 50%; a fight's
// outcomes, mean rounds, each fighter's max HP and EP, falls, mean HP left
// and mean damage dealt, and the chances that it ends in each round.
//
// A change's size is the largest of its numbers' changes: a chance's is the
// difference of the two chances (a share from 0 to 1; a knock-out line's at
// the first count of hits either line names, the other's chance 0 there when
// its line starts later); a mean's, a damage's, an HP's or hits to 50%'s is
// the difference over the larger of the two (so 40 -> 50 weighs as much as a
// chance 20 points apart); hits to 50% that come in one roster and never (or
// not worked out) in the other, and a fighter in one fight only, weigh 1.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compute/headline.h"

namespace tarnvale_balance {

// The most matchups a diff takes in each roster: the shown numbers of
// every matchup of both are held while they are paired, and those of each
// that changed, appeared or disappeared until they are shown.
inline constexpr std::uint64_t diff_matchup_limit = 400000;

// --- The inputs ---------------------------------------------------------------

enum class roster_kind { character, weapon, move, fight };

// One input that differs: a key of an entry of both rosters, or an entry
// (key empty) in one roster only.
struct input_change {
    roster_kind kind = roster_kind::character;
    std::string name;
    // As --set names it ("endurance", "mastery.min", "rounds"), or a list's
    // or word's key ("moves", "weapons", "target", "heroes", "foes",
    // "order"); empty for an entry in one roster only.
    std::string key;
    bool list = false;  // a list of names, each value's items its names
    // The value in the old roster and in the new: a number as the roster
    // writes it (a key left out as what it stands for: a cost of 0, 20
    // rounds), a word, or a list's names.
    std::vector<std::string> values[2];
    int only_in = -1;  // an entry in one roster only: 0 the old, 1 the new
};

// Every input that differs: the characters', then the weapons', the moves'
// and the fights', each kind in the new roster's order (an entry in the new
// one only where it stands), then those in the old one only. A number
// differs when the var a script would pass for it does.
std::vector<input_change> diff_inputs(const roster& old_r, const roster& new_r);

// --- The numbers shown --------------------------------------------------------

// Everything the tool shows of a matchup.
struct matchup_shown {
    int damage_min = 0, damage_max = 0;
    cpp_rational mean, critical;
    int defender_max_hp = 0;
    knock_out_line knock_out;
    cpp_rational ko;  // after the run's hits
    struct hits_to_half half;
};

// Everything the tool shows of a fighter, and of a fight.
struct fighter_shown {
    std::string name;
    int character = 0;  // index into its roster's characters
    bool hero = true;
    int max_hp = 0, max_ep = 0;
    estimate falls, hp_left_mean, damage_dealt_mean;
};
struct fight_shown {
    bool sampled = false;
    estimate heroes_win, foes_win, undecided, mean_rounds;
    std::vector<estimate> heroes_win_in, foes_win_in;  // for each round, from the first
    std::vector<fighter_shown> fighters;               // in setup order
};

// Which shown number changed.
enum class shown_number {
    // a matchup's
    damage_min,
    damage_max,
    mean,
    critical,
    defender_max_hp,
    knock_out,
    ko,
    hits_to_half,
    // a fight's
    heroes_win,
    foes_win,
    undecided,
    mean_rounds,
    // a fighter's: in both fights, or (fighter) in one only
    max_hp,
    max_ep,
    falls,
    hp_left_mean,
    damage_dealt_mean,
    fighter,
    // a round's: the chance that the heroes, or the foes, win in it (a
    // round one fight does not have counts as 0 there)
    heroes_win_in,
    foes_win_in,
};
struct shown_change {
    shown_number number = shown_number::mean;
    int fighter[2] = {-1, -1};  // a fighter's index in each fight; -1: not in it
    int round = 0;              // from 1
};

struct diff_entry {
    bool fight = false;
    // Where it stands in each roster ([0] old, [1] new): its matchup, or
    // its fight's index; absent (nullopt, -1) in a roster without it. The
    // names are the same in both: entries are paired by them.
    std::optional<matchup> matchup_at[2];
    int fight_at[2] = {-1, -1};
    std::optional<matchup_shown> matchup_numbers[2];
    std::unique_ptr<fight_shown> fight_numbers[2];
    std::vector<shown_change> changes;  // of one that changed, in the order shown
    cpp_rational size;                  // of a change
};

struct roster_diff {
    const roster* rosters[2] = {nullptr, nullptr};  // old and new
    std::vector<input_change> inputs;
    std::vector<diff_entry> changed;      // the largest change first
    std::vector<diff_entry> appeared;     // in the new roster's order
    std::vector<diff_entry> disappeared;  // in the old roster's order
    std::size_t matchups[2] = {0, 0}, fights[2] = {0, 0};
    // Whether any shown number changed, appeared or disappeared.
    bool numbers_differ() const {
        return !changed.empty() || !appeared.empty() || !disappeared.empty();
    }
    bool empty() const { return inputs.empty() && !numbers_differ(); }
};

// Knock-out chances after hits hits; each fight exact, or sampled with
// sample fights when sample > 0, else within the memory budget of memory
// bytes (--memory). A roster of more than diff_matchup_limit matchups is
// refused at once. The diff points into both rosters.
roster_diff diff_rosters(const roster& old_r, const roster& new_r, int hits, std::uint64_t sample,
                         unsigned threads, std::uint64_t memory = state_byte_limit);

// The changes between two matchups' shown numbers, or two fights', in the
// order shown, and their size (as above).
std::vector<shown_change> compare(const matchup_shown& a, const matchup_shown& b);
std::vector<shown_change> compare(const fight_shown& a, const fight_shown& b);
cpp_rational change_size(const matchup_shown& a, const matchup_shown& b,
                         const std::vector<shown_change>& changes);
cpp_rational change_size(const fight_shown& a, const fight_shown& b,
                         const std::vector<shown_change>& changes);

}  // namespace tarnvale_balance
