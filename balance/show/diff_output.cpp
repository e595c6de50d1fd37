/*
 * Turns a finished roster_diff into terminal text or a JSON document. In both writers a changed
 * entry's list of shown changes first becomes number_change records, which carry the words for the
 * text and the exact values for the JSON, so the two outputs report the same changes. In the
 * two-element arrays index 0 is the old roster and 1 the new, and an index into a roster's tables
 * holds for that side alone. The fight flag of an entry decides whether its fight or its matchup
 * fields are read. Changed entries need their numbers on both sides, appeared ones on side 1 and
 * disappeared ones on side 0.
 */
#include "show/diff_output.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "compute/table_index.h"
#include "show/fight_output.h"
#include "show/matchup_output.h"
#include "show/number_text.h"

namespace tarnvale_balance {

namespace {

using nlohmann::ordered_json;

// --- The words of the numbers ---------------------------------------------------

// "+2.17", "-0.003": a difference with two decimals, or as many more as it
// takes not to look like none.
std::string signed_text(const cpp_rational& d, int decimals = 2) {
    // A change of 3/1000 reads "0.00" at two decimals, which holds nothing but zeros and the
    // point, so a third decimal is tried and gives "0.003". The limit of 40 is what ends the loop
    // for a difference of exactly zero, so callers should pass a difference that is not zero or
    // replace the text afterwards, as estimate_change does.
    std::string text = decimal_text(abs(d), decimals);
    while (text.find_first_not_of("0.") == std::string::npos && decimals < 40)
        text = decimal_text(abs(d), ++decimals);
    // The sign comes from the exact difference, not from the rounded digits, and zero counts as
    // positive.
    return (d < 0 ? "-" : "+") + text;
}

// The change between two percentages is given in points: from 1/4 to 1/5 is a fall of 5 points,
// not of 5 percent. The last character of percent_text, its percent sign, is cut off to make room
// for the word, so this relies on the sign being the last thing in that text.
std::string points_text(const cpp_rational& d) {
    std::string percent = percent_text(abs(d));
    percent.pop_back();
    return (d < 0 ? "-" : "+") + percent + " points";
}

// Null stands both for a count that was not decided and for one that is not above zero. The
// hits_to_half case of matchup_changes uses the same test for its difference.
ordered_json half_json(const hits_to_half& h) {
    return h.decided && h.hits > 0 ? ordered_json(h.hits) : ordered_json(nullptr);
}

// Only exactly one is singular, so zero reads "0 hits".
std::string hits_words(int hits) {
    return std::to_string(hits) + (hits == 1 ? " hit" : " hits");
}

// A hit count of zero or less becomes null, while the chance beside it is still written as a
// fraction.
ordered_json knock_out_json(const knock_out_line& k) {
    return {{"hits", k.hits > 0 ? ordered_json(k.hits) : ordered_json(nullptr)},
            {"chance", fraction_text(k.chance)}};
}

// One number's change as it is shown: its words, and its texts old and new
// and of the change; with exact values for the JSON.
struct number_change {
    // The name is the key the JSON shows and the one change_lines tests for; the words go to the
    // terminal. An empty change text means that no difference can be given, and the line then ends
    // without parentheses.
    std::string name, words, old_text, new_text, change;
    // Null in the old or new value means that side has no such value, and null in the change that
    // no difference is stated.
    ordered_json old_json, new_json, change_json;
    std::string fighter, fighter_name;  // a fighter's number: its words and its name
    // Rounds count from 1, so 0 marks a number that belongs to no round, and the JSON then leaves
    // the key out.
    int round = 0;                      // a round's
};

// Fills the fields that the number kinds have in common; fighter and round keep their defaults for
// fight_changes to set. Five strings and then three JSON values stand side by side, so two swapped
// arguments would still compile: the order is old, new, change in both groups.
number_change change_of(std::string name, std::string words, std::string old_text,
                        std::string new_text, std::string change, ordered_json old_json,
                        ordered_json new_json, ordered_json change_json) {
    number_change c;
    c.name = std::move(name);
    c.words = std::move(words);
    c.old_text = std::move(old_text);
    c.new_text = std::move(new_text);
    c.change = std::move(change);
    c.old_json = std::move(old_json);
    c.new_json = std::move(new_json);
    c.change_json = std::move(change_json);
    return c;
}

// For numbers that are whole by nature. A max HP of 16 that becomes 15 gives the texts "16", "15"
// and "-1", and the JSON gets plain integers where the means and chances get fraction strings.
number_change whole_change(const std::string& name, const std::string& words, int a, int b) {
    return change_of(name, words, std::to_string(a), std::to_string(b), signed_text(b - a, 0), a, b,
                     b - a);
}

// The change is taken from the exact values and not from the rounded texts. Means of 27.001 and
// 27.004 both read 27.00, yet the change reads +0.003, so a small change stays visible.
number_change mean_change(const std::string& name, const std::string& words, const cpp_rational& a,
                          const cpp_rational& b) {
    return change_of(name, words, decimal_text(a, 2), decimal_text(b, 2), signed_text(b - a),
                     fraction_text(a), fraction_text(b), fraction_text(b - a));
}

// The text gives the change in percentage points, but the JSON keeps the chance itself as a
// fraction: 1/5 to 1/4 is 5 points in the text and 1/20 in the document.
number_change chance_change(const std::string& name, const std::string& words,
                            const cpp_rational& a, const cpp_rational& b) {
    return change_of(name, words, percent_text(a), percent_text(b), points_text(b - a),
                     fraction_text(a), fraction_text(b), fraction_text(b - a));
}

// A fight's estimate: a chance or a mean, exact or sampled.
number_change estimate_change(const std::string& name, const std::string& words, const estimate& a,
                              const estimate& b, bool chance, bool sampled) {
    // The helpers for exact values fill in the JSON fields and the change. The two texts are then
    // set again because a sample's value must be shown with its interval; without sampling they
    // come out the same as before.
    number_change c = chance ? chance_change(name, words, a.value, b.value)
                             : mean_change(name, words, a.value, b.value);
    c.old_text = chance ? fight_percent_text(a, sampled) : fight_mean_text(a, sampled);
    c.new_text = chance ? fight_percent_text(b, sampled) : fight_mean_text(b, sampled);
    // A zero difference would have left signed_text with a plus sign and a long row of zeros, so
    // the change must be cleared here.
    if (a.value == b.value) {
        // Only a sample's interval moved.
        c.change = "";
        // Null keeps the JSON in step with the text, which shows no change in parentheses.
        c.change_json = nullptr;
    }
    // The interval is shown in the text only; the JSON of a diff carries the estimates' values
    // without their bounds.
    return c;
}

// "troll (8)", or "troll (8 -> 9)" when its level changed.
std::string level_words(const std::string& name, const std::string (&levels)[2]) {
    // An empty level means that the side does not have the character, so the other side's level
    // stands alone: levels "" and "9" give "troll (9)", as do "9" and "9".
    if (levels[0].empty() || levels[1].empty() || levels[0] == levels[1])
        return name + " (" + (levels[1].empty() ? levels[0] : levels[1]) + ")";
    return name + " (" + levels[0] + " -> " + levels[1] + ")";
}

// Works through the entry's changes in the order they are held and keeps that order in the result.
// Both sides' numbers are read without a test, so it may be called only for an entry that is in
// both rosters. The hits parameter does not affect a value: it only completes the words of the ko
// number.
std::vector<number_change> matchup_changes(const diff_entry& e, int hits) {
    const matchup_shown &a = *e.matchup_numbers[0], &b = *e.matchup_numbers[1];
    std::vector<number_change> all;
    for (const shown_change& c : e.changes) switch (c.number) {
            case shown_number::damage_min:
                all.push_back(
                    whole_change("damage_min", "lowest damage", a.damage_min, b.damage_min));
                break;
            case shown_number::damage_max:
                all.push_back(
                    whole_change("damage_max", "highest damage", a.damage_max, b.damage_max));
                break;
            case shown_number::mean:
                all.push_back(mean_change("mean", "mean", a.mean, b.mean));
                break;
            case shown_number::critical:
                all.push_back(chance_change("critical", "critical", a.critical, b.critical));
                break;
            case shown_number::defender_max_hp:
                all.push_back(whole_change("defender_max_hp", "max HP", a.defender_max_hp,
                                           b.defender_max_hp));
                break;
            case shown_number::knock_out: {
                // Two knock-out chances can be compared only when they are for the same number of
                // hits. Going from 3 hits at 40% to 2 hits at 10% is no fall of 30 points, so then
                // the change is left empty and null, and the two full texts speak for themselves.
                const bool same_hits = a.knock_out.hits == b.knock_out.hits;
                const cpp_rational d = b.knock_out.chance - a.knock_out.chance;
                all.push_back(
                    change_of("knock_out", "knock-out", knock_out_text(a.knock_out),
                              knock_out_text(b.knock_out), same_hits ? points_text(d) : "",
                              knock_out_json(a.knock_out), knock_out_json(b.knock_out),
                              same_hits ? ordered_json(fraction_text(d)) : ordered_json(nullptr)));
                break;
            }
            case shown_number::ko:
                all.push_back(
                    chance_change("ko", "knock-out after " + hits_words(hits), a.ko, b.ko));
                break;
            // Whatever has no case above is taken for the hits to 50%. A further matchup number
            // needs its own case, or it would be printed under these words.
            default: {
                // A difference needs a decided count above zero on both sides. This is the
                // condition under which half_json gives a number, so the change is null exactly
                // when the old or the new value is.
                const bool both =
                    a.half.hits > 0 && b.half.hits > 0 && a.half.decided && b.half.decided;
                all.push_back(change_of(
                    "hits_to_half", "hits to 50%", hits_to_half_text(a.half),
                    hits_to_half_text(b.half),
                    both ? signed_text(b.half.hits - a.half.hits, 0) : "", half_json(a.half),
                    half_json(b.half),
                    both ? ordered_json(b.half.hits - a.half.hits) : ordered_json(nullptr)));
            }
        }
    return all;
}

// A fighter as a diff names it: "troll (16 -> 15)".
std::string fighter_words(const roster_diff& d, const diff_entry& e, const shown_change& c) {
    // The levels start empty and stay so for a side where the fighter is missing, which
    // level_words understands as a side to leave out.
    std::string levels[2], name;
    for (int side = 0; side < 2; ++side) {
        // A negative index means that the fighter is not in that side's fight, and there is then
        // nothing to look up.
        if (c.fighter[side] < 0) continue;
        // Two lookups are chained: the change holds a place among the fight's fighters, and that
        // fighter holds a place among the characters of the same side's roster. Mixing sides would
        // name another character or run past the table.
        const fighter_shown& f = entry(e.fight_numbers[side]->fighters, c.fighter[side]);
        name = f.name;
        levels[side] = entry(d.rosters[side]->characters, f.character).level.text;
    }
    return level_words(name, levels);
}

// Gives the estimates' values alone, with no interval even when they were sampled. It serves both
// for a fighter who is in one fight only and, through numbers_json, for the fighters of a fight
// that appeared or disappeared.
ordered_json fighter_json(const fighter_shown& f) {
    return {{"max_hp", f.max_hp},
            {"max_ep", f.max_ep},
            {"falls", fraction_text(f.falls.value)},
            {"hp_left_mean", fraction_text(f.hp_left_mean.value)},
            {"damage_dealt_mean", fraction_text(f.damage_dealt_mean.value)}};
}

std::string fighter_numbers_text(const fighter_shown& f, bool sampled) {
    return "max HP " + std::to_string(f.max_hp) + ", max EP " + std::to_string(f.max_ep) +
           ", falls " + fight_percent_text(f.falls, sampled) + ", mean HP left " +
           fight_mean_text(f.hp_left_mean, sampled) + ", mean damage dealt " +
           fight_mean_text(f.damage_dealt_mean, sampled);
}

// The fight's counterpart of matchup_changes: one record for each change, in the order of the
// entry's list. It too reads both sides untested and so needs a fight that is in both rosters.
std::vector<number_change> fight_changes(const roster_diff& d, const diff_entry& e) {
    const fight_shown &a = *e.fight_numbers[0], &b = *e.fight_numbers[1];
    // The old fight's flag decides how the texts of both sides are written, so the two fights must
    // have been worked out in the same way, both exactly or both by sampling.
    const bool sampled = a.sampled;
    std::vector<number_change> all;
    for (const shown_change& c : e.changes) {
        // A null pointer means that the change is about no fighter on this side. The cases from
        // max_hp to damage_dealt_mean follow both pointers untested, so such a change must carry
        // an index for each side; the fighter case needs at least one.
        const fighter_shown* x = c.fighter[0] >= 0 ? &entry(a.fighters, c.fighter[0]) : nullptr;
        const fighter_shown* y = c.fighter[1] >= 0 ? &entry(b.fighters, c.fighter[1]) : nullptr;
        number_change n;
        switch (c.number) {
            case shown_number::heroes_win:
                n = estimate_change("heroes_win", "heroes win", a.heroes_win, b.heroes_win, true,
                                    sampled);
                break;
            case shown_number::foes_win:
                n = estimate_change("foes_win", "foes win", a.foes_win, b.foes_win, true, sampled);
                break;
            case shown_number::undecided:
                n = estimate_change("undecided", "undecided", a.undecided, b.undecided, true,
                                    sampled);
                break;
            case shown_number::mean_rounds:
                n = estimate_change("mean_rounds", "mean rounds", a.mean_rounds, b.mean_rounds,
                                    false, sampled);
                break;
            case shown_number::max_hp:
                n = whole_change("max_hp", "max HP", x->max_hp, y->max_hp);
                break;
            case shown_number::max_ep:
                n = whole_change("max_ep", "max EP", x->max_ep, y->max_ep);
                break;
            case shown_number::falls:
                n = estimate_change("falls", "falls", x->falls, y->falls, true, sampled);
                break;
            case shown_number::hp_left_mean:
                n = estimate_change("hp_left_mean", "mean HP left", x->hp_left_mean,
                                    y->hp_left_mean, false, sampled);
                break;
            case shown_number::damage_dealt_mean:
                n = estimate_change("damage_dealt_mean", "mean damage dealt", x->damage_dealt_mean,
                                    y->damage_dealt_mean, false, sampled);
                break;
            // The fighter stands in one of the two fights, so there is no old and new to set side
            // by side. The numbers go into the new text whichever fight they come from, because
            // change_lines prints that one after the words; the JSON puts them under the side they
            // belong to and leaves the other null.
            case shown_number::fighter: {
                const bool old_only = y == nullptr;
                const fighter_shown& f = old_only ? *x : *y;
                n = change_of("fighter",
                              old_only ? "in the old fight only" : "in the new fight only", "",
                              fighter_numbers_text(f, sampled), "",
                              old_only ? fighter_json(f) : ordered_json(nullptr),
                              old_only ? ordered_json(nullptr) : fighter_json(f), nullptr);
                break;
            }
            default: {
                // The chance that one side wins in a round; a round one
                // fight does not have shows as none.
                const bool heroes = c.number == shown_number::heroes_win_in;
                // The remaining numbers differ only in which pair of lists they read, so one flag
                // picks the lists, the words and the name together.
                const std::vector<estimate>& old_in = heroes ? a.heroes_win_in : a.foes_win_in;
                const std::vector<estimate>& new_in = heroes ? b.heroes_win_in : b.foes_win_in;
                const std::string words = std::string(heroes ? "heroes win" : "foes win") +
                                          " in round " + std::to_string(c.round);
                const std::string name = heroes ? "heroes_win_in" : "foes_win_in";
                // Rounds count from 1 and the lists from 0: round 3 exists when a list has at
                // least three items, and is read at index 2.
                const bool in_old = c.round <= static_cast<int>(old_in.size()),
                           in_new = c.round <= static_cast<int>(new_in.size());
                if (in_old && in_new) {
                    n = estimate_change(name, words, entry(old_in, c.round - 1),
                                        entry(new_in, c.round - 1), true, sampled);
                } else {
                    // When the old fight lacks the round, the new one is read without a further
                    // test, so a change must name a round that at least one of the fights has. The
                    // missing side is not counted as a chance of zero, and so no difference is
                    // given.
                    const estimate& there =
                        in_old ? entry(old_in, c.round - 1) : entry(new_in, c.round - 1);
                    const std::string text = fight_percent_text(there, sampled);
                    const ordered_json json = fraction_text(there.value);
                    n = change_of(name, words, in_old ? text : "no such round",
                                  in_new ? text : "no such round", "",
                                  in_old ? json : ordered_json(nullptr),
                                  in_new ? json : ordered_json(nullptr), nullptr);
                }
                // This has to follow the assignments above, since each of them replaces the whole
                // record and would reset the round to 0. The fighter's fields below are set after
                // the switch for the same reason.
                n.round = c.round;
            }
        }
        if (x != nullptr || y != nullptr) {
            n.fighter = fighter_words(d, e, c);
            // The text gets the name with its levels, the JSON the bare name, taken from the new
            // fight when the fighter is in it.
            n.fighter_name = (y != nullptr ? y : x)->name;
        }
        all.push_back(std::move(n));
    }
    return all;
}

// The lines of a changed entry: "    mean: 27.01 -> 26.01 (-1.00)"; a
// matchup's damage range as one line, as the table shows it.
std::vector<std::string> change_lines(const diff_entry& e, const std::vector<number_change>& all) {
    // The text form of the records, without indentation; write_diff_text adds it.
    std::vector<std::string> lines;
    // The two ends of the damage range arrive as separate changes. The first one met prints the
    // whole range, taken from the matchup and not from the change, so the line is complete even
    // when only one end moved; the second is skipped. The JSON keeps the two apart.
    bool damage_done = false;
    for (const number_change& c : all) {
        if (c.name == "damage_min" || c.name == "damage_max") {
            if (damage_done) continue;
            damage_done = true;
            const matchup_shown &a = *e.matchup_numbers[0], &b = *e.matchup_numbers[1];
            lines.push_back("damage: " + damage_range_text(a.damage_min, a.damage_max) + " -> " +
                            damage_range_text(b.damage_min, b.damage_max));
            continue;
        }
        if (c.name == "fighter") {
            lines.push_back(c.fighter + ": " + c.words + " (" + c.new_text + ")");
            continue;
        }
        // The colon follows what the line is about: "mean: ..." for a number of the entry itself,
        // but "troll (8): falls ..." for a number of one of its fighters.
        const std::string words = c.fighter.empty() ? c.words + ":" : c.fighter + ": " + c.words;
        lines.push_back(words + " " + c.old_text + " -> " + c.new_text +
                        (c.change.empty() ? "" : " (" + c.change + ")"));
    }
    return lines;
}

// --- The entries ------------------------------------------------------------------

// The roster of an entry's names: the new one when it is there (the names
// are the same in both).
int named_side(const diff_entry& e) {
    // A fight's place is an index, negative where it is missing, while a matchup's place is tested
    // for being there at all. When the new side lacks the entry, the old one is returned without a
    // test, so an entry must be in at least one roster.
    return e.fight ? (e.fight_at[1] >= 0 ? 1 : 0) : (e.matchup_at[1] ? 1 : 0);
}

// A matchup's names: attacker, defender, move, weapon.
struct matchup_names {
    std::string attacker, defender, move, weapon;
    std::string attacker_level[2], defender_level[2];  // "" in a roster without it
};

matchup_names names_of(const roster_diff& d, const diff_entry& e) {
    matchup_names n;
    for (int side = 0; side < 2; ++side) {
        // An entry that appeared or disappeared has one side only; the skipped side's levels stay
        // empty, and level_words then shows the other.
        if (!e.matchup_at[side]) continue;
        const roster& r = *d.rosters[side];
        // The matchup holds indexes into its own roster's tables, and these can differ between the
        // rosters for the same name, so each side is looked up in its own. The new side comes last
        // and its names are the ones that remain.
        const matchup& m = *e.matchup_at[side];
        n.attacker = entry(r.characters, m.attacker).name;
        n.defender = entry(r.characters, m.defender).name;
        n.move = entry(r.moves, m.move).name;
        n.weapon = entry(r.weapons, m.weapon).name;
        n.attacker_level[side] = entry(r.characters, m.attacker).level.text;
        n.defender_level[side] = entry(r.characters, m.defender).level.text;
    }
    return n;
}

// Returns a reference into the roster itself, so it is valid only while that roster lives and is
// unchanged.
const std::string& fight_name(const roster_diff& d, const diff_entry& e) {
    const int side = named_side(e);
    return entry(d.rosters[side]->fights, e.fight_at[side]).name;
}

// For a matchup the arrow between the names means an attack, while an arrow within parentheses is
// a level that changed: "aldric (5) -> troll (8 -> 9)", followed by the move and the weapon.
std::string heading(const roster_diff& d, const diff_entry& e) {
    if (e.fight) return "fight \"" + fight_name(d, e) + "\"";
    const matchup_names n = names_of(d, e);
    return level_words(n.attacker, n.attacker_level) + " -> " +
           level_words(n.defender, n.defender_level) + ", " + n.move + ", " + n.weapon;
}

std::string count_text(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "3 matchups and 1 fight" of some entries.
std::string entries_text(const std::vector<diff_entry>& entries) {
    // An entry is either a fight or a matchup, so counting the fights gives the matchups by
    // subtraction. Both counts are shown even when one is zero: "3 matchups and 0 fights".
    const auto fights = static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const diff_entry& e) { return e.fight; }));
    return count_text(entries.size() - fights, "matchup", "matchups") + " and " +
           count_text(fights, "fight", "fights");
}

