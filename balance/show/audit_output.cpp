/*
 * Renders a finished audit_result in three forms: findings one to a line, a full text summary and
 * a JSON document. Small helpers word counts, chances, attack runs and roster differences, and the
 * three writers put those phrases together, so a change of wording in a helper can show in both
 * text and JSON. The summary starts with the findings and ends with the verdict, which the JSON
 * repeats as its last member. The audit_view says whether there is a roster (v.r, null without
 * one) and whether the log was to be placed in the generator's sequence (v.locate). Signature
 * matches and matchup tallies must be filled in only when v.r is set, because the code that words
 * them dereferences it.
 */
#include "show/audit_output.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "compute/table_index.h"
#include "show/matchup_output.h"
#include "show/number_text.h"

namespace tarnvale_balance {
namespace {

using json = nlohmann::ordered_json;

// Only exactly 1 takes the singular, so zero reads "0 accounts". A caller whose word does not
// change passes it twice, as attacks_text does with "more".
std::string count_of(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The common start of a finding about one account, as "file:line: account n: ". The line is one of
// the log file, not one counted inside the account, so callers add the account's first line
// beforehand.
std::string at(const audit_result& a, std::uint64_t line, std::uint64_t account) {
    return a.reading.file + ":" + std::to_string(line) + ": account " + std::to_string(account) +
           ": ";
}

}  // namespace

std::string p_value_text(double p) {
    if (p < 0.001) return "below 0.001";
    const int decimals = p < 0.01 ? 3 : 2;
    const double scale = decimals == 3 ? 1000 : 100;
    return decimal_text(
        cpp_rational(static_cast<long long>(p * scale + 0.5), static_cast<long long>(scale)),
        decimals);
}

namespace {

// A whole number stands alone, since a decimal would only repeat it. Anything else shows the
// rounded decimal for reading with the exact fraction behind it in brackets.
std::string exact_and_decimal(const cpp_rational& x) {
    const std::string fraction = fraction_text(x);
    const std::string decimal = decimal_text(x, 2);
    return denominator(x) == 1 ? fraction : decimal + " (" + fraction + ")";
}

// The game's ID is used directly as an index into the roster, which works because IDs follow
// registration order and that is the roster's order. The log can hold an ID the roster lacks, so
// both ends of the range are tested before the lookup, and such an ID is given as a bare number.
std::string weapon_name(const audit_view& v, int id) {
    if (v.r && id >= 0 && id < static_cast<int>(v.r->weapons.size()))
        return "ID " + std::to_string(id) + " (" + entry(v.r->weapons, id).name + ")";
    return "ID " + std::to_string(id);
}

// The same rule as weapon_name, against the roster's moves.
std::string move_name(const audit_view& v, int id) {
    if (v.r && id >= 0 && id < static_cast<int>(v.r->moves.size()))
        return "ID " + std::to_string(id) + " (" + entry(v.r->moves, id).name + ")";
    return "ID " + std::to_string(id);
}

bool cut(const audit_result& a) {
    return a.reading.cut_account();
}

// Meant for a log whose last account is cut. It counts the whole lines that account has against
// the account_lines a full one has, and mentions a trailing partial line separately because it is
// not in that count.
std::string cut_text(const log_reading& r) {
    std::string text =
        "the log ends inside this account, after " +
        count_of(static_cast<std::uint64_t>(r.last_account_lines), "whole line", "whole lines") +
        " of its " + std::to_string(account_lines);
    if (r.last_line_partial) text += " and part of the next";
    return text;
}

// "1 in 3,400", "26%", "below 1 in a million": a chance for a reader.
std::string chance_text(double p) {
    // From one in a hundred up, a whole percentage is enough: 0.256 gives 25.6 + 0.5, cut to 26%.
    if (p >= 0.01) return std::to_string(static_cast<int>(p * 100 + 0.5)) + "%";
    // Besides keeping the wording short, this return catches p = 0, so the division below never
    // has a zero divisor.
    if (p < 1e-6) return "below 1 in a million";
    // 1 / p to two significant digits, with thousands marked.
    double n = 1 / p;
    // Divides n down to two digits before the point and remembers the power of ten in scale. For p
    // = 0.000294, 1 / p is about 3401, which becomes 34.01 with scale 100. As p is at least 1e-6
    // here, scale stays at or below 100,000.
    double scale = 1;
    while (n >= 100) {
        n /= 10;
        scale *= 10;
    }
    // The inner cast drops the fraction before scaling, so the digits after the first two become
    // zeros: 34.01 + 0.5 is cut to 34, and 34 * 100 gives 3400. If rounding reaches 100, as from
    // 99.7 at scale 10, the result is simply 1000.
    const std::string digits =
        std::to_string(static_cast<std::uint64_t>(static_cast<std::uint64_t>(n + 0.5) * scale));
    std::string marked;
    // A comma goes before a digit when the number of digits left, itself included, is a multiple
    // of three: in "3400" that is the 4, with three left. The test i > 0 keeps a six-digit number
    // from starting with a comma.
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) marked += ',';
        marked += digits[i];
    }
    return "1 in " + marked;
}

// The chance may come back as "below 1 in a million", which does not read after "of", so the "of"
// is left out under the same limit that chance_text uses. The two limits must change together.
std::string evidence_text(const evidence& e, bool from_start) {
    return std::string(from_start ? "a new game's start fits"
                                  : count_of(e.states_that_fit, "state fits", "states fit")) +
           ", and rolls drawn at random would fit as well with a chance " +
           (e.chance_by_luck < 1e-6 ? "" : "of ") + chance_text(e.chance_by_luck);
}

// "5", "5 and 6", "501 to 530 and 201 to 230": a list of attacks as runs of
// attacks one after another, at most a few runs named.
std::string attacks_text(const std::vector<std::uint64_t>& attacks) {
    // A run grows while each attack is exactly one more than the one before it, and the list is
    // taken in the order given, without sorting. So 5, 6, 9 reads "5 to 6 and 9", and an empty
    // list gives an empty text.
    std::vector<std::string> runs;
    constexpr std::size_t named = 10;
    // Counts the attacks covered by the runs that are named, not the runs themselves, so that the
    // remainder below can be given in attacks.
    std::size_t shown = 0;
    for (std::size_t k = 0; k < attacks.size();) {
        std::size_t end = k + 1;
        while (end < attacks.size() && attacks[end] == attacks[end - 1] + 1) ++end;
        // After ten runs the loop goes on to the end of the list but stores nothing, and shown
        // stays where the tenth run ended.
        if (runs.size() < named) {
            runs.push_back(end - k == 1 ? std::to_string(attacks[k])
                                        : std::to_string(attacks[k]) + " to " +
                                              std::to_string(attacks[end - 1]));
            shown = end;
        }
        k = end;
    }
    // The remainder is added as one more entry, so the joining loop puts it last after "and": ten
    // runs covering 40 of 52 attacks end in "and 12 more".
    if (shown < attacks.size()) runs.push_back(count_of(attacks.size() - shown, "more", "more"));
    std::string text;
    for (std::size_t i = 0; i < runs.size(); ++i)
        text += (i == 0 ? "" : i + 1 == runs.size() ? " and " : ", ") + runs[i];
    return text;
}

// The verb is part of the phrase, since it depends on the count: "account 3 is", "accounts 3 and 4
// are", "accounts 3 to 7 are". Callers go on directly with what the accounts are.
std::string accounts_text(std::uint64_t first, std::uint64_t last) {
    if (first == last) return "account " + std::to_string(first) + " is";
    return "accounts " + std::to_string(first) + (last == first + 1 ? " and " : " to ") +
           std::to_string(last) + " are";
}

std::size_t count_kind(const location& l, misplaced_account::kind k) {
    return static_cast<std::size_t>(
        std::count_if(l.out_of_place.begin(), l.out_of_place.end(),
                      [&](const misplaced_account& m) { return m.what == k; }));
}

// What is out of place, as a list: "1 account out of place, 2 out of
// order".
std::vector<std::string> out_of_place_parts(const location& l) {
    // A kind with no accounts adds no part, because a count of 0 fails the if. An empty list
    // therefore means nothing is out of place, and callers then write no separator either.
    std::vector<std::string> parts;
    if (const std::size_t n = count_kind(l, misplaced_account::kind::misfit))
        parts.push_back(count_of(n, "account", "accounts") + " out of place");
    if (const std::size_t n = count_kind(l, misplaced_account::kind::out_of_order))
        parts.push_back(count_of(n, "account", "accounts") + " out of order");
    if (const std::size_t n = count_kind(l, misplaced_account::kind::repeat))
        parts.push_back(count_of(n, "account", "accounts") + " repeated");
    return parts;
}

// Gives the number of gaps and the total of draws over all of them: two gaps of 3 and 4 draws read
// "2 gaps (7 draws skipped)".
std::string gaps_text(const std::vector<generator_gap>& gaps) {
    std::uint64_t skipped = 0;
    for (const generator_gap& g : gaps) skipped += g.draws_skipped;
    return count_of(gaps.size(), "gap", "gaps") + " (" + count_of(skipped, "draw", "draws") +
           " skipped)";
}

// Words a location that is not singled out, for one of two reasons. Either several states fit, and
// the attacks they would start from are listed as far as they are known, or one state fits but
// random rolls would fit too easily, and the chance of that is given.
std::string unsure_text(const location& l) {
    std::string text = count_of(l.rolls, "account", "accounts") + " cannot single out a state";
    if (l.strength.states_that_fit > 1) {
        text += ": " + std::to_string(l.strength.states_that_fit) + " states fit as well";
        if (!l.candidates.empty()) {
            std::vector<std::uint64_t> firsts = l.candidates;
            text += " (from attack";
            text += firsts.size() > 1 ? "s " : " ";
            for (std::size_t i = 0; i < firsts.size(); ++i)
                text += (i == 0                   ? ""
                         : i + 1 == firsts.size() ? " and "
                                                  : ", ") +
                        std::to_string(firsts[i]);
            // The candidates may be fewer than the states that fit. With 5 states and 3 candidates
            // the text reads "5 states fit as well (from attacks 3, 10 and 57, among others)".
            if (l.strength.states_that_fit > firsts.size()) text += ", among others";
            text += ")";
        }
        return text;
    }
    text += ": the one state that fits";
    if (!l.candidates.empty())
        text += " (from attack " + std::to_string(l.candidates.front()) + ")";
    return text + " would fit as well by luck with a chance of " +
           chance_text(l.strength.chance_by_luck);
}

// "attack 1", "attacks 1 to 9".
std::string attack_span(std::uint64_t first, std::uint64_t last) {
    if (first == last) return "attack " + std::to_string(first);
    return "attacks " + std::to_string(first) + " to " + std::to_string(last);
}

// Attack 1 is the first after the generator's start state, so a game whose accounts begin there is
// called new. One that begins later is just "a game", as its opening attacks are not among these
// accounts.
std::string game_text(const located_game& g) {
    return accounts_text(g.first_account, g.last_account) + " " +
           attack_span(g.first_attack, g.last_attack) +
           (g.first_attack == 1 ? " of a new game" : " of a game");
}

// An unsure location leaves at once, so the rest may rely on the attack numbers. A location that
// is singled out must hold at least one game, as the last line reads games.front(). Whether a new
// game's start fits is taken from that first game, even when there are several.
std::string location_text(const location& l, bool whole_log) {
    if (!l.singled_out()) return unsure_text(l);
    std::string text;
    if (l.games.size() == 1) {
        // The short "these accounts are" is used only when the location covers the whole log and
        // more than one account. Otherwise the accounts are numbered, so the reader can see which
        // part of the log is meant.
        text = whole_log && l.first_account != l.last_account
                   ? "these accounts are"
                   : accounts_text(l.first_account, l.last_account);
        text += " " + attack_span(l.first_attack, l.last_attack) +
                " of a game's generator from its start state";
        // With a single game the gaps of the whole location are given. With several, each game
        // carries its own, so a reader can tell in which one the draws were skipped.
        if (!l.gaps.empty()) text += ", with " + gaps_text(l.gaps);
    } else {
        text = std::to_string(l.games.size()) + " games, the generator back at its start state " +
               "for each new one:";
        for (std::size_t k = 0; k < l.games.size(); ++k) {
            text += (k == 0 ? " " : "; ") + game_text(l.games[k]);
            if (!l.games[k].gaps.empty()) text += ", with " + gaps_text(l.games[k].gaps);
        }
    }
    for (const std::string& part : out_of_place_parts(l)) text += "; " + part;
    return text + "; " + evidence_text(l.strength, l.games.front().from_start);
}

// The location's findings, each at its account's line.
struct placed_finding {
    std::uint64_t line, account;
    std::string text;
};

// Gives either one finding about the log as a whole, when no state was found or singled out, or
// one for every new game, gap, disorder, repeat and misfit of a placed log.
std::vector<placed_finding> location_findings(const audit_result& a) {
    std::vector<placed_finding> found;
    // Without rolls there was nothing to search for, which is not the same as a failed search. The
    // caller does not test v.locate, so this is also what keeps the findings silent when no
    // location was asked for: located_rolls must then be 0.
    if (a.located_rolls == 0) return found;
    if (!a.located) {
        found.push_back(
            {1, 1,
             "no state of the game's generator gives these accounts' rolls in the log's "
             "order: they are of no game, or too disordered to place"});
        return found;
    }
    const location& l = *a.located;
    if (!l.singled_out()) {
        found.push_back({1, 1, unsure_text(l)});
        return found;
    }
    for (std::size_t k = 0; k < l.games.size(); ++k) {
        const located_game& g = l.games[k];
        // The first game is where the log starts and needs no finding. Each later one marks a
        // return of the generator to its start state.
        if (k > 0)
            found.push_back(
                {g.first_line, g.first_account,
                 "a new game begins: the generator is back at its start state; " + game_text(g)});
        for (const generator_gap& gap : g.gaps) {
            std::string text = count_of(gap.draws_skipped, "draw", "draws") +
                               " of the generator's sequence skipped after this account";
            // In a log out of order, the attack that follows a gap in the sequence can stand
            // earlier in the file. If a gap after account 9 is followed by account 4's attack, a
            // reader looking below account 9 would not find it, so the text says where it is.
            if (gap.next_account < gap.after_account)
                text += " (attack " + std::to_string(gap.after_attack) +
                        "): the next attack the log has is account " +
                        std::to_string(gap.next_account) + "'s, earlier in the log";
            found.push_back({gap.after_line, gap.after_account, text});
        }
    }
    // One finding covers a whole run of accounts out of order and stands at the run's first line,
    // so a moved block of thirty accounts gives one line instead of thirty.
    for (const disorder& d : l.disorders)
        found.push_back({d.first_line, d.first_account,
                         accounts_text(d.first_account, d.last_account) + " attacks " +
                             attacks_text(d.attacks) +
                             " of the generator's sequence: out of order"});
    for (const misplaced_account& m : l.out_of_place) {
        if (m.what == misplaced_account::kind::repeat)
            found.push_back({m.line, m.account,
                             "repeats account " + std::to_string(m.repeats) + " (attack " +
                                 std::to_string(m.attack) +
                                 "): the same lines, one attack written twice"});
        // Repeats were written just above, and accounts out of order are already covered by the
        // disorders, so only misfits go on from here. Without this test an account out of order
        // would be reported twice, the second time as a roll that does not fit.
        if (m.what != misplaced_account::kind::misfit) continue;
        std::string text = "its roll " + std::to_string(m.roll) +
                           "/999 is not in the generator's sequence where the accounts around it "
                           "are";
        // An attack of 0 means that no place in the sequence is known for this account. Otherwise
        // the roll the generator gives there is set beside the one in the log.
        if (m.attack > 0)
            text += ": it took the draw of attack " + std::to_string(m.attack) + ", which gives " +
                    std::to_string(m.sequence_roll) + "/999";
        found.push_back({m.line, m.account, text});
    }
    // The sort is stable so that findings on the same line keep the order they were gathered in: a
    // new game, then its gaps, then disorders, then single accounts.
    std::stable_sort(
        found.begin(), found.end(),
        [](const placed_finding& x, const placed_finding& y) { return x.line < y.line; });
    return found;
}

// Why an account is out of place, for the JSON document.
std::string why_text(const misplaced_account& m) {
    // All three kinds are worded here, also out_of_order, since the JSON lists every misplaced
    // account by itself. A misfit leaves the switch for the text below, which repeats the wording
    // in location_findings; a change to one belongs in the other too.
    switch (m.what) {
        case misplaced_account::kind::out_of_order:
            return "attack " + std::to_string(m.attack) + ", out of order";
        case misplaced_account::kind::repeat:
            return "repeats account " + std::to_string(m.repeats) + " (attack " +
                   std::to_string(m.attack) + ")";
        case misplaced_account::kind::misfit:
            break;
    }
    std::string text = "its roll " + std::to_string(m.roll) +
                       "/999 is not in the generator's sequence where the accounts around it are";
    if (m.attack > 0)
        text += ": it took the draw of attack " + std::to_string(m.attack) + ", which gives " +
                std::to_string(m.sequence_roll) + "/999";
    return text;
}

// --- The roster's differences, worded ---------------------------------------

// "a", "a and b", "a, b and c".
std::string listed(const std::vector<std::string>& names) {
    // The last two names are joined by "and" with no comma before it. An empty list gives an empty
    // text, so callers that need a word for nothing must supply it.
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// Weapon and move magnitudes share one word, because the sentence around them already says which
// is meant. The names of the mastery ends, "mastery from" and "mastery to", are for an end that
// stands alone; move_text words the pair. With no default case, a compiler can warn about an
// enumerator that has no name.
std::string number_name(attack_number n) {
    switch (n) {
        case attack_number::attacker_skill:
            return "skill";
        case attack_number::weaponry:
            return "weaponry";
        case attack_number::ether:
            return "ether";
        case attack_number::critical_rating:
            return "critical %";
        case attack_number::endurance:
            return "endurance";
        case attack_number::resistance:
            return "resistance";
        case attack_number::speed:
            return "speed";
        case attack_number::weapon_magnitude:
        case attack_number::move_magnitude:
            return "magnitude";
        case attack_number::move_type:
            return "type";
        case attack_number::mastery_min:
            return "mastery from";
        case attack_number::mastery_max:
            return "mastery to";
    }
    return "";
}

// "skill 14", of one side's number.
std::string number_text(const compared_number& n, bool roster_side) {
    // Each compared number carries both values, and roster_side picks which is shown, so the same
    // list can word what the game used and what the roster says.
    return number_name(n.number) + " " + std::to_string(roster_side ? n.roster : n.account);
}

// "type 1, magnitude 4 and mastery 90 to 110", of a move's numbers; a
// mastery's two ends together read as one.
std::string move_text(const std::vector<compared_number>& numbers, bool roster_side) {
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const compared_number& n = numbers[i];
        // The two ends are joined only if the maximum directly follows the minimum in the list.
        // After differing_numbers one end may be gone, and the other then goes through number_text
        // as "mastery from 90".
        if (n.number == attack_number::mastery_min && i + 1 < numbers.size() &&
            numbers[i + 1].number == attack_number::mastery_max) {
            const compared_number& to = numbers[i + 1];
            parts.push_back("mastery " + std::to_string(roster_side ? n.roster : n.account) +
                            " to " + std::to_string(roster_side ? to.roster : to.account));
            // Skips the maximum, which the joined phrase has just used; otherwise it would appear
            // again as "mastery to 110".
            ++i;
        } else {
            parts.push_back(number_text(n, roster_side));
        }
    }
    return listed(parts);
}

// "the roster's Hex (ID 1)".
template <class Entry>
std::string roster_entry(const std::vector<Entry>& table, int index) {
    // Works for weapons and moves alike, as it needs only a name. The index must be valid, so
    // callers test for a negative one first where the entry is optional.
    return "the roster's " + entry(table, index).name + " (ID " + std::to_string(index) + ")";
}

// Words one difference between an account and the roster. Which fields of d are read depends on
// its kind: weapon, move and character index the roster, same is the entry that does have the
// account's numbers, and the lists must not be empty where front() is read. Whoever adds a kind
// has to fill in the fields its case reads here.
std::string difference_text(const roster& r, const difference& d) {
    const std::string id = std::to_string(d.id);
    switch (d.kind) {
        case difference_kind::weapon_id_unknown: {
            std::string text = "the game used weapon ID " + id + ", and the roster has " +
                               count_of(r.weapons.size(), "weapon", "weapons");
            // A negative same means that no roster weapon has the account's magnitude. When there
            // is one, it is named as a hint that the IDs have shifted, and numbers must then hold
            // that magnitude.
            if (d.same >= 0)
                text += "; " + roster_entry(r.weapons, d.same) + " has its " +
                        number_text(d.numbers.front(), false);
            return text;
        }
        // The one compared number serves both sides: first the magnitude of the roster's weapon at
        // this ID, then the one the game used. With 4 against 6 it reads "of magnitude 4; the
        // game's weapon of magnitude 6 is the roster's ...".
        case difference_kind::weapon_elsewhere:
            return "weapon ID " + id + " is the roster's " + entry(r.weapons, d.weapon).name +
                   ", of " + number_text(d.numbers.front(), true) + "; the game's weapon of " +
                   number_text(d.numbers.front(), false) + " is " + roster_entry(r.weapons, d.same);
        case difference_kind::weapon_numbers:
            return "the game registered a " + entry(r.weapons, d.weapon).name + " of " +
                   number_text(d.numbers.front(), false) + "; the roster says " +
                   std::to_string(d.numbers.front().roster);
        case difference_kind::move_id_unknown: {
            std::string text = "the game used move ID " + id + ", and the roster has " +
                               count_of(r.moves.size(), "move", "moves");
            if (d.same >= 0) text += "; " + roster_entry(r.moves, d.same) + " has its numbers";
            return text;
        }
        case difference_kind::move_elsewhere:
            // The same move's numbers are the account's.
            return "move ID " + id + " is the roster's " + entry(r.moves, d.move).name +
                   "; the game's move is " + roster_entry(r.moves, d.same) + ", of " +
                   move_text(d.numbers, false);
        case difference_kind::move_numbers: {
            // Numbers that agree are dropped first, so the sentence names only what needs
            // changing. If just the magnitude differs, 4 against 5, it reads "of magnitude 4; the
            // roster says 5"; if the type differs too, both sides name each number, so that the
            // values cannot be mixed up.
            const std::vector<compared_number> differ = differing_numbers(d.numbers);
            // One number alone is given bare, but for a mastery's end.
            const bool bare = differ.size() == 1 &&
                              differ[0].number != attack_number::mastery_min &&
                              differ[0].number != attack_number::mastery_max;
            return "the game registered a " + entry(r.moves, d.move).name + " of " +
                   move_text(differ, false) + "; the roster says " +
                   (bare ? std::to_string(differ[0].roster) : move_text(differ, true));
        }
        case difference_kind::no_characters:
            return std::string("no roster character ") + (d.attacking ? "attacks" : "defends") +
                   ": the roster has none";
        case difference_kind::nearest_character: {
            // The account's side lists every number compared, since together they describe the
            // character looked for. The nearest character's side lists only those in which it
            // differs.
            std::vector<std::string> wanted, has;
            for (const compared_number& n : d.numbers) wanted.push_back(number_text(n, false));
            for (const compared_number& n : differing_numbers(d.numbers))
                has.push_back(number_text(n, true));
            return std::string("no roster character ") + (d.attacking ? "attacks" : "defends") +
                   " with " + listed(wanted) + ": the nearest, " +
                   level_name(entry(r.characters, d.character)) + ", has " + listed(has);
        }
        case difference_kind::move_not_listed:
        case difference_kind::weapon_not_listed: {
            // Both kinds share this branch and differ only in which list of the character is
            // shown. Only the first character is named, so characters must hold at least one.
            const character& c = entry(r.characters, d.characters.front());
            const bool of_moves = d.kind == difference_kind::move_not_listed;
            std::vector<std::string> has;
            for (int i : of_moves ? c.moves : c.weapons)
                has.push_back(of_moves ? entry(r.moves, i).name : entry(r.weapons, i).name);
            return "in the roster, " + c.name + " fights with " +
                   (has.empty() ? std::string("nothing") : listed(has)) + ", not " +
                   (of_moves ? entry(r.moves, d.move).name : entry(r.weapons, d.weapon).name);
        }
        // Here several characters may have the right numbers, but none of them lists the move and
        // the weapon together. All are named, because adding the missing entry to any one of them
        // would settle it.
        case difference_kind::pair_not_listed: {
            std::vector<std::string> names;
            for (int c : d.characters) names.push_back(entry(r.characters, c).name);
            return "in the roster, none of " + listed(names) + " fights with both " +
                   entry(r.moves, d.move).name + " and " + entry(r.weapons, d.weapon).name;
        }
    }
    return "";
}

}  // namespace

