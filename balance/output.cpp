/*
 * Turns worked-out matchups into aligned terminal text and into a JSON document. For the table,
 * write_table runs each view through the cell functions of matchup_table and leaves the alignment
 * to write_rows, which measures all rows before it prints one. The listings of rolls, knock-outs
 * and attacks write straight to the stream with fixed widths under a shared heading. The JSON path
 * builds one object per view in matchup_json, collects them in json_document and prints them in
 * write_json.
 */
#include "output.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "common/shown_text.h"

namespace tarnvale_balance {

using namespace brannock;
using nlohmann::ordered_json;

std::string damage_text(int damage) {
    return std::to_string(damage) + (saturated(damage) ? " (saturated)" : "");
}

std::string damage_range_text(const matchup_odds& o) {
    if (o.damage_min == o.damage_max) return damage_text(o.damage_min);
    return damage_text(o.damage_min) + ".." + damage_text(o.damage_max);
}

namespace {

std::string hits_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " hit" : " hits");
}

// A double exactly, as the fraction of whole numbers it is.
cpp_rational exact(double x) {
    int exponent = 0;
    const double fraction = std::frexp(x, &exponent);
    // frexp gives a fraction of magnitude 0.5 up to 1, and scaling it by 2^53 makes a double's
    // whole mantissa an integer without loss. For 6 the fraction is 0.75 and the exponent 3: the
    // mantissa is 3 * 2^51, the exponent becomes -50, and the division gives 6 again. x must be
    // finite; 0 gives 0.
    const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    cpp_rational value(mantissa);
    exponent -= 53;
    const cpp_int power =
        boost::multiprecision::pow(cpp_int(2), static_cast<unsigned>(std::abs(exponent)));
    if (exponent >= 0) return value * power;
    return value / power;
}

// The columns a cell takes on a terminal: one per UTF-8 character of its
// shown form, as the terminal's text shows it (terminal_text.h).
std::size_t columns(const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
    // once.
    for (unsigned char c : tarnvale::shown_text(s, tarnvale::beyond_ascii::kept))
        n += (c & 0xC0) != 0x80;
    return n;
}
std::string pad_left(const std::string& s, std::size_t width) {
    // The comparison comes before the subtraction because both sizes are unsigned: a text wider
    // than its column gets no padding and is never cut.
    return std::string(width > columns(s) ? width - columns(s) : 0, ' ') + s;
}
std::string pad_right(const std::string& s, std::size_t width) {
    return s + std::string(width > columns(s) ? width - columns(s) : 0, ' ');
}

// The order here is the order of the columns on screen. The cell functions capture nothing, which
// lets them convert to the plain function pointers that column holds.
const column matchup_table[] = {
    {"attacker", alignment::left,
     [](const roster& r, const matchup_view& v) { return level_name(r.characters[v.m.attacker]); }},
    {"defender", alignment::left,
     [](const roster& r, const matchup_view& v) { return level_name(r.characters[v.m.defender]); }},
    {"move", alignment::left,
     [](const roster& r, const matchup_view& v) { return r.moves[v.m.move].name; }},
    {"weapon", alignment::left,
     [](const roster& r, const matchup_view& v) { return r.weapons[v.m.weapon].name; }},
    {"damage", alignment::right,
     [](const roster&, const matchup_view& v) { return damage_range_text(v.odds); }},
    {"mean", alignment::right,
     [](const roster&, const matchup_view& v) { return decimal_text(v.odds.mean, 2); }},
    {"critical", alignment::right,
     [](const roster&, const matchup_view& v) { return percent_text(v.odds.critical); }},
    {"max HP", alignment::right,
     [](const roster&, const matchup_view& v) { return std::to_string(v.odds.defender_max_hp); }},
    {"knock-out", alignment::left,
     [](const roster&, const matchup_view& v) { return knock_out_text(v.odds); }},
    {"hits to 50%", alignment::left,
     [](const roster&, const matchup_view& v) { return hits_to_half_text(v.odds.half); }},
};

// The line that heads each matchup's listings.
std::string matchup_heading(const roster& r, const matchup& m) {
    return level_name(r.characters[m.attacker]) + " -> " + level_name(r.characters[m.defender]) +
           ", " + r.moves[m.move].name + ", " + r.weapons[m.weapon].name;
}

}  // namespace

std::span<const column> matchup_columns() {
    return matchup_table;
}