// A matchup's or fight's shown numbers as they are in one roster.
std::string numbers_text(const diff_entry& e, int side, int hits) {
    // The numbers of the given side must be there: write_diff_text passes 1 for entries that
    // appeared and 0 for those that disappeared. A fight is shown here by its own sampled flag, as
    // there is no second fight to compare it with.
    if (e.fight) {
        const fight_shown& h = *e.fight_numbers[side];
        return "heroes win " + fight_percent_text(h.heroes_win, h.sampled) + ", foes win " +
               fight_percent_text(h.foes_win, h.sampled) + ", undecided " +
               fight_percent_text(h.undecided, h.sampled) + ", mean rounds " +
               fight_mean_text(h.mean_rounds, h.sampled);
    }
    const matchup_shown& h = *e.matchup_numbers[side];
    return "damage " + damage_range_text(h.damage_min, h.damage_max) + ", mean " +
           decimal_text(h.mean, 2) + ", critical " + percent_text(h.critical) + ", max HP " +
           std::to_string(h.defender_max_hp) + ", knock-out " + knock_out_text(h.knock_out) +
           ", knock-out after " + hits_words(hits) + " " + percent_text(h.ko) + ", hits to 50% " +
           hits_to_half_text(h.half);
}

// --- The inputs -------------------------------------------------------------------