// Writes a line for each finding, in groups: reading errors, lines that differ from the rules,
// roster differences, the generator, a cut end and the line endings. Errors and mismatches are
// kept only up to a limit while their counts go on, so with 100 errors kept of 120 the text adds
// "20 more errors not shown (120 in all)".
void write_audit_findings(std::ostream& out, const audit_result& a, const audit_view& v) {
    const log_reading& r = a.reading;
    for (const log_error& e : r.errors) out << at(a, e.line, e.account) << e.message << '\n';
    if (r.error_count > r.errors.size())
        out << r.file << ": "
            << count_of(r.error_count - r.errors.size(), "more error", "more errors")
            << " not shown (" << r.error_count << " in all)\n";
    for (const mismatch& m : a.mismatches) {
        out << at(a, m.line, m.account) << "found \"" << m.found << "\", the rules give \""
            << m.expected << "\"";
        if (m.alternatives > 0)
            out << " (or "
                << count_of(static_cast<std::uint64_t>(m.alternatives), "other value",
                            "other values")
                << " one digit away)";
        out << '\n';
    }
    if (a.mismatch_count > a.mismatches.size())
        out << r.file << ": "
            << count_of(a.mismatch_count - a.mismatches.size(), "more line", "more lines")
            << " that differ not shown (" << a.mismatch_count << " in all)\n";
    // Accounts with the same numbers share a signature and so differ from the roster in the same
    // way. Each difference is therefore written once, at the first such account, with a count of
    // the later ones. A tally has a match only if a roster was given, which is why *v.r may be
    // read inside.
    for (const signature_tally& t : a.signatures) {
        if (!t.match) continue;
        for (const difference& d : t.match->differences) {
            out << at(a, t.first_line + static_cast<std::uint64_t>(d.line) - 1, t.first_account)
                << difference_text(*v.r, d);
            if (t.accounts > 1)
                out << " (and in " << count_of(t.accounts - 1, "later account", "later accounts")
                    << " with the same numbers)";
            out << '\n';
        }
    }
    for (const placed_finding& f : location_findings(a))
        out << at(a, f.line, f.account) << f.text << '\n';
    // A cut account comes after the other findings because it is the last in the log. It is
    // reported at its own first line, since the line where the log breaks off may not be there at
    // all.
    if (cut(a)) out << at(a, r.last_account_line, r.accounts) << cut_text(r) << '\n';
    if (r.bare_line_feeds)
        out << at(a, 1, 1)
            << "the log's lines end in LF alone, not in CR LF as the game writes them; read all "
               "the same\n";
}