std::string knock_out_text(const matchup_odds& odds) {
    for (std::size_t n = 1; n <= odds.ko.size(); ++n) {
        // ko[n - 1] is the chance after n hits. The first chance other than 0 ends the search, so
        // later and higher chances are not mentioned.
        const cpp_rational& chance = odds.ko[n - 1];
        if (chance == 1) return "guaranteed after " + hits_text(n);
        if (chance != 0) return "after " + hits_text(n) + ": " + percent_text(chance);
    }
    return "none after " + hits_text(odds.ko.size());
}

std::string hits_to_half_text(const hits_to_half& half) {
    // decided has to be tested first: a hits of 0 means "never" only once the search has been
    // decided.
    if (!half.decided) return "not worked out";
    if (half.hits > 0) return std::to_string(half.hits);
    return half.no_damage ? "never (no roll does damage)" : "never";
}

void write_rows(std::ostream& out, const std::vector<std::vector<std::string>>& rows,
                std::span<const alignment> align) {
    // There is one width per entry of align, so a row may have fewer cells than align but not
    // more. Widths are complete before the first line is written, since a later row may hold the
    // widest cell.
    std::vector<std::size_t> width(align.size(), 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], columns(row[c]));
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) line += "  ";
            // The last column is left unpadded: no line ends in spaces.
            line += align[c] == alignment::right ? pad_left(row[c], width[c])
                    : c + 1 == row.size()        ? row[c]
                                                 : pad_right(row[c], width[c]);
        }
        out << line << '\n';
    }
}

void write_table(std::ostream& out, const roster& r, const std::vector<matchup_view>& views) {
    const std::span<const column> table = matchup_columns();
    // The titles form row 0, so they take part in the column widths like the cells do.
    std::vector<std::vector<std::string>> rows(1);
    std::vector<alignment> align;
    for (const column& c : table) {
        rows[0].push_back(c.title);
        align.push_back(c.align);
    }
    for (const matchup_view& v : views) {
        rows.emplace_back();
        for (const column& c : table) rows.back().push_back(c.cell(r, v));
    }
    write_rows(out, rows, align);
}

void write_rolls(std::ostream& out, const roster& r, const matchup_view& v) {
    out << '\n' << matchup_heading(r, v.m) << ": every roll\n";
    out << "roll  weight    factor  critical  damage\n";
    for (int k = 0; k < static_cast<int>(v.rolls.size()); ++k) {
        const roll_detail& roll = v.rolls[k];
        // The widths 4, 6, 8 and 6 are those of the titles roll, factor, critical and damage, so a
        // changed title needs its width changed too. The weight is printed over draw_count as it
        // stands, unlike the reduced fractions of the outcomes below.
        out << pad_left(std::to_string(k), 4) << "  " << roll.weight << "/" << draw_count << "  "
            << pad_left(decimal_text(exact(roll.final_factor), 4), 6) << "  "
            << pad_right(roll.critical ? "yes" : "no", 8) << "  "
            << pad_left(damage_text(roll.damage), 6) << '\n';
    }
    out << "damage  critical  chance\n";
    for (const outcome& o : v.odds.outcomes)
        out << pad_left(damage_text(o.damage), 6) << "  " << pad_right(o.critical ? "yes" : "no", 8)
            << "  " << fraction_text(cpp_rational(o.weight, draw_count)) << " ("
            << percent_text(cpp_rational(o.weight, draw_count)) << ")\n";
}

void write_knock_out(std::ostream& out, const roster& r, const matchup_view& v) {
    out << '\n'
        << matchup_heading(r, v.m) << ": knock-out of max HP " << v.odds.defender_max_hp
        << " after n hits, each an independent roll\n";
    out << "hits  chance\n";
    for (std::size_t n = 1; n <= v.odds.ko.size(); ++n) {
        const cpp_rational& chance = v.odds.ko[n - 1];
        out << pad_left(std::to_string(n), 4) << "  " << percent_text(chance);
        // For 0 and 1 the percentage is already exact, so the fraction would add nothing.
        if (chance != 0 && chance != 1) out << " (" << fraction_text(chance) << ")";
        out << '\n';
    }
}

void write_sequence(std::ostream& out, const roster& r, const matchup_view& v) {
    out << '\n' << matchup_heading(r, v.m) << ": the first attacks of a new game\n";
    out << "attack   draw  roll  damage  critical\n";
    for (std::size_t i = 0; i < v.sequence.size(); ++i) {
        const attack_in_sequence& s = v.sequence[i];
        // Attacks are numbered from 1, while the roll keeps its number from 0 as in write_rolls.
        out << pad_left(std::to_string(i + 1), 6) << "  " << pad_left(std::to_string(s.draw), 5)
            << "  " << pad_left(std::to_string(s.roll), 4) << "  "
            << pad_left(damage_text(s.damage), 6) << "  " << (s.critical ? "yes" : "no") << '\n';
    }
}

