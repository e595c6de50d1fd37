/*
 * Checks the accounts of a damage log against the rules and, when a roster is given, against the
 * roster. An account's texts are turned back into the nearest inputs, the rules are worked out
 * from those inputs, and their results are written as text again and compared line by line, so
 * agreement means identical text. audit_accounts drives this in one pass over the source, grouping
 * accounts by attack signature. The roster match, the matchups and the test of critical hits then
 * run on those groups, so they need the pass to be over and its tallies filled.
 */
#include "compute/audit/audit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <tuple>

#include "brannock_rules/number_text.h"
#include "compute/audit/significance.h"
#include "compute/matchups.h"
#include "compute/table_index.h"
#include "compute/tool_error.h"

namespace tarnvale_balance {
namespace {

namespace account = brannock::account;
using account::value_form;
using brannock::var_whole_max;
using brannock::var_whole_min;

// The account's lines by index (line 1 is index 0).
enum line_index {
    weapon_line = 1,
    weapon_magnitude_line = 2,
    attacker_skill_line = 3,
    move_type_line = 5,
    move_magnitude_line = 6,
    move_skill_line = 7,
    endurance_line = 11,
    resistance_line = 12,
    speed_line = 13,
    minimum_factor_line = 17,
    maximum_factor_line = 18,
    roll_line = 19,
    critical_line = 22,
};

// The lines whose numbers the arithmetic starts from; a skill move's move
// skill is S and another type's is 0, which the check then compares.
constexpr int input_lines[] = {weapon_magnitude_line, attacker_skill_line, move_type_line,
                               move_magnitude_line,   move_skill_line,     endurance_line,
                               resistance_line,       speed_line,          minimum_factor_line,
                               maximum_factor_line,   roll_line,           critical_line};

// A number's text as sign, whole part and millionths; the whole part
// saturates far beyond any number of an account.
struct decimal {
    // Kept apart from the digits, as the whole part of "-0.5" is 0 and could not carry a sign.
    bool negative = false;
    std::int64_t whole = 0;
    // The digits after the point as they stand, not scaled, so they count millionths only in a
    // text with six decimals: "1.250000" gives 250000.
    std::int64_t millionths = 0;
};

// Expects a text already checked to be a number, since no character is tested for being a digit.
// An empty text gives 0.
decimal decimal_of(std::string_view text) {
    decimal d;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    // The cap applies after each digit, so the product stays near 10^16 at most and cannot
    // overflow 64 bits however long the text is.
    for (; i < text.size() && text[i] != '.'; ++i)
        d.whole = std::min<std::int64_t>(d.whole * 10 + (text[i] - '0'), 1'000'000'000'000'000);
    // Only a point can have stopped the loop above early, so the first step here moves past it.
    if (i < text.size())
        for (++i; i < text.size(); ++i) d.millionths = d.millionths * 10 + (text[i] - '0');
    return d;
}

// A number out of range becomes the nearest end of the range rather than an error; it is left to
// the comparison of texts to show that the line does not fit.
int clamped(std::int64_t n) {
    return static_cast<int>(std::clamp<std::int64_t>(n, var_whole_min, var_whole_max));
}

// The whole number nearest to a text: what a whole field or a stat must be.
int whole_near(std::string_view text) {
    const decimal d = decimal_of(text);
    // Rounds the magnitude and applies the sign afterwards, so halves go away from zero:
    // "-2.500000" gives 2 + 1 = 3, then -3.
    const std::int64_t n = d.whole + (d.millionths >= 500000 ? 1 : 0);
    return clamped(d.negative ? -n : n);
}

// The mastery percent m nearest to a text of m / 100.
int mastery_near(std::string_view text) {
    const decimal d = decimal_of(text);
    // The whole part is capped before it is multiplied, to stay within 64 bits. "1.255000" gives
    // 100 + 260000 / 10000 = 126, and "0.996000" carries over to 100 by itself.
    const std::int64_t n =
        std::min<std::int64_t>(d.whole, 1'000'000'000'000) * 100 + (d.millionths + 5000) / 10000;
    return clamped(d.negative ? -n : n);
}

// The roll k nearest to a text of k / 999.
int roll_near(std::string_view text) {
    const decimal d = decimal_of(text);
    // Both ends are pinned, so the result is a roll from 0 to 999 whatever the text holds;
    // audit_accounts picks a roll band by it without a further check.
    if (d.negative) return 0;
    if (d.whole >= 1) return 999;
    // Rounds to the nearest roll: "0.500501" gives 500501 * 999 + 500000 = 500500499, which
    // divided by a million is 500.
    return static_cast<int>((d.millionths * 999 + 500000) / 1000000);
}

// An account's value texts, line 2's two numbers apart.
struct value_texts {
    // Views only. The texts belong to the logged account or, while a fault is being tried, to the
    // changed string, and must outlive this copy.
    std::string_view values[account_lines];
    std::string_view move_id;
};

struct inputs {
    // Holds everything but the roll, so that attacks alike in their numbers share one signature
    // whatever they rolled.
    attack_signature s;
    int roll = 0;
};

// The inputs nearest to what the lines show; the check then shows whether
// the rules write exactly those lines for them.
inputs inputs_of(const value_texts& v) {
    // Lines the rules work out from others, such as the raw damage and the final factor, are not
    // read here; they count only when the texts are compared.
    inputs in;
    attack_signature& s = in.s;
    s.weapon_id = whole_near(v.values[weapon_line]);
    s.move_id = whole_near(v.move_id);
    s.weapon_magnitude = whole_near(v.values[weapon_magnitude_line]);
    s.attacker_skill = whole_near(v.values[attacker_skill_line]);
    s.move_type = whole_near(v.values[move_type_line]);
    s.move_magnitude = whole_near(v.values[move_magnitude_line]);
    s.move_skill = whole_near(v.values[move_skill_line]);
    s.defender_endurance = whole_near(v.values[endurance_line]);
    s.defender_resistance = whole_near(v.values[resistance_line]);
    s.defender_speed = whole_near(v.values[speed_line]);
    s.mastery_min = mastery_near(v.values[minimum_factor_line]);
    s.mastery_max = mastery_near(v.values[maximum_factor_line]);
    s.critical_rating = whole_near(v.values[critical_line]);
    in.roll = roll_near(v.values[roll_line]);
    return in;
}

// Everything the rules work out of an account's numbers before the roll.
brannock::attack_result prepared_numbers(const attack_signature& s) {
    // The values go in by position, so their order must stay that of the structure prepare_numbers
    // takes.
    return brannock::prepare_numbers(
        {s.weapon_magnitude, static_cast<double>(s.attacker_skill), s.move_type, s.move_magnitude,
         static_cast<double>(s.move_skill), s.defender_endurance,
         static_cast<double>(s.defender_resistance), s.defender_speed, s.mastery_min, s.mastery_max,
         static_cast<double>(s.critical_rating)});
}

brannock::attack_result worked_out(const inputs& in) {
    // The order matters: finish_attack completes r in place from the prepared numbers already in
    // it.
    brannock::attack_result r = prepared_numbers(in.s);
    brannock::finish_attack(r, in.roll);
    return r;
}

// Each line's value as the log writes it for a resolution: what the rules
// give.
struct rule_texts {
    char text[account_lines + 1][brannock::number_text_room];
    std::size_t size[account_lines + 1] = {};
    // The view points into this object, so the next write_texts into it changes what the view
    // shows.
    std::string_view operator[](int index) const { return {text[index], size[index]}; }
};
constexpr int move_id_text = account_lines;  // where rule_texts keeps line 2's move id

void write_texts(const attack_signature& s, const brannock::attack_result& r, rule_texts& t) {
    // In the order of the log's lines, since the loop below reads it by line index. The zeros hold
    // the places of the three headings and of the lines written from whole numbers: the ids, the
    // move type and the damage.
    const double reals[account_lines] = {0,
                                         0,
                                         r.weapon_magnitude,
                                         r.attacker_skill,
                                         r.weapon_force,
                                         0,
                                         r.move_magnitude,
                                         r.move_skill,
                                         r.move_force,
                                         r.force,
                                         0,
                                         r.defender_endurance,
                                         r.defender_resistance,
                                         r.defender_speed,
                                         r.defense,
                                         0,
                                         r.raw_damage,
                                         r.minimum_factor,
                                         r.maximum_factor,
                                         r.roll,
                                         r.delta,
                                         r.final_factor,
                                         r.critical_rating,
                                         r.award_factor,
                                         0};
    for (int i = 0; i < account_lines; ++i) {
        char* end = t.text[i];
        switch (account::lines[i].form) {
            // Leaves end at the start of the text, so a heading's text is empty, as is the value
            // kept for a heading in a logged account.
            case value_form::none:
                break;
            case value_form::real:
                end = brannock::real_text(reals[i], t.text[i]);
                break;
            case value_form::whole:
                // Whatever whole-number line is not the move type is written as the damage, so a
                // further line of this form would need a case of its own.
                end = brannock::whole_text(i == move_type_line ? r.move_type : r.damage, t.text[i]);
                break;
            case value_form::weapon_and_move:
                end = brannock::whole_text(s.weapon_id, t.text[i]);
                break;
        }
        t.size[i] = static_cast<std::size_t>(end - t.text[i]);
    }
    t.size[move_id_text] = static_cast<std::size_t>(
        brannock::whole_text(s.move_id, t.text[move_id_text]) - t.text[move_id_text]);
}

// The indexes of the lines whose values differ from the rules' texts.
std::vector<int> differing(const value_texts& v, const rule_texts& t, bool first_only) {
    // Returns the indexes in ascending order. With first_only it stops at the first difference,
    // which is enough to learn whether there is one.
    std::vector<int> lines;
    for (int i = 0; i < account_lines; ++i) {
        const bool same = v.values[i] == t[i] && (i != weapon_line || v.move_id == t[move_id_text]);
        if (same) continue;
        lines.push_back(i);
        if (first_only) break;
    }
    return lines;
}

std::string line_text(int index, std::string_view value, std::string_view move_id) {
    std::string text(account::lines[index].label);
    text += value;
    if (index == weapon_line) (text += account::move_id) += move_id;
    return text;
}

// Every text one digit (or the sign) away from a number's text.
std::vector<std::string> one_change_away(std::string_view text) {
    std::vector<std::string> near;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The point and a minus sign stay where they are. A text with n digits thus gives 9n
        // changed texts and one more for the sign: "1.50" gives 27 and then "-1.50".
        if (text[i] < '0' || text[i] > '9') continue;
        for (char d = '0'; d <= '9'; ++d) {
            if (d == text[i]) continue;
            std::string changed(text);
            changed[i] = d;
            near.push_back(std::move(changed));
        }
    }
    // A negative number loses its sign and any other text gains one.
    near.push_back(!text.empty() && text[0] == '-' ? std::string(text.substr(1))
                                                   : "-" + std::string(text));
    return near;
}

// Serves only to tell which candidate is nearer to the text found, so a double's precision is
// enough; whether a line agrees is settled on the texts.
double value_of(std::string_view text) {
    const decimal d = decimal_of(text);
    const double x = static_cast<double>(d.whole) + static_cast<double>(d.millionths) / 1e6;
    return d.negative ? -x : x;
}

// The texts a roll line could have held instead: every other roll whose
// damage, with the account's other inputs, is the one its last line shows
// (a roll changed alone leaves that line as the rules wrote it).
std::vector<std::string> other_rolls(const value_texts& v) {
    // The prepared numbers do not depend on the roll, so preparing once serves all the rolls tried
    // below.
    const brannock::attack_result prepared = prepared_numbers(inputs_of(v).s);
    brannock::roll_outcome table[brannock::roll_count];
    brannock::roll_table(prepared, table);
    const int damage = whole_near(v.values[account_lines - 1]);
    std::vector<std::string> texts;
    char text[brannock::number_text_room];
    for (int k = 0; k < brannock::roll_count; ++k) {
        // Passes over rolls with another damage before any text is written for them. The rolls
        // that remain are only candidates, as one_line_at_fault still compares every line.
        if (table[k].damage != damage) continue;
        // A fresh copy for each roll, since finish_attack writes into it.
        brannock::attack_result r = prepared;
        brannock::finish_attack(r, k);
        const std::string_view written(
            text, static_cast<std::size_t>(brannock::real_text(r.roll, text) - text));
        // The text the line already holds would be no change, so it is not offered.
        if (written != v.values[roll_line]) texts.emplace_back(written);
    }
    return texts;
}

// The one input line whose change makes every line agree, and its text
// then (the one nearest the text found when several do); nothing when no
// single line or more than one line could be at fault. A line changes by a
// digit or its sign; the roll line to any roll, as one line explains every
// line worked out from it.
struct fault {
    int index;
    // Owns its text, because the candidate strings it is taken from are gone once the loop moves
    // to another line.
    std::string value;
    int alternatives = 0;  // other texts of the line that fit as well
};
std::optional<fault> one_line_at_fault(const value_texts& v) {
    // Puts each candidate text in place of one input line, works the attack out again, and accepts
    // the candidate when all the lines then agree.
    std::optional<fault> found;
    rule_texts t;
    for (int index : input_lines) {
        const double was = value_of(v.values[index]);
        for (const std::string& changed :
             index == roll_line ? other_rolls(v) : one_change_away(v.values[index])) {
            // Starts from the account's own texts every time, so that no more than one line is
            // changed at once.
            value_texts w = v;
            w.values[index] = changed;
            const inputs in = inputs_of(w);
            write_texts(in.s, worked_out(in), t);
            if (!differing(w, t, true).empty()) continue;
            // Two different lines that each explain the account leave the fault undecided, so the
            // search ends here without an answer.
            if (found && found->index != index) return std::nullopt;
            if (!found) {
                found = fault{index, changed};
                continue;
            }
            ++found->alternatives;
            // For a line showing "30.000000" that fits both "10.000000" and "40.000000", the first
            // is found at a distance of 20 and then gives way to the second at 10, with one
            // alternative counted. On a tie the earlier one stays.
            if (std::abs(value_of(changed) - was) < std::abs(value_of(found->value) - was))
                found->value = changed;
        }
    }
    return found;
}

// --- Matching to a roster ---------------------------------------------------

// The attacker numbers and defender numbers of a roster character, as the
// rules work them out for it at its roster level in this account's attack
// (on both sides of it at once: each side's numbers read only its own).
brannock::attack_result fighting_itself(const roster& r, int c, const attack_signature& s) {
    const character& ch = entry(r.characters, c);
    const float level = brannock::var_to_float(ch.level.value);
    return brannock::prepare_attack({ch.record, level, ch.record, level, s.weapon_magnitude,
                                     s.move_type, s.move_magnitude, s.mastery_min, s.mastery_max,
                                     0});
}

std::vector<compared_number> attacker_numbers(const roster& r, int c, const attack_signature& s) {
    const brannock::attack_result a = fighting_itself(r, c, s);
    // The rules' results are cut to whole numbers here, as the signature holds whole numbers. The
    // added 1 turns a line index into a line number.
    std::vector<compared_number> numbers = {{attack_number::attacker_skill, attacker_skill_line + 1,
                                             s.attacker_skill, static_cast<int>(a.attacker_skill)}};
    // Only for move types 0 and 1 is the move skill a number of the attacker's own, so for other
    // types it tells nothing about who attacked.
    if (s.move_type == 0 || s.move_type == 1)
        numbers.push_back({s.move_type == 0 ? attack_number::weaponry : attack_number::ether,
                           move_skill_line + 1, s.move_skill, static_cast<int>(a.move_skill)});
    numbers.push_back({attack_number::critical_rating, critical_line + 1, s.critical_rating,
                       static_cast<int>(a.critical_rating)});
    return numbers;
}

// In the order of the lines, so the first number that differs is also the one at the earliest
// line.
std::vector<compared_number> defender_numbers(const roster& r, int c, const attack_signature& s) {
    const brannock::attack_result a = fighting_itself(r, c, s);
    return {{attack_number::endurance, endurance_line + 1, s.defender_endurance,
             static_cast<int>(a.defender_endurance)},
            {attack_number::resistance, resistance_line + 1, s.defender_resistance,
             static_cast<int>(a.defender_resistance)},
            {attack_number::speed, speed_line + 1, s.defender_speed,
             static_cast<int>(a.defender_speed)}};
}

// The characters whose numbers are the account's, and otherwise the
// difference from the nearest: fewest numbers differing, then the least
// difference.
template <class Numbers>
std::vector<int> characters_fitting(const roster& r, const attack_signature& s, Numbers numbers_of,
                                    bool attacking, std::vector<difference>& differences) {
    // Returns every character that fits, as several can share the same numbers. A difference is
    // added only when none fits.
    std::vector<int> fit;
    int nearest = -1;
    std::size_t fewest = 0;
    std::int64_t least = 0;
    for (int c = 0; c < static_cast<int>(r.characters.size()); ++c) {
        const std::vector<compared_number> differ = differing_numbers(numbers_of(r, c, s));
        if (differ.empty()) fit.push_back(c);
        std::int64_t by = 0;
        for (const compared_number& n : differ) by += std::abs(n.account - n.roster);
        // The count of differing numbers goes before their size: a character off by 40 in one
        // number is nearer than one off by 1 in each of two. On a full tie the earlier character
        // stays.
        if (nearest < 0 || differ.size() < fewest || (differ.size() == fewest && by < least)) {
            nearest = c;
            fewest = differ.size();
            least = by;
        }
    }
    if (!fit.empty()) return fit;
    difference d;
    d.attacking = attacking;
    // Still negative only when the roster has no characters, as the first one looked at always
    // becomes the nearest.
    if (nearest < 0) {
        // The side's first number, where its lines begin.
        d.kind = difference_kind::no_characters;
        d.line = (attacking ? attacker_skill_line : endurance_line) + 1;
    } else {
        d.kind = difference_kind::nearest_character;
        d.character = nearest;
        d.numbers = numbers_of(r, nearest, s);
        // There is a first element to take: a character without differences would have been in
        // fit, and the function would have returned above.
        d.line = differing_numbers(d.numbers).front().line;
    }
    differences.push_back(std::move(d));
    return fit;
}

// The weapon of the account's id, by registration order.
void match_weapon(const roster& r, const attack_signature& s, roster_match& m) {
    const int count = static_cast<int>(r.weapons.size());
    difference d;
    d.id = s.weapon_id;
    // Finds the first weapon with the account's magnitude, whatever its id, to be able to say
    // where the numbers do belong. d.same stays negative when there is none.
    for (int w = 0; w < count && d.same < 0; ++w)
        if (entry(r.weapons, w).magnitude == s.weapon_magnitude) d.same = w;
    const auto magnitude_against = [&](int w) {
        d.numbers = {{attack_number::weapon_magnitude, weapon_magnitude_line + 1,
                      s.weapon_magnitude, entry(r.weapons, w).magnitude}};
    };
    // The id is used as an index into the roster's weapons, so it is checked before any look-up by
    // it. The match then keeps no weapon and does not agree.
    if (s.weapon_id < 0 || s.weapon_id >= count) {
        d.kind = difference_kind::weapon_id_unknown;
        d.line = weapon_line + 1;
        if (d.same >= 0) magnitude_against(d.same);
        m.differences.push_back(std::move(d));
        return;
    }
    // Set even when the magnitude turns out to differ, so the match still names the weapon of that
    // id.
    m.weapon = d.weapon = s.weapon_id;
    m.weapon_agrees = entry(r.weapons, s.weapon_id).magnitude == s.weapon_magnitude;
    if (m.weapon_agrees) return;
    magnitude_against(s.weapon_id);
    if (d.same >= 0) {
        d.kind = difference_kind::weapon_elsewhere;
        d.line = weapon_line + 1;
    } else {
        d.kind = difference_kind::weapon_numbers;
        d.line = weapon_magnitude_line + 1;
    }
    m.differences.push_back(std::move(d));
}

// The move skill is left out because it comes from the attacker, not the move. The order is that
// of the lines, which match_move relies on to report the first one.
std::vector<compared_number> move_numbers(const attack_signature& s, const move& mv) {
    return {
        {attack_number::move_type, move_type_line + 1, s.move_type, mv.type},
        {attack_number::move_magnitude, move_magnitude_line + 1, s.move_magnitude, mv.magnitude},
        {attack_number::mastery_min, minimum_factor_line + 1, s.mastery_min, mv.mastery_min},
        {attack_number::mastery_max, maximum_factor_line + 1, s.mastery_max, mv.mastery_max}};
}

void match_move(const roster& r, const attack_signature& s, roster_match& m) {
    const int count = static_cast<int>(r.moves.size());
    difference d;
    d.id = s.move_id;
    // Finds the first move that agrees in all four numbers, not only in magnitude as for a weapon.
    for (int v = 0; v < count && d.same < 0; ++v)
        if (differing_numbers(move_numbers(s, entry(r.moves, v))).empty()) d.same = v;
    if (s.move_id < 0 || s.move_id >= count) {
        d.kind = difference_kind::move_id_unknown;
        d.line = weapon_line + 1;
        // Without a move of the same numbers there is nothing to set beside the account's, so the
        // numbers stay empty.
        if (d.same >= 0) d.numbers = move_numbers(s, entry(r.moves, d.same));
        m.differences.push_back(std::move(d));
        return;
    }
    m.move = d.move = s.move_id;
    d.numbers = move_numbers(s, entry(r.moves, s.move_id));
    const std::vector<compared_number> differ = differing_numbers(d.numbers);
    m.move_agrees = differ.empty();
    if (m.move_agrees) return;
    if (d.same >= 0) {
        d.kind = difference_kind::move_elsewhere;
        d.line = weapon_line + 1;
    } else {
        d.kind = difference_kind::move_numbers;
        // Not empty here, since a move without differences has already returned as agreeing.
        d.line = differ.front().line;
    }
    m.differences.push_back(std::move(d));
}

// Whether some attacker of the roster fights with the account's move and
// weapon, as a character fights only with those it lists.
void check_lists(const roster& r, roster_match& m) {
    // Needs the weapon, move and attackers already matched. When one of them is not, there is no
    // certain combination to look up in the lists.
    if (m.attackers.empty() || !m.weapon_agrees || !m.move_agrees) return;
    for (int c : m.attackers) {
        const character& ch = entry(r.characters, c);
        const bool move_listed = std::count(ch.moves.begin(), ch.moves.end(), m.move) > 0;
        const bool weapon_listed = std::count(ch.weapons.begin(), ch.weapons.end(), m.weapon) > 0;
        // One attacker who lists both is enough, but it must be the same one: a move listed by one
        // character and a weapon by another do not make a pair.
        if (move_listed && weapon_listed) return;
    }
    difference d;
    d.line = weapon_line + 1;
    d.move = m.move;
    d.weapon = m.weapon;
    d.characters = m.attackers;
    const character& first = entry(r.characters, m.attackers.front());
    const bool move_missing = std::count(first.moves.begin(), first.moves.end(), m.move) == 0;
    // With several attackers no single list can be named, so the pair is reported. With one, a
    // missing move is reported ahead of a missing weapon when both are missing.
    if (m.attackers.size() > 1)
        d.kind = difference_kind::pair_not_listed;
    else
        d.kind =
            move_missing ? difference_kind::move_not_listed : difference_kind::weapon_not_listed;
    m.differences.push_back(std::move(d));
}

}  // namespace

// Keeps the order of the numbers given, which callers use to take the front one as the first line
// that differs.
std::vector<compared_number> differing_numbers(const std::vector<compared_number>& numbers) {
    std::vector<compared_number> differ;
    for (const compared_number& n : numbers)
        if (n.differs()) differ.push_back(n);
    return differ;
}

roster_match match_to_roster(const roster& r, const attack_signature& s) {
    roster_match m;
    match_weapon(r, s, m);
    match_move(r, s, m);
    m.attackers = characters_fitting(r, s, attacker_numbers, true, m.differences);
    m.defenders = characters_fitting(r, s, defender_numbers, false, m.differences);
    // Comes after the other matches because it reads the weapon, move and attackers they leave in
    // m.
    check_lists(r, m);
    std::stable_sort(m.differences.begin(), m.differences.end(),
                     [](const difference& a, const difference& b) { return a.line < b.line; });
    return m;
}

account_check check_account(const logged_account& a, bool find_fault) {
    value_texts v;
    std::copy(std::begin(a.values), std::end(a.values), v.values);
    v.move_id = a.move_id;
    inputs in = inputs_of(v);
    account_check c;
    c.result = worked_out(in);
    rule_texts t;
    write_texts(in.s, c.result, t);
    const std::vector<int> lines = differing(v, t, false);
    c.follows = lines.empty();
    // The roll as the log shows it, whatever the other lines call for: the
    // draw the game wrote, which the generator's sequence either gives there
    // or not.
    c.roll_read = v.values[roll_line] == t[roll_line];
    c.roll = in.roll;
    // A wrong value in a line that is only worked out, such as the damage, leaves the inputs
    // known. So does a wrong move skill for a move type other than 0 and 1, since the rules settle
    // that number themselves.
    c.inputs_known = std::none_of(lines.begin(), lines.end(), [&](int i) {
        const bool derived_skill =
            i == move_skill_line && in.s.move_type != 0 && in.s.move_type != 1;
        return i == weapon_line ||
               (std::count(std::begin(input_lines), std::end(input_lines), i) > 0 &&
                !derived_skill);
    });
    // When a single line differs there is nothing to narrow down, as that line is itself the
    // mismatch.
    const std::optional<fault> f =
        find_fault && lines.size() > 1 ? one_line_at_fault(v) : std::nullopt;
    if (f) {
        // Only the result and the signature come from the corrected texts. follows stays false, so
        // the account is not counted in the statistics, and the roll stays the one read from the
        // log.
        value_texts fixed = v;
        fixed.values[f->index] = f->value;
        in = inputs_of(fixed);
        c.result = worked_out(in);
        c.explained = true;
        c.inputs_known = true;
        // Reported alone, without the lines that differed only because they were compared with
        // results of the wrong input.
        c.mismatches.push_back({a.number, a.first_line + static_cast<std::uint64_t>(f->index),
                                line_text(f->index, v.values[f->index], v.move_id),
                                line_text(f->index, f->value, v.move_id), f->alternatives});
    } else {
        for (int i : lines)
            c.mismatches.push_back({a.number, a.first_line + static_cast<std::uint64_t>(i),
                                    line_text(i, v.values[i], v.move_id),
                                    line_text(i, t[i], t[move_id_text])});
    }
    c.signature = in.s;
    // Takes the rules' move skill in place of the log's, so accounts that differ only in a move
    // skill the rules settle fall under one signature.
    c.signature.move_skill = static_cast<int>(c.result.move_skill);
    return c;
}

// --- The whole log ----------------------------------------------------------

bool audit_result::follows_everything() const {
    // Differences from the roster do not count against the log here.
    return reading.error_count == 0 && failing == 0;
}

namespace {

// A signature's attack: its chance of a critical hit and its exact mean
// damage, from every roll's outcome by the rules and the rolls' weights.
void work_out_odds(signature_tally& t) {
    const brannock::attack_result prepared = prepared_numbers(t.signature);
    brannock::roll_outcome table[brannock::roll_count];
    brannock::roll_table(prepared, table);
    std::int64_t total = 0;
    t.critical_weight = 0;
    for (int k = 0; k < brannock::roll_count; ++k) {
        // Widened before multiplying so that the product is formed in 64 bits. The sum stays in
        // whole numbers and is divided once at the end, which keeps the mean an exact fraction.
        total += static_cast<std::int64_t>(table[k].damage) * roll_weight(k);
        if (table[k].critical) t.critical_weight += roll_weight(k);
    }
    t.mean = cpp_rational(total, draw_count);
}

void count_matchups(audit_result& out) {
    // The key holds the whole lists of fitting characters, so an attack that two attackers could
    // have made is a matchup of its own and is not credited to either.
    std::map<std::tuple<std::vector<int>, std::vector<int>, int, int>, matchup_tally> by_entries;
    for (const signature_tally& t : out.signatures) {
        // A signature whose accounts all failed the rules adds nothing; this also keeps m.accounts
        // above zero for the divisions below.
        if (!t.match || !t.match->matches() || t.followed == 0) continue;
        const roster_match& rm = *t.match;
        matchup_tally& m = by_entries[{rm.attackers, rm.defenders, rm.move, rm.weapon}];
        m.attackers = rm.attackers;
        m.defenders = rm.defenders;
        m.move = rm.move;
        m.weapon = rm.weapon;
        m.accounts += t.followed;
        m.criticals += t.criticals;
        for (const auto& [damage, count] : t.damages) m.damages[damage] += count;
        // Weighted by accounts and divided by their total further down: three accounts with a mean
        // of 10 and one with 20 give 50 / 4 = 12.5.
        m.expected_mean += t.mean * t.followed;
        m.expected_criticals += cpp_rational(t.critical_weight, draw_count) * t.followed;
    }
    for (auto& [key, m] : by_entries) {
        // A big integer, so the total cannot overflow however long the log is.
        cpp_int total = 0;
        for (const auto& [damage, count] : m.damages) total += cpp_int(damage) * count;
        m.observed_mean = cpp_rational(total, m.accounts);
        m.expected_mean /= m.accounts;
        out.statistics.matchups.push_back(std::move(m));
    }
}

void test_criticals(audit_result& out) {
    audit_statistics& st = out.statistics;
    // Signatures with the same chance of a critical hit are pooled, which leaves fewer groups for
    // the distribution to be built from.
    std::map<std::uint32_t, std::uint64_t> by_weight;
    for (const signature_tally& t : out.signatures) {
        if (t.followed == 0) continue;
        by_weight[t.critical_weight] += t.followed;
        st.criticals += t.criticals;
        st.expected_criticals += cpp_rational(t.critical_weight, draw_count) * t.followed;
    }
    std::vector<trial_group> groups;
    for (const auto& [weight, accounts] : by_weight)
        groups.push_back({static_cast<double>(weight) / draw_count, accounts});
    const count_distribution d = successes(groups);
    st.critical_p = two_sided_p(d, st.criticals);
    // Asks whether the log could tell at all: if neither no critical hits nor nothing but critical
    // hits would be significant, the p-value says little about the rules.
    st.criticals_tell =
        two_sided_p(d, 0) < significance_level || two_sided_p(d, st.accounts) < significance_level;
}

// A digest of an account's lines (FNV-1a): the same lines give the same one.
std::uint32_t digest_of(const logged_account& a) {
    std::uint32_t h = 2166136261u;
    const auto add = [&](std::string_view text) {
        for (char ch : text) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
        // Ends each value with a byte that no number's text holds, so that "12" followed by "3"
        // and "1" followed by "23" do not run together into the same input.
        h = (h ^ 0xFFu) * 16777619u;
    };
    // The account's number and place are left out, so equal accounts at different places in the
    // log have equal digests.
    for (const std::string_view& value : a.values) add(value);
    add(a.move_id);
    return h;
}

void test_rolls(audit_result& out) {
    audit_statistics& st = out.statistics;
    std::uint32_t least = draw_count;
    for (int b = 0; b < roll_bands; ++b) {
        std::uint32_t weight = 0;
        // Bands hold equally many rolls but not always equal weight, so the weight is summed roll
        // by roll. roll_bands has to divide roll_count, or the last rolls would belong to no band.
        for (int k = b * (brannock::roll_count / roll_bands);
             k < (b + 1) * (brannock::roll_count / roll_bands); ++k)
            weight += roll_weight(k);
        least = std::min(least, weight);
        st.band_expected[static_cast<std::size_t>(b)] =
            cpp_rational(weight, draw_count) * st.accounts;
    }
    // The chi-square test wants at least 5 rolls expected in every band.
    constexpr int fewest_expected = 5;
    // Rounds up to the fewest accounts that give the lightest band its 5. With a draw count of 100
    // and a least weight of 9 it is 508 / 9 = 56: 56 accounts expect 5.04 rolls there, 55 only
    // 4.95.
    st.fewest_rolls_to_tell = (std::uint64_t{fewest_expected} * draw_count + least - 1) / least;
    st.rolls_tell = st.accounts >= st.fewest_rolls_to_tell;
    st.chi_square = 0;
    // Without accounts every band expects 0 rolls, and the sum below would divide by zero.
    if (st.accounts == 0) return;
    for (std::size_t b = 0; b < st.band_rolls.size(); ++b) {
        const cpp_rational off = cpp_rational(st.band_rolls[b]) - st.band_expected[b];
        // Twelve rolls where 10 are expected add 2 * 2 / 10 = 0.4. The sum is exact and becomes a
        // double only for the p-value.
        st.chi_square += off * off / st.band_expected[b];
    }
    // One degree of freedom fewer than there are bands, because the band counts must add up to the
    // number of accounts.
    st.rolls_p = chi_square_p(st.chi_square.convert_to<double>(), roll_bands - 1);
}

// Room for a roster match of every account up to the given one's, the
// count refused with a clear error past what the process can hold, never
// cut to the width of its sizes.
void hold_matches(std::vector<audit_result::account_signature>& match_of, std::uint64_t accounts) {
    // Only ever grows. Account n is kept at n - 1, so a size of n is enough for it.
    if (accounts <= match_of.size()) return;
    const std::string too_many = "the log's " + std::to_string(accounts) +
                                 " accounts are more than the audit can keep a roster match of "
                                 "each for";
    // Compared at full 64-bit width before the cast below, which could otherwise shorten the count
    // on a platform with a narrower size type.
    if (accounts > match_of.max_size())
        throw tool_error(too_many + " (at most " + std::to_string(match_of.max_size()) + ")");
    try {
        // New places start without a signature, and so they stay for accounts the source counted
        // but never handed out.
        match_of.resize(static_cast<std::size_t>(accounts), {no_signature, 0});
    } catch (const std::bad_alloc&) {
        throw tool_error(too_many + ": memory ran out");
    }
}

}  // namespace

audit_result audit_accounts(account_source& reader, const audit_options& options) {
    audit_result out;
    // Maps to a position in out.signatures rather than a pointer, as the vector moves its elements
    // when it grows.
    std::map<attack_signature, std::uint32_t> index;
    std::vector<logged_roll> rolls;
    audit_statistics& st = out.statistics;
    // The account is valid only until the next call, so whatever is kept from it is copied:
    // numbers, a digest and strings.
    while (const logged_account* a = reader.next()) {
        // Looking for the one line at fault costs about a millisecond an
        // account: only for the accounts whose mismatches are kept.
        const account_check c = check_account(*a, out.mismatches.size() < findings_kept);
        ++out.checked;
        (c.follows ? out.followed : out.failing) += 1;
        // Counts all mismatches, while the list beside it stops at findings_kept.
        out.mismatch_count += c.mismatches.size();
        for (const mismatch& m : c.mismatches)
            if (out.mismatches.size() < findings_kept) out.mismatches.push_back(m);
        // Needs only the roll line to be as the rules write it, so accounts that fail elsewhere
        // still add their roll to the sequence.
        if (options.locate && c.roll_read)
            rolls.push_back({a->number, a->first_line, c.roll, digest_of(*a)});
        if (options.matches_per_account) hold_matches(out.match_of, a->number);
        // Without known inputs there is no signature to group by. Such an account counts as
        // checked and failing, and later as unmatched.
        if (!c.inputs_known) continue;
        const auto [at, added] =
            index.try_emplace(c.signature, static_cast<std::uint32_t>(out.signatures.size()));
        // The odds depend on the signature alone, so they are worked out once, when it is first
        // met.
        if (added) {
            signature_tally t;
            t.signature = c.signature;
            t.first_account = a->number;
            t.first_line = a->first_line;
            work_out_odds(t);
            out.signatures.push_back(std::move(t));
        }
        // Taken after the push above, which may have moved the elements.
        signature_tally& t = out.signatures[at->second];
        ++t.accounts;
        if (options.matches_per_account)
            out.match_of[static_cast<std::size_t>(a->number - 1)] = {at->second, a->first_line};
        // From here on only accounts that follow the rules count, so the observed rolls, damages
        // and critical hits are not bent by altered lines.
        if (!c.follows) continue;
        ++t.followed;
        ++t.damages[c.result.damage];
        t.criticals += c.result.critical ? 1 : 0;
        ++st.accounts;
        ++st.per_weapon[c.signature.weapon_id];
        ++st.per_move[c.signature.move_id];
        ++st.band_rolls[static_cast<std::size_t>(c.roll / (brannock::roll_count / roll_bands))];
    }
    // Read only now, because the reading is complete once next() has returned null.
    out.reading = reader.reading();
    // Makes room for accounts after the last whole one, which the reading counts although the loop
    // never saw them.
    if (options.matches_per_account) hold_matches(out.match_of, out.reading.accounts);
    if (options.r) {
        std::uint64_t matched = 0;
        for (signature_tally& t : out.signatures) {
            t.match = match_to_roster(*options.r, t.signature);
            if (t.match->matches()) matched += t.accounts;
        }
        // Includes the accounts without known inputs, as they belong to no signature: of 10
        // checked, with 2 such accounts and 7 under matching signatures, 3 are unmatched.
        out.unmatched = out.checked - matched;
        // Has to follow the loop above, since it skips signatures that have no match yet.
        count_matchups(out);
    }
    test_criticals(out);
    test_rolls(out);
    if (options.locate) {
        out.located_rolls = rolls.size();
        out.located = locate_rolls(rolls, options.threads);
    }
    return out;
}

}  // namespace tarnvale_balance