// Roster characters with the same numbers cannot be told apart from a log, so all of them are
// given, joined by "or". An empty list gives an empty text, which write_matches replaces with "no
// roster character".
std::string characters_text(const roster& r, const std::vector<int>& characters) {
    std::string text;
    for (int c : characters)
        text += (text.empty() ? "" : " or ") + level_name(entry(r.characters, c));
    return text;
}

namespace {

// Needs a roster and a match for every signature: unlike write_audit_findings, it dereferences
// both without a test. One line stands for all accounts that share a signature, named by the first
// of them.
void write_matches(std::ostream& out, const audit_result& a, const audit_view& v) {
    const roster& r = *v.r;
    out << "\nRoster " << r.file << " (IDs in registration order, which is the roster's): "
        << count_of(a.checked - a.unmatched, "account matches", "accounts match") << " it";
    if (a.unmatched > 0) out << ", " << a.unmatched << " do not";
    out << '\n';
    for (const signature_tally& t : a.signatures) {
        const roster_match& m = *t.match;
        const std::string attackers = characters_text(r, m.attackers);
        const std::string defenders = characters_text(r, m.defenders);
        out << "  account " << t.first_account;
        if (t.accounts > 1) out << " and " << t.accounts - 1 << " more";
        // The remark that the numbers differ is made only when the roster has an entry for the ID.
        // With a negative index there is nothing to compare, and weapon_name and move_name show
        // the bare ID.
        out << ": weapon " << weapon_name(v, t.signature.weapon_id)
            << (m.weapon >= 0 && !m.weapon_agrees ? " (its numbers differ)" : "") << ", move "
            << move_name(v, t.signature.move_id)
            << (m.move >= 0 && !m.move_agrees ? " (its numbers differ)" : "") << ": "
            << (attackers.empty() ? "no roster character" : attackers) << " -> "
            << (defenders.empty() ? "no roster character" : defenders)
            << (m.matches() ? "" : "; does not match") << '\n';
    }
}

// The figures cover only accounts that follow the rules, so their number can be below the accounts
// read. Each test prints its p-value only if the sample is large enough to say something, and
// otherwise says so in words.
void write_statistics(std::ostream& out, const audit_result& a, const audit_view& v) {
    const audit_statistics& st = a.statistics;
    out << "\nStatistics of the " << count_of(st.accounts, "account", "accounts")
        << " that follow the rules\n";
    out << "  per weapon:";
    for (const auto& [id, n] : st.per_weapon) out << ' ' << weapon_name(v, id) << ' ' << n << ';';
    out << "\n  per move:";
    for (const auto& [id, n] : st.per_move) out << ' ' << move_name(v, id) << ' ' << n << ';';
    out << '\n';
    // Without a roster the IDs and numbers cannot be tied to characters, so the table of matchups
    // is left out.
    if (v.r) {
        out << "  per matchup (attacker -> defender, move, weapon):\n";
        for (const matchup_tally& m : st.matchups) {
            out << "    " << characters_text(*v.r, m.attackers) << " -> "
                << characters_text(*v.r, m.defenders) << ", " << entry(v.r->moves, m.move).name
                << ", " << entry(v.r->weapons, m.weapon).name << ": "
                << count_of(m.accounts, "account", "accounts") << ", "
                << count_of(m.criticals, "critical hit", "critical hits") << " ("
                << decimal_text(m.expected_criticals, 2) << " expected); damages";
            // Each damage is written once, with its count only when it came up more than once: 12,
            // 12 and 15 read "12 x2 15".
            for (const auto& [damage, n] : m.damages) {
                out << ' ' << damage_text(damage);
                if (n > 1) out << " x" << n;
            }
            out << "; mean " << exact_and_decimal(m.observed_mean) << ", expected "
                << exact_and_decimal(m.expected_mean) << '\n';
        }
    }
    out << "  critical hits: " << st.criticals << ", against "
        << exact_and_decimal(st.expected_criticals)
        << " expected (each account's exact chance, summed); ";
    // With very few accounts even the most extreme count of critical hits would not be unusual. A
    // p-value would then look like a result, so it is replaced by a sentence.
    if (st.criticals_tell)
        out << "two-sided p = " << p_value_text(st.critical_p) << '\n';
    else
        out << "too few accounts to say anything: no count of critical hits among them would be "
               "unusual\n";
    out << "  rolls against the game's roll weights, in ten bands of 100 (seen/expected):";
    for (int b = 0; b < roll_bands; ++b)
        out << ' ' << st.band_rolls[static_cast<std::size_t>(b)] << '/'
            << decimal_text(st.band_expected[static_cast<std::size_t>(b)], 1);
    out << "\n    ";
    // The bands' counts must add up to the number of rolls, so once all but one are known the last
    // is fixed. That is why the degrees of freedom are one less than the bands.
    if (st.rolls_tell)
        out << "chi-square " << decimal_text(st.chi_square, 2) << " (" << roll_bands - 1
            << " degrees of freedom), p = " << p_value_text(st.rolls_p) << '\n';
    else
        out << "too few rolls to say anything: " << st.accounts << ", and the chi-square test "
            << "needs " << st.fewest_rolls_to_tell << " (5 expected in each band)\n";
}

}  // namespace