const char* kind_word(roster_kind k) {
    // The last branch takes in whatever is not one of the three kinds above, so a further kind
    // would need a case of its own to avoid being called a fight.
    switch (k) {
        case roster_kind::character:
            return "character";
        case roster_kind::weapon:
            return "weapon";
        case roster_kind::move:
            return "move";
        default:
            return "fight";
    }
}

// "character troll", "fight \"road ambush\"".
std::string entry_words(const input_change& c) {
    return std::string(kind_word(c.kind)) + " " +
           (c.kind == roster_kind::fight ? "\"" + c.name + "\"" : c.name);
}

// A value as the line shows it: a list's names joined ("[]" for none).
std::string value_text(const input_change& c, int side) {
    // A single value is held as the first item of the same vector that serves for lists. No item
    // means an empty text for a single value but "[]" for a list, so an emptied list can still be
    // seen in the line.
    const std::vector<std::string>& v = c.values[side];
    if (!c.list) return v.empty() ? "" : v.front();
    if (v.empty()) return "[]";
    std::string text;
    for (const std::string& name : v) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// A negative only_in means that the entry is in both rosters and one key of it differs; 0 and 1
// name the only roster that has it. In that case the key and the values are not used.
std::string input_line(const input_change& c) {
    if (c.only_in >= 0)
        return entry_words(c) +
               (c.only_in == 0 ? ": only in the old roster" : ": only in the new roster");
    return entry_words(c) + ": " + c.key + " " + value_text(c, 0) + " -> " + value_text(c, 1);
}

// Follows the same split as input_line: an entry in one roster only ends after "only_in", and the
// other keys are left out rather than set to null.
ordered_json input_json(const input_change& c) {
    ordered_json j = {{"kind", kind_word(c.kind)}, {"name", shown_name(c.name)}};
    if (c.only_in >= 0) {
        j["only_in"] = c.only_in == 0 ? "old" : "new";
        return j;
    }
    j["key"] = c.key;
    for (int side = 0; side < 2; ++side) {
        ordered_json value;
        // A list stays an array even with no names in it, so its type does not depend on how many
        // there are; a single value that is missing becomes an empty string.
        if (c.list) {
            value = ordered_json::array();
            for (const std::string& name : c.values[side]) value.push_back(shown_name(name));
        } else {
            value = c.values[side].empty() ? "" : shown_name(c.values[side].front());
        }
        j[side == 0 ? "old" : "new"] = std::move(value);
    }
    return j;
}

}  // namespace

