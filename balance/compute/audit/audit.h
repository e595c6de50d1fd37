// The audit of a damage log: every account checked against the game's rules
// (its inputs recovered from its lines, every line worked out again by the
// rules library and written by the log's own number formatter, compared
// text for text), matched to a roster, and counted for statistics.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "brannock_rules/attack.h"
#include "compute/audit/account.h"
#include "compute/audit/locate.h"
#include "compute/odds.h"
#include "compute/roster.h"

namespace tarnvale_balance {

// Findings kept to show, of each kind; the rest are counted.
inline constexpr std::size_t findings_kept = 1000;

// A line of an account that is not what the rules give: both texts whole,
// label and value. An input line at fault may have several texts that make
// the account agree (a critical rating on the other side of the roll): the
// one nearest the text found is given, and the others counted.
struct mismatch {
    std::uint64_t account = 0, line = 0;
    std::string found, expected;
    int alternatives = 0;
};

// What one account's attack read, as its lines show it: the weapon and move
// ids and the numbers the arithmetic starts from. Stats are whole numbers.
struct attack_signature {
    int weapon_id = 0, move_id = 0;
    int weapon_magnitude = 0, attacker_skill = 0, move_type = 0, move_magnitude = 0, move_skill = 0;
    int defender_endurance = 0, defender_resistance = 0, defender_speed = 0;
    int mastery_min = 0, mastery_max = 0, critical_rating = 0;
    auto operator<=>(const attack_signature&) const = default;
};

// One account checked: whether it follows the rules and, when it does not,
// the lines at fault. When changing one input line alone makes every line
// agree, that line is the one reported, and the signature holds the inputs
// its other lines give.
struct account_check {
    bool follows = false;
    bool explained = false;     // one input line at fault, the rest agreeing
    bool inputs_known = false;  // the signature is the attack's: it follows, is explained, or
                                // only lines worked out from its inputs differ
    attack_signature signature;
    int roll = 0;            // k of u = k / 999, of the roll line as the log shows it
    bool roll_read = false;  // that line is one the rules write: some k / 999
    brannock::attack_result result{};
    std::vector<mismatch> mismatches;
};
// find_fault: look for the one input line at fault; without it, every line
// that differs from what the rules give for the account's inputs is
// reported.
account_check check_account(const logged_account& a, bool find_fault = true);

// A number of an account's attack that a roster entry gives too: the
// attacker's, the defender's, the weapon's or the move's.
enum class attack_number {
    attacker_skill,
    weaponry,  // the move skill of a weapon move (type 0)
    ether,     // the move skill of an ether move (type 1)
    critical_rating,
    endurance,
    resistance,
    speed,
    weapon_magnitude,
    move_type,
    move_magnitude,
    mastery_min,
    mastery_max,
};

// One such number as the account shows it and as a roster entry gives it.
struct compared_number {
    attack_number number{};
    int line = 0;  // the account's line that shows it, 1 to 25
    std::int64_t account = 0, roster = 0;
    bool differs() const { return account != roster; }
};
// The numbers of a list that differ, in its order.
std::vector<compared_number> differing_numbers(const std::vector<compared_number>& numbers);

// What the roster says against an account's attack.
enum class difference_kind {
    weapon_id_unknown,  // the account's weapon id names no roster weapon
    weapon_elsewhere,   // the id's weapon has other numbers, and another (same) the account's
    weapon_numbers,     // the id's weapon has other numbers, and no roster weapon the account's
    move_id_unknown,    // the same three of the move
    move_elsewhere,
    move_numbers,
    no_characters,      // the roster has no character to take the side
    nearest_character,  // no character has the side's numbers; character is the nearest
    move_not_listed,    // the one attacker that fits does not fight with the account's move
    weapon_not_listed,  // or, listing the move, with its weapon
    pair_not_listed,    // several fit, and none fights with both the move and the weapon
};

// One difference, at the account's line it concerns; its words are show's.
struct difference {
    difference_kind kind{};
    int line = 0;  // in the account, 1 to 25
    int id = 0;    // the weapon and move kinds: the account's weapon or move id
    // The roster's weapon and move concerned: the id's (weapon and move
    // kinds), or the account's (the listing kinds); -1 for none.
    int weapon = -1, move = -1;
    int same = -1;                // the weapon and move kinds: an entry with the account's numbers
    bool attacking = false;       // the character kinds: the attacker's side, not the defender's
    int character = -1;           // nearest_character: the roster character nearest
    std::vector<int> characters;  // the listing kinds: the attackers that fit
    // The account's numbers of the kind the difference is about, against
    // those of the id's entry, of the nearest character, or (when the id
    // names no entry) of the same one; empty when there is none.
    std::vector<compared_number> numbers;
};

// A roster entry for an account's attack, by the game's registration order,
// and what disagrees, sorted by the account's line each concerns.
struct roster_match {
    int weapon = -1, move = -1;  // roster indexes; -1 when the roster has no such id
    bool weapon_agrees = false, move_agrees = false;
    std::vector<int> attackers, defenders;  // every character whose numbers fit
    std::vector<difference> differences;
    bool matches() const { return differences.empty(); }
};
roster_match match_to_roster(const roster& r, const attack_signature& s);

// The accounts of one signature, as far as they follow the rules.
struct signature_tally {
    attack_signature signature;
    std::uint64_t accounts = 0;  // those whose inputs are known
    std::uint64_t first_account = 0, first_line = 0;
    std::uint64_t followed = 0;
    std::uint64_t criticals = 0;
    std::map<int, std::uint64_t> damages;  // damage -> accounts
    std::uint32_t critical_weight = 0;     // draws in draw_count that are critical
    cpp_rational mean;                     // the exact mean damage of the attack
    std::optional<roster_match> match;
};

// What a matchup of the roster did in the log.
struct matchup_tally {
    std::vector<int> attackers, defenders;  // roster indexes: several when their numbers agree
    int move = 0, weapon = 0;
    std::uint64_t accounts = 0, criticals = 0;
    std::map<int, std::uint64_t> damages;
    cpp_rational observed_mean, expected_mean, expected_criticals;
};

struct audit_options {
    const roster* r = nullptr;  // match to this roster
    bool locate = false;        // find the rolls in the game's generator
    bool matches_per_account = false;
    unsigned threads = 1;
};

inline constexpr int roll_bands = 10;

struct audit_statistics {
    std::uint64_t accounts = 0;  // that follow the rules, which the statistics count
    std::map<int, std::uint64_t> per_weapon, per_move;  // by id
    std::vector<matchup_tally> matchups;                // with a roster
    std::uint64_t criticals = 0;
    cpp_rational expected_criticals;
    double critical_p = 1;
    bool criticals_tell = false;  // false: too few accounts to say anything
    std::array<std::uint64_t, roll_bands> band_rolls{};
    std::array<cpp_rational, roll_bands> band_expected;
    cpp_rational chi_square;
    double rolls_p = 1;
    bool rolls_tell = false;
    std::uint64_t fewest_rolls_to_tell = 0;
};

struct audit_result {
    log_reading reading;
    std::uint64_t checked = 0;   // whole accounts, each checked
    std::uint64_t followed = 0;  // of them, those that follow the rules
    std::uint64_t failing = 0;   // those that do not
    std::uint64_t mismatch_count = 0;
    std::vector<mismatch> mismatches;  // the first findings_kept
    std::vector<signature_tally> signatures;
    // With matches_per_account, for account n: match_of[n - 1].signature
    // indexes signatures, or is no_signature for an account that was not
    // read or whose inputs are not known.
    struct account_signature {
        std::uint32_t signature;
        std::uint64_t first_line;
    };
    std::vector<account_signature> match_of;
    std::uint64_t unmatched = 0;  // accounts, with a roster
    audit_statistics statistics;
    std::optional<location> located;  // with locate; empty when no state fits
    std::uint64_t located_rolls = 0;  // the rolls it looked for
    bool follows_everything() const;
    bool matches_everything() const { return unmatched == 0; }
    // With locate: rolls placed in no state, or a location that is a
    // finding (locate.h).
    bool location_found_anything() const {
        return located_rolls > 0 && (!located || located->found_anything());
    }
};
inline constexpr std::uint32_t no_signature = 0xFFFFFFFFu;

// Audits every account of a log, read from accounts to its end.
audit_result audit_accounts(account_source& accounts, const audit_options& options);

}  // namespace tarnvale_balance