// Builds the closing sentence from up to four parts: the number of accounts, whether they follow
// the rules, the place in the generator and the roster. The last two appear only if the view asked
// for them. Summary and JSON both call this, so they cannot disagree.
std::string audit_verdict(const audit_result& a, const audit_view& v) {
    const log_reading& r = a.reading;
    std::string text = count_of(r.accounts, "account", "accounts");
    if (cut(a)) text += ", the last cut short";
    // If everything read follows the rules but no account was whole, nothing is said about the
    // rules, as nothing was checked. With a cut log the claim is limited to the whole accounts,
    // because the last one was not checked to its end.
    if (a.follows_everything()) {
        if (a.checked > 0)
            text += a.checked == 1 ? ", it follows the rules"
                    : cut(a)       ? ", all whole ones follow the rules"
                                   : ", all follow the rules";
    } else {
        // The two parts are independent: accounts may fail the rules while others could not be
        // read, and then both are given.
        if (a.failing > 0)
            text += ", " + std::to_string(a.failing) +
                    (a.failing == 1 ? " does not follow the rules" : " do not follow the rules");
        if (r.error_count > 0)
            text += ", " + count_of(r.error_count, "error", "errors") + " in reading";
    }
    if (v.locate) {
        // There are three outcomes to keep apart: no state found, or no roll to search for; states
        // found but none singled out; and a placed log, whose games are listed below.
        if (!a.located) {
            text += a.located_rolls == 0 ? "; no roll to look for in the generator"
                                         : "; of no state of the game's generator";
        } else if (!a.located->singled_out()) {
            text +=
                "; too few accounts, or too disordered, to single out a state of the game's "
                "generator";
        } else {
            const location& l = *a.located;
            std::size_t gaps = 0;
            // Games are chained with "then" and their gaps are added up, so the sentence stays
            // short: "; attacks 1 to 9 of a new game, then attacks 1 to 4 of a new game with 2
            // gaps and 1 account repeated". The findings say where each gap is.
            for (std::size_t k = 0; k < l.games.size(); ++k) {
                const located_game& g = l.games[k];
                text += (k == 0 ? "; " : ", then ") + attack_span(g.first_attack, g.last_attack) +
                        (g.first_attack == 1 ? " of a new game" : " of a game");
                gaps += g.gaps.size();
            }
            std::vector<std::string> parts;
            if (gaps > 0) parts.push_back(count_of(gaps, "gap", "gaps"));
            for (const std::string& part : out_of_place_parts(l)) parts.push_back(part);
            for (std::size_t i = 0; i < parts.size(); ++i)
                text += (i == 0 ? " with " : i + 1 == parts.size() ? " and " : ", ") + parts[i];
        }
    }
    if (v.r) {
        // A match can be claimed for every account only if every one was read whole. Otherwise the
        // wording is limited to those that were.
        const bool all_read = a.checked == r.accounts;
        if (a.unmatched > 0)
            text += "; " + count_of(a.unmatched, "account does", "accounts do") +
                    " not match the roster";
        else
            text += all_read ? "; every account matches the roster"
                             : "; every account read whole matches the roster";
    }
    return text;
}