// Writes the heading, then the inputs, the changed entries, those that appeared and those that
// disappeared, leaving out a section that has nothing in it. The two early returns give a plain
// sentence where the reader would otherwise find an unexplained end.
void write_diff_text(std::ostream& out, const roster_diff& d, const std::string& old_file,
                     const std::string& new_file, int hits) {
    out << "tarnvale-balance diff: " << old_file << " -> " << new_file << " ("
        << count_text(d.matchups[0], "matchup", "matchups") << " and "
        << count_text(d.fights[0], "fight", "fights") << " -> "
        << count_text(d.matchups[1], "matchup", "matchups") << " and "
        << count_text(d.fights[1], "fight", "fights") << ")\n";
    if (d.empty()) {
        out << "no input and no number shown differs\n";
        return;
    }
    if (!d.inputs.empty()) {
        out << "\ninputs: " << count_text(d.inputs.size(), "difference", "differences") << '\n';
        for (const input_change& c : d.inputs) out << "  " << input_line(c) << '\n';
    }
    // An input can differ without moving a shown number. This is said after the inputs have been
    // listed, so that their list does not seem cut short.
    if (!d.numbers_differ()) {
        out << "\nno number shown changed\n";
        return;
    }
    // The order is taken as it stands in the diff and is not sorted here, so the heading's words
    // hold only while the diff keeps its entries by falling size.
    if (!d.changed.empty()) {
        out << "\nchanged: " << entries_text(d.changed) << ", the largest change first\n";
        for (const diff_entry& e : d.changed) {
            out << "  " << heading(d, e) << '\n';
            // The records are a temporary that may be gone once the loop starts. This is harmless
            // because change_lines returns strings of its own and keeps no reference to them.
            for (const std::string& line :
                 change_lines(e, e.fight ? fight_changes(d, e) : matchup_changes(e, hits)))
                out << "    " << line << '\n';
        }
    }
    // The two lists differ only in their title and in the side that has the numbers. The entries
    // are held by reference, so no list is copied.
    const struct {
        const char* title;
        const std::vector<diff_entry>& entries;
        int side;
    } lists[] = {{"appeared", d.appeared, 1}, {"disappeared", d.disappeared, 0}};
    for (const auto& list : lists) {
        if (list.entries.empty()) continue;
        out << '\n' << list.title << ": " << entries_text(list.entries) << '\n';
        for (const diff_entry& e : list.entries)
            out << "  " << heading(d, e) << ": " << numbers_text(e, list.side, hits) << '\n';
    }
}