namespace {

// A level as the roster writes it: the roster keeps its text in a form JSON
// reads as a number, and the document carries that number.
ordered_json level_json(const written_number& level) {
    // With exceptions turned off, text that is not JSON gives a discarded value instead of a
    // throw. That is no number, so the level falls through to a string.
    ordered_json number = ordered_json::parse(level.text, nullptr, false);
    if (number.is_number()) return number;
    return shown_name(level.text);
}

ordered_json fraction_json(const cpp_rational& chance) {
    // A string, because a JSON number cannot hold a fraction such as 1/3 exactly. Whole values are
    // strings as well, such as "1", so a reader meets a single type.
    return fraction_text(chance);
}

ordered_json matchup_json(const roster& r, const matchup_view& v, bool rolls, bool sequence) {
    const matchup_odds& o = v.odds;
    const character& a = r.characters[v.m.attacker];
    const character& d = r.characters[v.m.defender];
    ordered_json m;
    // ordered_json writes keys in the order they are added, so the order of these statements is
    // the order in the document.
    m["attacker"] = shown_name(a.name);
    m["attacker_level"] = level_json(a.level);
    m["defender"] = shown_name(d.name);
    m["defender_level"] = level_json(d.level);
    m["move"] = shown_name(r.moves[v.m.move].name);
    m["weapon"] = shown_name(r.weapons[v.m.weapon].name);
    m["defender_max_hp"] = o.defender_max_hp;
    m["damage_min"] = o.damage_min;
    m["damage_max"] = o.damage_max;
    m["mean"] = fraction_json(o.mean);
    m["critical"] = fraction_json(o.critical);
    // ordered_json keeps its members in a vector, and adding a key may move them. This reference
    // must therefore not be used once "ko" is added, and the same holds for ko, and for the arrays
    // below, when another key follows.
    ordered_json& outcomes = m["outcomes"] = ordered_json::array();
    for (const outcome& e : o.outcomes)
        outcomes.push_back({{"damage", e.damage},
                            {"critical", e.critical},
                            {"chance", fraction_json(cpp_rational(e.weight, draw_count))}});
    ordered_json& ko = m["ko"] = ordered_json::array();
    for (std::size_t n = 1; n <= o.ko.size(); ++n)
        ko.push_back({{"hits", n}, {"chance", fraction_json(o.ko[n - 1])}});
    // null covers both a search that was not decided and a half that is never reached; the text
    // form tells the two apart.
    m["hits_to_half"] = o.half.hits > 0 ? ordered_json(o.half.hits) : ordered_json(nullptr);
    // When asked for, the array is present even if the view holds no rolls, so an empty list
    // differs from one not requested.
    if (rolls) {
        ordered_json& all = m["rolls"] = ordered_json::array();
        for (int k = 0; k < static_cast<int>(v.rolls.size()); ++k)
            all.push_back({{"roll", k},
                           {"weight", fraction_json(cpp_rational(v.rolls[k].weight, draw_count))},
                           {"damage", v.rolls[k].damage},
                           {"critical", v.rolls[k].critical}});
    }
    if (sequence) {
        ordered_json& all = m["sequence"] = ordered_json::array();
        for (std::size_t j = 0; j < v.sequence.size(); ++j) {
            const attack_in_sequence& s = v.sequence[j];
            all.push_back({{"attack", j + 1},
                           {"draw", s.draw},
                           {"roll", s.roll},
                           {"damage", s.damage},
                           {"critical", s.critical}});
        }
    }
    return m;
}

}  // namespace

ordered_json json_document(const roster& r, const std::vector<matchup_view>* views, bool rolls,
                           bool sequence) {
    ordered_json document;
    document["roster"] = shown_name(r.file);
    // A null views leaves "matchups" out altogether, while an empty list gives an empty array.
    if (views == nullptr) return document;
    ordered_json& matchups = document["matchups"] = ordered_json::array();
    for (const matchup_view& v : *views) matchups.push_back(matchup_json(r, v, rolls, sequence));
    return document;
}

void write_json(std::ostream& out, const roster& r, const std::vector<matchup_view>& views,
                bool rolls, bool sequence) {
    // dump throws on a string that is not valid UTF-8, which is why names reach the document
    // through shown_name.
    out << json_document(r, &views, rolls, sequence).dump(2) << '\n';
}

}  // namespace tarnvale_balance