// The findings come first and the verdict last, so that the end of the output gives the result
// even when the findings are long. The roster and generator sections depend on the view; the
// statistics are always written.
void write_audit_summary(std::ostream& out, const audit_result& a, const audit_view& v) {
    write_audit_findings(out, a, v);
    const log_reading& r = a.reading;
    out << '\n'
        << r.file << ": " << count_of(r.accounts, "account", "accounts") << ", " << a.checked
        << " read whole, " << a.followed << " of them following the rules\n";
    if (v.r) write_matches(out, a, v);
    write_statistics(out, a, v);
    if (v.locate) {
        out << "\nGenerator: ";
        // The location may be worded as being about the whole log only if it runs from account 1
        // to the last one with nothing out of place. In any other case the text must give account
        // numbers.
        if (a.located)
            out << location_text(*a.located, a.located->first_account == 1 &&
                                                 a.located->out_of_place.empty() &&
                                                 a.located->last_account == r.accounts)
                << '\n';
        else if (a.located_rolls == 0)
            out << "no account's roll to look for\n";
        else
            out << "no state of the game's generator gives these rolls in the log's order: they "
                   "are of no state, or too disordered to place\n";
    }
    out << '\n' << audit_verdict(a, v) << '\n';
}

namespace {

// Exact values are written as a text holding the fraction, since a JSON number would commonly be
// read as a rounded double. The means and the chi-square figure use it as well as the chances.
json chance_json(const cpp_rational& x) {
    return fraction_text(x);
}

// first_line belongs to the account being written, not to the first one with its signature, so
// every account's entry points to its own lines. The - 1 is there because the difference's line
// counts from 1.
json difference_json(const roster& r, const difference& d, std::uint64_t first_line) {
    return {{"line", first_line + static_cast<std::uint64_t>(d.line) - 1},
            {"message", difference_text(r, d)}};
}

json names_json(const roster& r, const std::vector<int>& characters) {
    json names = json::array();
    for (int c : characters) names.push_back(entry(r.characters, c).name);
    return names;
}

// The name stays null when the roster has no entry for the ID, and the ID itself is always given.
// The match comes from the shared signature, while account and first_line are those of the single
// account.
json match_json(const roster& r, const signature_tally& t, std::uint64_t account,
                std::uint64_t first_line) {
    const roster_match& m = *t.match;
    json weapon = {{"id", t.signature.weapon_id}, {"name", nullptr}, {"agrees", m.weapon_agrees}};
    if (m.weapon >= 0) weapon["name"] = entry(r.weapons, m.weapon).name;
    json move = {{"id", t.signature.move_id}, {"name", nullptr}, {"agrees", m.move_agrees}};
    if (m.move >= 0) move["name"] = entry(r.moves, m.move).name;
    json differences = json::array();
    for (const difference& d : m.differences)
        differences.push_back(difference_json(r, d, first_line));
    return {{"account", account},
            {"weapon", weapon},
            {"move", move},
            {"attackers", names_json(r, m.attackers)},
            {"defenders", names_json(r, m.defenders)},
            {"matches", m.matches()},
            {"differences", differences}};
}

json statistics_json(const audit_result& a, const audit_view& v) {
    const audit_statistics& st = a.statistics;
    json per_weapon = json::array(), per_move = json::array(), matchups = json::array();
    // A null name covers both cases, no roster at all and an ID outside it, so the member is there
    // in every entry.
    for (const auto& [id, n] : st.per_weapon) {
        json e = {{"id", id}, {"name", nullptr}, {"accounts", n}};
        if (v.r && id >= 0 && id < static_cast<int>(v.r->weapons.size()))
            e["name"] = entry(v.r->weapons, id).name;
        per_weapon.push_back(e);
    }
    for (const auto& [id, n] : st.per_move) {
        json e = {{"id", id}, {"name", nullptr}, {"accounts", n}};
        if (v.r && id >= 0 && id < static_cast<int>(v.r->moves.size()))
            e["name"] = entry(v.r->moves, id).name;
        per_move.push_back(e);
    }
    // Reads *v.r without a test, which holds as long as matchups stay empty when there is no
    // roster.
    for (const matchup_tally& m : st.matchups) {
        json damages = json::array();
        for (const auto& [damage, n] : m.damages)
            damages.push_back({{"damage", damage}, {"accounts", n}});
        matchups.push_back({{"attackers", names_json(*v.r, m.attackers)},
                            {"defenders", names_json(*v.r, m.defenders)},
                            {"move", entry(v.r->moves, m.move).name},
                            {"weapon", entry(v.r->weapons, m.weapon).name},
                            {"accounts", m.accounts},
                            {"criticals", m.criticals},
                            {"expected_criticals", chance_json(m.expected_criticals)},
                            {"damages", damages},
                            {"mean", chance_json(m.observed_mean)},
                            {"expected_mean", chance_json(m.expected_mean)}});
    }
    json bands = json::array();
    // Each band spans a hundred rolls with both ends included, 0 to 99, 100 to 199 and so on, so
    // neighbours do not overlap.
    for (int b = 0; b < roll_bands; ++b)
        bands.push_back({{"from", b * 100},
                         {"to", b * 100 + 99},
                         {"rolls", st.band_rolls[static_cast<std::size_t>(b)]},
                         {"expected", chance_json(st.band_expected[static_cast<std::size_t>(b)])}});
    json s = {{"accounts", st.accounts}, {"per_weapon", per_weapon}, {"per_move", per_move}};
    // Without a roster the member is absent rather than empty, so a reader can tell "not asked"
    // from "none found".
    if (v.r) s["matchups"] = matchups;
    // The p-value is written even if the sample is too small to mean anything. A reader of the
    // JSON must look at too_small first; the text form leaves the number out instead. The same
    // holds for the rolls below.
    s["criticals"] = {{"observed", st.criticals},
                      {"expected", chance_json(st.expected_criticals)},
                      {"p_value", st.critical_p},
                      {"too_small", !st.criticals_tell}};
    s["rolls"] = {{"bands", bands},
                  {"chi_square", chance_json(st.chi_square)},
                  {"degrees_of_freedom", roll_bands - 1},
                  {"p_value", st.rolls_p},
                  {"too_small", !st.rolls_tell},
                  {"fewest_rolls", st.fewest_rolls_to_tell}};
    return s;
}

json gaps_json(const std::vector<generator_gap>& gaps) {
    json list = json::array();
    for (const generator_gap& g : gaps)
        list.push_back({{"after_account", g.after_account}, {"draws_skipped", g.draws_skipped}});
    return list;
}

// Gives null when no state was found. Otherwise the evidence is always written, while the place
// itself is filled in only if one state was singled out.
json located_json(const audit_result& a) {
    if (!a.located) return nullptr;
    const location& l = *a.located;
    const bool placed = l.singled_out();
    json unplaced = json::array(), out_of_place = json::array();
    for (const logged_roll& u : l.unplaced)
        unplaced.push_back({{"account", u.account}, {"line", u.line}, {"roll", u.roll}});
    for (const misplaced_account& m : l.out_of_place)
        out_of_place.push_back({{"account", m.account}, {"line", m.line}, {"why", why_text(m)}});
    // Until a state is singled out the attack and account numbers are not to be relied on, so they
    // become null instead of showing a number that looks like an answer.
    const auto or_null = [&](std::uint64_t n) { return placed ? json(n) : json(nullptr); };
    json j = {{"first_attack", or_null(l.first_attack)},
              {"last_attack", or_null(l.last_attack)},
              {"first_account", or_null(l.first_account)},
              {"last_account", or_null(l.last_account)},
              {"gaps", gaps_json(l.gaps)},
              {"unplaced", unplaced},
              {"states_that_fit", l.strength.states_that_fit},
              {"chance_by_luck", l.strength.chance_by_luck},
              {"singled_out", placed},
              {"out_of_place", out_of_place}};
    // The possible starting attacks matter only while the place is undecided, so the member is
    // missing from a placed log.
    if (!placed) j["candidates"] = l.candidates;
    // With a single game the members above already describe it. With several, each needs its own
    // attacks, gaps and evidence, since the attack numbers start again with each new game.
    if (l.games.size() > 1) {
        json games = json::array();
        for (const located_game& g : l.games)
            games.push_back({{"first_account", g.first_account},
                             {"first_attack", g.first_attack},
                             {"last_attack", g.last_attack},
                             {"gaps", gaps_json(g.gaps)},
                             {"states_that_fit", g.strength.states_that_fit},
                             {"chance_by_luck", g.strength.chance_by_luck}});
        j["games"] = games;
    }
    return j;
}

// JSON text; a file name that is no UTF-8 keeps its bytes as U+FFFD.
std::string text_of(const json& value) {
    // The -1 keeps a value on one line, which the layout of write_member depends on. The library's
    // default handler would throw on bytes that are no UTF-8 and break off the document halfway,
    // so invalid bytes are replaced.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A member of the document on its own line; arrays one element a line.
void write_member(std::ostream& out, const std::string& key, const json& value, bool& first) {
    // The first member opens the object and each later one starts with the comma that ends the
    // member before it, so no trailing comma can arise. The closing brace is left to the caller.
    out << (first ? "{" : ",\n ") << text_of(key) << ": ";
    first = false;
    // An empty array is written as it is, in one piece, because the loop below would leave a line
    // break between its brackets.
    if (!value.is_array() || value.empty()) {
        out << text_of(value);
        return;
    }
    out << '[';
    for (std::size_t i = 0; i < value.size(); ++i)
        out << (i ? ",\n  " : "\n  ") << text_of(value[i]);
    out << "\n ]";
}

}  // namespace

// Writes the document member by member straight to the stream, in the order of the calls, with
// first passed through all of them to place the commas. The members about the roster and the
// generator appear only if the view has them.
void write_audit_json(std::ostream& out, const audit_result& a, const audit_view& v) {
    const log_reading& r = a.reading;
    bool first = true;
    write_member(out, "file", r.file, first);
    write_member(out, "accounts", r.accounts, first);
    write_member(out, "complete", !cut(a), first);
    // Stays null for a log that ends with a whole account, so the member is always there and
    // agrees with "complete".
    json last = nullptr;
    if (cut(a))
        last = {{"account", r.accounts},
                {"line", r.last_account_line},
                {"whole_lines", r.last_account_lines},
                {"part_of_a_line", r.last_line_partial}};
    write_member(out, "cut_account", last, first);
    write_member(out, "line_end", r.bare_line_feeds ? "LF" : "CR LF", first);
    write_member(out, "read_whole", a.checked, first);
    write_member(out, "follow_rules", a.followed, first);
    json errors = json::array();
    for (const log_error& e : r.errors)
        errors.push_back({{"account", e.account}, {"line", e.line}, {"message", e.message}});
    write_member(out, "error_count", r.error_count, first);
    write_member(out, "errors", errors, first);
    json mismatches = json::array();
    for (const mismatch& m : a.mismatches)
        mismatches.push_back({{"account", m.account},
                              {"line", m.line},
                              {"found", m.found},
                              {"expected", m.expected},
                              {"alternatives", m.alternatives}});
    write_member(out, "mismatch_count", a.mismatch_count, first);
    write_member(out, "mismatches", mismatches, first);
    if (v.r) {
        write_member(out, "roster", v.r->file, first);
        write_member(out, "unmatched", a.unmatched, first);
        // One account at a time: a long log's matches are never held whole.
        out << ",\n \"matches\": [";
        // This array repeats by hand the layout write_member gives one, and any plays the part of
        // first for its elements. The comma written before its key is right only because other
        // members have gone before it.
        bool any = false;
        // The position in match_of is the account's number less one, hence n + 1 in the call.
        for (std::size_t n = 0; n < a.match_of.size(); ++n) {
            const audit_result::account_signature& s = a.match_of[n];
            // Accounts without a signature have no match to show and are skipped, so the array can
            // be shorter than the number of accounts. Each entry carries its account number for
            // that reason.
            if (s.signature == no_signature) continue;
            out << (any ? ",\n  " : "\n  ")
                << text_of(match_json(*v.r, a.signatures[s.signature], n + 1, s.first_line));
            any = true;
        }
        out << (any ? "\n ]" : "]");
    }
    write_member(out, "statistics", statistics_json(a, v), first);
    if (v.locate) write_member(out, "located", located_json(a), first);
    write_member(out, "verdict", audit_verdict(a, v), first);
    out << "}\n";
}

}  // namespace tarnvale_balance