namespace {

// Names the entry by one key, "fight" or "matchup", so a reader can tell the two apart by which is
// there. Levels are not part of it. The double braces matter: a list of pairs that begin with a
// string becomes an object, while a single pair in single braces would become an array of two
// strings.
ordered_json identity_json(const roster_diff& d, const diff_entry& e) {
    if (e.fight) return {{"fight", shown_name(fight_name(d, e))}};
    const matchup_names n = names_of(d, e);
    return {{"matchup",
             {{"attacker", shown_name(n.attacker)},
              {"defender", shown_name(n.defender)},
              {"move", shown_name(n.move)},
              {"weapon", shown_name(n.weapon)}}}};
}

// All the shown numbers of one side, which must be there, as for numbers_text. Sampled fights give
// their estimates' values only, without a mark that they were sampled.
ordered_json numbers_json(const diff_entry& e, int side) {
    if (e.fight) {
        const fight_shown& h = *e.fight_numbers[side];
        ordered_json j = {{"heroes_win", fraction_text(h.heroes_win.value)},
                          {"foes_win", fraction_text(h.foes_win.value)},
                          {"undecided", fraction_text(h.undecided.value)},
                          {"mean_rounds", fraction_text(h.mean_rounds.value)}};
        ordered_json& fighters = j["fighters"] = ordered_json::array();
        for (const fighter_shown& f : h.fighters) {
            ordered_json one = {{"name", shown_name(f.name)}, {"side", f.hero ? "heroes" : "foes"}};
            // The update appends the fighter's numbers after the name and the side, so the keys
            // keep that order.
            one.update(fighter_json(f));
            fighters.push_back(std::move(one));
        }
        // An ordered_json object keeps its members in a vector, so adding this key may move them,
        // and the reference to the fighters must not be used from here on. The loop below runs
        // over the heroes' list and reads the foes' at the same index, so the foes' must be at
        // least as long.
        ordered_json& ends = j["ends"] = ordered_json::array();
        for (std::size_t r = 0; r < h.heroes_win_in.size(); ++r)
            ends.push_back({{"round", r + 1},
                            {"heroes_win", fraction_text(h.heroes_win_in[r].value)},
                            {"foes_win", fraction_text(h.foes_win_in[r].value)}});
        return j;
    }
    const matchup_shown& h = *e.matchup_numbers[side];
    // The ko chance is for the number of hits that the head of the document gives; it is not
    // repeated for each matchup.
    return {{"damage_min", h.damage_min},
            {"damage_max", h.damage_max},
            {"mean", fraction_text(h.mean)},
            {"critical", fraction_text(h.critical)},
            {"defender_max_hp", h.defender_max_hp},
            {"knock_out", knock_out_json(h.knock_out)},
            {"ko", fraction_text(h.ko)},
            {"hits_to_half", half_json(h.half)}};
}

}  // namespace

