/*
 * Shows how a fight's odds move when one of its numbers changes: as a table of one step down and
 * up, as a list of the values nearest a target, and as JSON. All three read a finished
 * fight_sensitivity and keep its rows in the order they come, so the \"largest first\" and
 * \"closest first\" in the headings rest on the caller's sorting. The two text forms share
 * write_sampled and the limit on rows; the JSON holds every row.
 */
#include "show/sensitivity_output.h"

#include "compute/table_index.h"
#include "show/fight_output.h"
#include "show/matchup_output.h"
#include "show/number_text.h"

namespace tarnvale_balance {

using nlohmann::ordered_json;

namespace {

// "6: 74.10%": the value of a step and the heroes' chance there, or why
// there is none.
std::string step_text(const std::optional<stepped_fight>& s, bool sampled) {
    // A step without a fight shows as a dash; the row's note column is where the reason goes.
    if (!s) return "-";
    return decimal_number_text(s->value) + ": " + fight_percent_text(s->odds.heroes_win, sampled);
}

// A sampled fight's words: how many fights, from the same start states at
// every value, and why it was sampled.
void write_sampled(std::ostream& out, const fight_sensitivity& s) {
    // Zero sampled fights means that the odds are exact, and nothing is said.
    if (s.sampled == 0) return;
    out << "sampled: " << s.sampled
        << " fights of the game's generator at every value, from the same start states, so "
           "that the differences are not those of different samples; 95% intervals (Wilson)\n";
    if (!s.exact_refused.empty())
        out << "sampled for want of exact odds (--exact insists on them): " << s.exact_refused
            << '\n';
}

// "+2.04%", "-16.97%", "0%": a move of the heroes' chance from the fight's own.
std::string signed_percent(const cpp_rational& x) {
    if (x == 0) return "0%";
    // The sign is written apart and percent_text gets the size alone. The explicit cpp_rational
    // matters because Boost may give -x as an unevaluated expression, and both arms of the choice
    // need one type.
    return (x > 0 ? "+" : "-") + percent_text(x > 0 ? x : cpp_rational(-x));
}

ordered_json chance_of(const estimate& e, bool sampled) {
    // The JSON has two shapes: an exact chance is one fraction string, a sampled one an object
    // with its estimate and both bounds, the bounds to nine decimals. Readers have to accept
    // either.
    if (!sampled) return fraction_text(e.value);
    return {{"estimate", fraction_text(e.value)},
            {"low", decimal_text(sample_bound(e.low), 9)},
            {"high", decimal_text(sample_bound(e.high), 9)}};
}

ordered_json outcome_json(const fight_headline& h) {
    return {{"heroes_win", chance_of(h.heroes_win, h.sampled)},
            {"foes_win", chance_of(h.foes_win, h.sampled)},
            {"undecided", chance_of(h.undecided, h.sampled)}};
}

ordered_json step_json(const std::optional<stepped_fight>& s) {
    // Becomes JSON null, so \"below\" and \"above\" are present in each row even without a fight.
    if (!s) return nullptr;
    return {{"value", decimal_number_text(s->value)},
            {"heroes_win", chance_of(s->odds.heroes_win, s->odds.sampled)},
            {"foes_win", chance_of(s->odds.foes_win, s->odds.sampled)},
            {"undecided", chance_of(s->odds.undecided, s->odds.sampled)}};
}

// The value found toward the target, whether it reaches it, and the values
// searched.
ordered_json toward_json(const sensitivity_row& row) {
    // Has to come before the members are added below: step_json gives an object only where there
    // is a value.
    if (!row.toward) return nullptr;
    ordered_json j = step_json(row.toward);
    j["reached"] = row.reached;
    // Two plain strings in braces make a JSON array; the library would make an object only if each
    // element were itself a pair.
    j["searched"] = {decimal_number_text(row.searched_from), decimal_number_text(row.searched_to)};
    return j;
}

}  // namespace

void write_sensitivity(std::ostream& out, const roster& r, const fight_sensitivity& s,
                       std::size_t shown) {
    const fight& f = entry(r.fights, s.fight);
    // The moves column is measured from this value.
    const cpp_rational own = s.own.heroes_win.value;
    out << "\nwhat moves the fight \"" << f.name << "\": the heroes win " << percent_text(own)
        << "; each number one step below and above, every other as it is, the largest moves "
           "first\n";
    write_sampled(out, s);
    const bool sampled = s.sampled > 0;
    std::vector<std::vector<std::string>> rows{
        {"number", "value", "below", "above", "moves", "note"}};
    // A limit of 0 means all rows. With 25 rows and a limit of 10, ten are printed and the last
    // line speaks of 15 more.
    const std::size_t count = shown == 0 ? s.rows.size() : std::min(shown, s.rows.size());
    for (std::size_t i = 0; i < count; ++i) {
        const sensitivity_row& row = s.rows[i];
        std::string moves = percent_text(row.swing);
        // Both differences are given or neither: with one step missing the swing stands alone.
        // They are taken before rounding, so they can differ in the last digit from what the shown
        // percentages would give.
        if (row.below && row.above)
            moves += " (" + signed_percent(row.below->odds.heroes_win.value - own) + ", " +
                     signed_percent(row.above->odds.heroes_win.value - own) + ")";
        rows.push_back({row.number.path.text, decimal_number_text(row.number.value),
                        step_text(row.below, sampled), step_text(row.above, sampled), moves,
                        row.note});
    }
    // One alignment for each title above; a new column needs its title, its cell and its alignment
    // together.
    const std::vector<alignment> align{alignment::left, alignment::right, alignment::left,
                                       alignment::left, alignment::left,  alignment::left};
    write_rows(out, rows, align);
    if (count < s.rows.size())
        out << "... and " << s.rows.size() - count << " more numbers that move it less (--all "
            << "lists every one)\n";
}

namespace {

// Quantities other than the two wins are worded as undecided, and quantity_of falls back the same
// way; the two must change together, or the words and the percentage would part.
const char* quantity_words(const goal_clause& c) {
    switch (c.quantity) {
        case goal_quantity::heroes_win:
            return "heroes win";
        case goal_quantity::foes_win:
            return "foes win";
        default:
            return "undecided";
    }
}

// Returns a reference into h, so the headline has to outlive its use.
const estimate& quantity_of(const goal_clause& c, const fight_headline& h) {
    return c.quantity == goal_quantity::heroes_win ? h.heroes_win
           : c.quantity == goal_quantity::foes_win ? h.foes_win
                                                   : h.undecided;
}

}  // namespace

void write_toward(std::ostream& out, const roster& r, const fight_sensitivity& s,
                  const goal_clause& target, std::size_t shown) {
    const fight& f = entry(r.fights, s.fight);
    out << "\ntoward " << target.text << " in the fight \"" << f.name << "\" ("
        << quantity_words(target) << " " << percent_text(quantity_of(target, s.own).value)
        << " as it is): for each number the value nearest its own that comes closest, the "
           "closest first\n";
    write_sampled(out, s);
    const std::size_t count = shown == 0 ? s.rows.size() : std::min(shown, s.rows.size());
    for (std::size_t i = 0; i < count; ++i) {
        const sensitivity_row& row = s.rows[i];
        // Read without a test: each row shown here must hold a value toward the target, so this is
        // for results worked out with one.
        const stepped_fight& t = *row.toward;
        // A value equal to the number's own reads \"keep\" with one number; another reads
        // \"change\", as in \"8 -> 10\".
        out << (t.value == row.number.value ? "keep " : "change ") << row.number.path.text << " "
            << decimal_number_text(row.number.value);
        if (t.value != row.number.value) out << " -> " << decimal_number_text(t.value);
        out << ": " << quantity_words(target) << " "
            << percent_text(quantity_of(target, t.odds).value);
        if (!row.reached) {
            out << " (cannot reach it from " << decimal_number_text(row.searched_from) << " to "
                << decimal_number_text(row.searched_to);
            // Only when the search stopped at the range's end on both sides is the range named as
            // the reason; one side that stopped earlier is enough for the other wording.
            const bool ends = row.range_ends[0] && row.range_ends[1];
            out << (ends ? ", the roster's range" : ", where the fight moves away from it") << ")";
        }
        out << '\n';
    }
    if (count < s.rows.size())
        out << "... and " << s.rows.size() - count << " more numbers that come less close (--all "
            << "lists every one)\n";
}

ordered_json sensitivity_json(const roster& r, const std::vector<fight_sensitivity>& all) {
    ordered_json list = ordered_json::array();
    for (const fight_sensitivity& s : all) {
        ordered_json numbers = ordered_json::array();
        for (const sensitivity_row& row : s.rows)
            numbers.push_back(
                {{"path", shown_name(row.number.path.text)},
                 {"value", decimal_number_text(row.number.value)},
                 {"below", step_json(row.below)},
                 {"above", step_json(row.above)},
                 {"toward", toward_json(row)},
                 {"note", row.note.empty() ? ordered_json() : ordered_json(shown_name(row.note))}});
        // An ordered_json keeps its keys in the order they are added, so the two optional ones
        // stand between the fight's name and its outcome.
        ordered_json fight = {{"fight", shown_name(entry(r.fights, s.fight).name)}};
        if (s.sampled > 0) fight["sampled"] = s.sampled;
        if (!s.exact_refused.empty()) fight["exact_refused"] = shown_name(s.exact_refused);
        fight["outcome"] = outcome_json(s.own);
        fight["numbers"] = std::move(numbers);
        list.push_back(std::move(fight));
    }
    return list;
}

}  // namespace tarnvale_balance
