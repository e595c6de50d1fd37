/*
 * Looks for numbers in a roster that can be read and run but probably do not do what was meant,
 * and words each as a warning at the line that gives it. roster_warnings runs three passes over
 * one list: characters, then weapons and moves, then fights, and the warnings stay in that order.
 * The passes read the numbers as written for fractions and signs, and the worked-out values for
 * what they lead to in play. tell_warnings prints such a list and, under strict, tells its caller
 * to stop.
 */
#include "read/roster_checks.h"

#include "compute/derived_stats.h"
#include "compute/fight/fight.h"
#include "compute/table_index.h"

namespace tarnvale_balance {

namespace {

// Where the roster gives a key, or else the table's name.
std::string place_of(const written_values& written, const std::string& key) {
    // A key the roster leaves out has no line of its own, so the warning goes to the line of the
    // table's name; with neither, the place is empty.
    auto at = written.find(key);
    if (at == written.end()) at = written.find("name");
    return at == written.end() ? std::string() : at->second.place;
}

// "mastery[0]": the lowest mastery.
std::string key_words(const std::string& key) {
    if (key == "mastery[0]") return "the lowest mastery";
    if (key == "mastery[1]") return "the highest mastery";
    return key;
}

// Every key of a table whose number the game takes the whole part of.
void dropped_fractions(const written_values& written, const std::string& what,
                       std::vector<roster_warning>& found) {
    // The value counts in 1024ths, so a remainder means a fraction: 2.5 is held as 2560, which
    // leaves 512, and 3 as 3072, which leaves nothing. Levels keep their fraction and are passed
    // over, as are values with no number text.
    for (const auto& [key, value] : written)
        if (key != "level" && key != "name" && !value.number.text.empty() &&
            value.number.value % 1024 != 0)
            found.push_back(
                {value.place, what + ": " + dropped_fraction_text(key_words(key), value.number)});
}

// The index is the entry's position in the roster's weapons or moves; the flag chooses which of
// each character's lists is searched.
bool uses(const roster& r, int index, bool weapon) {
    for (const character& c : r.characters)
        for (int i : weapon ? c.weapons : c.moves)
            if (i == index) return true;
    return false;
}

bool pays_for_moves(const roster& r, const character& c) {
    for (int m : c.moves)
        if (entry(r.moves, m).cost > 0) return true;
    return false;
}

// A number of a table below 0, said at its own line.
void below_zero(const written_values& written, const char* key, const std::string& what,
                const std::string& why, std::vector<roster_warning>& found) {
    // Judged on the number as written, before its fraction is dropped, so -0.5 counts as below 0.
    // A key left out gives no warning.
    const auto at = written.find(key);
    if (at == written.end() || at->second.number.text.empty() || at->second.number.value >= 0)
        return;
    found.push_back({at->second.place, what + ": " + key_words(key) + " " + at->second.number.text +
                                           " is below 0: " + why});
}

void character_warnings(const roster& r, std::vector<roster_warning>& found) {
    // Worked out once for the whole roster; each stat's list of characters runs parallel to the
    // roster's, so the same i serves both.
    const std::vector<derived_stat> stats = derived_stats(r);
    for (std::size_t i = 0; i < r.characters.size(); ++i) {
        const character& c = r.characters[i];
        const std::string what = "the character '" + c.name + "'";
        dropped_fractions(c.written, what, found);
        for (const char* stat : {"base1", "endurance", "base3", "speed", "base5", "base6"})
            below_zero(c.written, stat, what,
                       "a base stat below 0 takes away from every stat worked out from it", found);

        for (const derived_stat& s : stats) {
            const std::string name = s.name;
            // Stats are picked by their display names, so renaming one where it is made would
            // silence its warning here. Exactly 0 is warned of as well as anything below it.
            if ((name != "max HP" && name != "max EP") || s.characters[i].own > 0) continue;
            // No EP is no fault for one whose moves cost nothing.
            if (name == "max EP" && !pays_for_moves(r, c)) continue;
            found.push_back(
                {place_of(c.written, "level"),
                 "'" + c.name + "' has " + name + " " + std::to_string(s.characters[i].own) +
                     " at level " + c.level.text +
                     (name == "max HP"
                          ? " (at or below 0: it cannot stand in a fight, and a hit of 0 "
                            "damage knocks it out)"
                          : " (at or below 0: it can pay for no move that costs "
                            "points)")});
        }
    }
}

void weapon_and_move_warnings(const roster& r, std::vector<roster_warning>& found) {
    for (std::size_t i = 0; i < r.weapons.size(); ++i) {
        const weapon& w = r.weapons[i];
        dropped_fractions(w.written, "the weapon '" + w.name + "'", found);
        // Both 0 and below are reported, with different words: 0 merely adds nothing, while a
        // negative magnitude works against the hit.
        if (w.magnitude <= 0)
            found.push_back(
                {place_of(w.written, "magnitude"),
                 "the weapon '" + w.name + "' has magnitude " + std::to_string(w.magnitude) +
                     (w.magnitude == 0 ? ": it adds no force to a hit"
                                       : ": below 0, it takes force away from every hit (and "
                                         "a hit left with less than none heals whom it strikes)")});
        if (!uses(r, static_cast<int>(i), true))
            found.push_back({place_of(w.written, "name"),
                             "no character fights with the weapon '" + w.name + "'"});
    }
    for (std::size_t i = 0; i < r.moves.size(); ++i) {
        const move& m = r.moves[i];
        dropped_fractions(m.written, "the move '" + m.name + "'", found);
        below_zero(m.written, "cost", "the move '" + m.name + "'",
                   "using the move adds points to the pool it is paid from", found);
        for (const char* end : {"mastery[0]", "mastery[1]"})
            below_zero(m.written, end, "the move '" + m.name + "'",
                       "a hit whose damage factor falls below 0 heals whom it strikes", found);
        const std::string mastery = place_of(m.written, "mastery");
        // A range of one value, such as 5 to 5, passes both tests unless that value is 0. A range
        // of 8 to 5 is reported as running downwards.
        if (m.mastery_min == 0 && m.mastery_max == 0)
            found.push_back({mastery, "the move '" + m.name +
                                          "' has no mastery range (0 to 0): every hit does 0 "
                                          "damage"});
        else if (m.mastery_min > m.mastery_max)
            found.push_back({mastery, "the move '" + m.name + "': its mastery range runs from " +
                                          std::to_string(m.mastery_min) + " down to " +
                                          std::to_string(m.mastery_max) +
                                          ": its lowest end lies above its highest"});
        if (!uses(r, static_cast<int>(i), false))
            found.push_back({place_of(m.written, "name"),
                             "no character fights with the move '" + m.name + "'"});
    }
}

void fight_warnings(const roster& r, std::vector<roster_warning>& found) {
    for (const fight& f : r.fights) {
        fight_setup s;
        try {
            // A fight that cannot be set up is left out here without a word, and the remaining
            // fights are still looked at.
            s = set_up_fight(r, f);
        } catch (const fight_error&) {
            continue;  // the run says what is wrong with it
        }
        const int heroes = s.heroes();
        for (std::size_t i = 0; i < s.fighters.size(); ++i) {
            const fight_fighter& fighter = s.fighters[i];
            const bool none = entry(r.characters, fighter.character).moves.empty();
            // Two cases go on to a warning: a character with no moves at all, and one whose first
            // choice of move is negative, meaning that it can pay for none. A fighter with moves
            // but an empty list of choices is passed over.
            if (!none && (fighter.move.empty() || fighter.move[0] >= 0)) continue;
            // Heroes come first among the fighters, so a foe's place in the roster's list is its
            // index less their number: with 3 heroes, fighter 4 is foes[1].
            const int at = static_cast<int>(i) - (fighter.hero ? 0 : heroes);
            found.push_back(
                {place_of(f.written, std::string(fighter.hero ? "heroes" : "foes") + "[" +
                                         std::to_string(at) + "]"),
                 none ? "'" + fighter.name + "' has no moves (moves = []): in the fight '" +
                            f.name + "' it waits every turn"
                      : "'" + fighter.name + "' can afford none of its moves when the fight '" +
                            f.name + "' starts (max EP " + std::to_string(fighter.max_ep) +
                            "): it waits every turn"});
        }
    }
}

}  // namespace

std::string warning_line(const roster_warning& w, const char* kind) {
    return w.place + ": " + kind + ": " + w.text;
}

bool tell_warnings(std::ostream& err, const std::vector<roster_warning>& warnings, bool strict) {
    // The callback refers to the caller's vector without copying it, which is enough because it is
    // called only before this returns.
    return tell_warnings(
        err, warnings.size(), [&](std::size_t i) { return warnings[i]; }, strict);
}

// Asks for the warnings one at a time, so a caller need not build them all first. The result says
// whether the run may go on: false only when strict is set and there was at least one warning.
// Strict also changes the word on each line from "warning" to "error".
bool tell_warnings(std::ostream& err, std::size_t count,
                   const std::function<roster_warning(std::size_t)>& warning, bool strict) {
    for (std::size_t i = 0; i < count; ++i)
        err << warning_line(warning(i), strict ? "error" : "warning") + '\n';
    if (!strict || count == 0) return true;
    err << "tarnvale-balance: --strict: " << count
        << (count == 1 ? " warning stops" : " warnings stop") << " the run\n";
    return false;
}

std::vector<std::string> warning_lines(const std::vector<roster_warning>& warnings) {
    std::vector<std::string> lines;
    for (const roster_warning& w : warnings) lines.push_back(warning_line(w));
    return lines;
}

// For "cost" and 2.5 this says "cost = 2.5 is stored as 2: the game drops the fraction". The
// number is quoted as the roster wrote it, so it can be searched for there.
std::string dropped_fraction_text(const std::string& what, const written_number& n) {
    return what + " = " + n.text + " is stored as " +
           std::to_string(brannock::var_to_int(n.value)) + ": the game drops the fraction";
}

std::vector<roster_warning> roster_warnings(const roster& r) {
    std::vector<roster_warning> found;
    character_warnings(r, found);
    weapon_and_move_warnings(r, found);
    fight_warnings(r, found);
    return found;
}

// Only words the warning; whether the damage saturates is for the caller to find out. A matchup
// has no line of its own in the roster, so the attacker's name gives the place, and an empty at
// leaves its words out.
roster_warning saturation_warning(const roster& r, const matchup& m, const std::string& at) {
    const character& a = entry(r.characters, m.attacker);
    return {place_of(a.written, "name"),
            level_name(a) + " -> " + level_name(entry(r.characters, m.defender)) + ", " +
                entry(r.moves, m.move).name + ", " + entry(r.weapons, m.weapon).name +
                ": the damage saturates" + (at.empty() ? "" : " at " + at) +
                " (too large for the game's numbers, it stops at the end of their range)"};
}

}  // namespace tarnvale_balance