// Written an entry at a time: no whole document is held.
void write_diff_json(std::ostream& out, const roster_diff& d, const std::string& old_file,
                     const std::string& new_file, int hits) {
    // Unlike the text, the document has the same keys even when nothing differs: there is no early
    // return, and a list without entries is still written. The keys after the head are put
    // together by hand, so commas and line breaks between them are the business of this function.
    ordered_json head;
    head["old"] = shown_name(old_file);
    head["new"] = shown_name(new_file);
    head["hits"] = hits;
    std::string text = head.dump(2);
    // An object with members ends in a line break and a brace when dumped with indentation, so two
    // characters are the right number to cut as long as the head is not empty. The last line of
    // the function writes them again.
    text.resize(text.size() - 2);  // the closing "\n}"
    out << text << ",\n  \"inputs\": ";
    // The array goes straight to the stream, so it must be closed before the next key is written.
    // The 4 is the depth of its items, two steps of the two-space indentation, and json_at is
    // given the same.
    json_array inputs(out, 4);
    for (const input_change& c : d.inputs) inputs.add(json_at(input_json(c).dump(2), 4));
    inputs.close();
    out << ",\n  \"changed\": ";
    json_array changed(out, 4);
    for (const diff_entry& e : d.changed) {
        // This variable hides the entry() lookup function for the rest of the loop's body, so a
        // table lookup cannot be added here under that name.
        ordered_json entry = identity_json(d, e);
        // Stated in the JSON only; the text shows the size through the order of the entries alone.
        entry["size"] = fraction_text(e.size);
        // The reference stays valid because no other key is added to the entry after this one.
        ordered_json& numbers = entry["changes"] = ordered_json::array();
        for (const number_change& c : e.fight ? fight_changes(d, e) : matchup_changes(e, hits)) {
            ordered_json one = {{"number", c.name}};
            // The fighter and round keys are there only for numbers that have them, while old, new
            // and change are written each time, as null where there is nothing to tell.
            if (!c.fighter_name.empty()) one["fighter"] = shown_name(c.fighter_name);
            if (c.round > 0) one["round"] = c.round;
            one["old"] = c.old_json;
            one["new"] = c.new_json;
            one["change"] = c.change_json;
            numbers.push_back(std::move(one));
        }
        changed.add(json_at(entry.dump(2), 4));
    }
    changed.close();
    const struct {
        const char* key;
        const std::vector<diff_entry>& entries;
        int side;
    } lists[] = {{"appeared", d.appeared, 1}, {"disappeared", d.disappeared, 0}};
    // Each key begins with the comma that ends the value before it, which works because the head
    // and two arrays have already been written.
    for (const auto& list : lists) {
        out << ",\n  \"" << list.key << "\": ";
        json_array all(out, 4);
        for (const diff_entry& e : list.entries) {
            ordered_json entry = identity_json(d, e);
            entry["numbers"] = numbers_json(e, list.side);
            all.add(json_at(entry.dump(2), 4));
        }
        all.close();
    }
    // Closes the object whose brace was cut from the head.
    out << "\n}\n";
}

}  // namespace tarnvale_balance
