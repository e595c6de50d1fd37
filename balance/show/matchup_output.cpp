/*
 * Turns worked-out matchups into a terminal table, listings of rolls, knock-outs and first
 * attacks, and a JSON document. On the terminal side one array of columns supplies titles,
 * alignments and cells; matchup_table packs the worked-out cells into strings with cells(),
 * measures and keeps them in add(), and unpacks them again in line(). Rows are held back because
 * no line can be padded before the widest cell of each column is known. The JSON side writes its
 * head, array and closing braces separately, so they must come in that order to form one document.
 * Chances stay exact fractions until they are made into text.
 */
#include "show/matchup_output.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "common/shown_text.h"
#include "compute/table_index.h"
#include "show/number_text.h"

namespace tarnvale_balance {

using namespace brannock;
using nlohmann::ordered_json;

std::string damage_text(int damage) {
    return std::to_string(damage) + (saturated(damage) ? " (saturated)" : "");
}

std::string damage_range_text(const matchup_odds& o) {
    return damage_range_text(o.damage_min, o.damage_max);
}

// Equal ends give one figure instead of a range. Each end is marked on its own, so a range can
// read as saturated at its upper end alone.
std::string damage_range_text(int lowest, int highest) {
    if (lowest == highest) return damage_text(lowest);
    return damage_text(lowest) + ".." + damage_text(highest);
}

namespace {

std::string hits_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " hit" : " hits");
}

// A double exactly, as the fraction of whole numbers it is.
cpp_rational exact(double x) {
    // x must be finite. frexp gives a fraction of at least 0.5 and below 1, and 53 bits hold a
    // double's whole mantissa, so scaling by 2^53 leaves a whole number and the cast loses
    // nothing. For 1.5 the fraction is 0.75 and the exponent 1: the mantissa is 0.75 * 2^53, the
    // exponent becomes -52, and dividing by 2^52 gives 3/2. Zero comes out as 0.
    int exponent = 0;
    const double fraction = std::frexp(x, &exponent);
    const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    cpp_rational value(mantissa);
    exponent -= 53;
    const cpp_int power =
        boost::multiprecision::pow(cpp_int(2), static_cast<unsigned>(std::abs(exponent)));
    if (exponent >= 0) return value * power;
    return value / power;
}

// The columns a cell takes on a terminal: one per UTF-8 character of its
// shown form, as the terminal's text shows it (app/terminal_text.h).
std::size_t columns(const std::string& s) {
    // UTF-8 continuation bytes have 10 as their top two bits; counting the bytes that don't counts
    // characters. "é" is two bytes, 0xC3 and 0xA9, and only the first is counted.
    std::size_t n = 0;
    for (char c : tarnvale::shown_text(s, tarnvale::beyond_ascii::kept))
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}
// The comparison comes before the subtraction because both are unsigned: text wider than the
// column would otherwise ask for a huge number of spaces. Such text is returned whole, never cut.
std::string pad_left(const std::string& s, std::size_t width) {
    return std::string(width > columns(s) ? width - columns(s) : 0, ' ') + s;
}
std::string pad_right(const std::string& s, std::size_t width) {
    return s + std::string(width > columns(s) ? width - columns(s) : 0, ' ');
}

// The order here is the order of the table's columns and of the packed cells. A column whose third
// field is false is also called with a view that holds nothing but the matchup (see line()), so
// its cell may read v.m but not v.odds.
const column every_column[] = {
    {"attacker", alignment::left, false,
     [](const roster& r, const matchup_view& v) {
         return level_name(entry(r.characters, v.m.attacker));
     }},
    {"defender", alignment::left, false,
     [](const roster& r, const matchup_view& v) {
         return level_name(entry(r.characters, v.m.defender));
     }},
    {"move", alignment::left, false,
     [](const roster& r, const matchup_view& v) { return entry(r.moves, v.m.move).name; }},
    {"weapon", alignment::left, false,
     [](const roster& r, const matchup_view& v) { return entry(r.weapons, v.m.weapon).name; }},
    {"damage", alignment::right, true,
     [](const roster&, const matchup_view& v) { return damage_range_text(v.odds); }},
    {"mean", alignment::right, true,
     [](const roster&, const matchup_view& v) { return decimal_text(v.odds.mean, 2); }},
    {"critical", alignment::right, true,
     [](const roster&, const matchup_view& v) { return percent_text(v.odds.critical); }},
    {"max HP", alignment::right, true,
     [](const roster&, const matchup_view& v) { return std::to_string(v.odds.defender_max_hp); }},
    {"knock-out", alignment::left, true,
     [](const roster&, const matchup_view& v) { return knock_out_text(v.odds); }},
    {"hits to 50%", alignment::left, true,
     [](const roster&, const matchup_view& v) { return hits_to_half_text(v.odds.half); }},
};

// The line that heads each matchup's listings.
std::string matchup_heading(const roster& r, const matchup& m) {
    return level_name(entry(r.characters, m.attacker)) + " -> " +
           level_name(entry(r.characters, m.defender)) + ", " + entry(r.moves, m.move).name + ", " +
           entry(r.weapons, m.weapon).name;
}

}  // namespace

// The span points at a static array, so it stays valid for the whole run.
std::span<const column> matchup_columns() {
    return every_column;
}

std::string knock_out_text(const matchup_odds& odds) {
    return knock_out_text(first_knock_out(odds.ko));
}

std::string knock_out_text(const knock_out_line& line) {
    // A count of 0 hits means no knock-out was found, so the text names how many hits were looked
    // at instead. This has to be tested first, as the texts below take hits as a real count.
    if (line.hits == 0) return "none after " + hits_text(static_cast<std::size_t>(line.worked_out));
    if (line.chance == 1)
        return "guaranteed after " + hits_text(static_cast<std::size_t>(line.hits));
    return "after " + hits_text(static_cast<std::size_t>(line.hits)) + ": " +
           percent_text(line.chance);
}

std::string hits_to_half_text(const hits_to_half& half) {
    // Undecided comes first: without that test, a count of 0 hits that merely wasn't settled would
    // read as "never".
    if (!half.decided) return "not worked out";
    if (half.hits > 0) return std::to_string(half.hits);
    return half.no_damage ? "never (no roll does damage)" : "never";
}

namespace {

// count must be at least the length of the longest row, since width is indexed by each row's
// cells. Columns without a cell keep width 0.
std::vector<std::size_t> widths_of(const std::vector<std::vector<std::string>>& rows,
                                   std::size_t count) {
    std::vector<std::size_t> width(count, 0);
    for (const auto& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], columns(row[c]));
    return width;
}

// width and align need an entry for each cell of the row. A last column aligned right is still
// padded, since its spaces go before the text.
void write_line(std::ostream& out, const std::vector<std::string>& row,
                const std::vector<std::size_t>& width, std::span<const alignment> align) {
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

std::vector<std::string> titles() {
    std::vector<std::string> row;
    for (const column& c : matchup_columns()) row.push_back(c.title);
    return row;
}

std::vector<alignment> alignments() {
    std::vector<alignment> align;
    for (const column& c : matchup_columns()) align.push_back(c.align);
    return align;
}

// The pieces the table keeps its rows in.
constexpr std::size_t kept_piece = std::size_t{1} << 20;

}  // namespace

void write_rows(std::ostream& out, const std::vector<std::vector<std::string>>& rows,
                std::span<const alignment> align) {
    const std::vector<std::size_t> width = widths_of(rows, align.size());
    for (const auto& row : rows) write_line(out, row, width, align);
}

// The widths start from the titles, so a column is never narrower than its heading, even with no
// rows added.
matchup_table::matchup_table(std::size_t most_kept)
    : width_(widths_of({titles()}, matchup_columns().size())), most_kept_(most_kept) {}

// Packs the worked-out cells in column order, each ended by '\0'. line() finds the cells by those
// ends alone, so no cell's text may hold a '\0', and both functions must go through the columns in
// the same order.
std::string matchup_table::cells(const roster& r, const matchup_view& v) {
    std::string kept;
    for (const column& c : matchup_columns())
        if (c.worked_out) kept += c.cell(r, v) + '\0';
    return kept;
}

// A row's cells: the kept ones from cells (each ended by '\0'), the names'
// made from the roster. Returns where the kept cells end.
std::size_t matchup_table::line(const roster& r, const matchup& m, const std::string& cells,
                                std::size_t at, std::vector<std::string>& row) {
    // Only the matchup is filled in. That is enough for the name columns, and it spares the table
    // from keeping the odds of each row.
    matchup_view named;
    named.m = m;
    const std::span<const column> table = matchup_columns();
    row.resize(table.size());
    for (std::size_t c = 0; c < table.size(); ++c) {
        if (table[c].worked_out) {
            // at moves just past each '\0', so the next worked-out column starts at its own cell.
            // With "12\0" "3.50\0" and at 0, the first cell ends at 2 and the second is read from
            // 3.
            const std::size_t end = cells.find('\0', at);
            row[c].assign(cells, at, end - at);
            at = end + 1;
        } else {
            row[c] = table[c].cell(r, named);
        }
    }
    return at;
}

void matchup_table::add(const roster& r, const matchup& m, const std::string& cells) {
    std::vector<std::string> row;
    line(r, m, cells, 0, row);
    // Widths are updated before the early return below, because rows written later through
    // write_row() are padded with them too.
    for (std::size_t c = 0; c < row.size(); ++c) width_[c] = std::max(width_[c], columns(row[c]));
    if (!keeps_) return;
    // The extra byte is the '\n' that ends each kept row. A total of exactly most_kept_ is still
    // kept.
    kept_bytes_ += cells.size() + 1;
    if (kept_bytes_ > most_kept_) {
        // Past the bytes it may keep: the widths alone, from here on.
        keeps_ = false;
        // Swapping with an empty vector gives the memory back; clear() would leave the vector's
        // own capacity in place.
        std::vector<std::string>().swap(kept_);
        return;
    }
    // A row goes whole into one piece, which write() relies on when it unpacks a piece from start
    // to end. A row longer than kept_piece gets a piece of its own, and the reserve means
    // appending never moves a piece's bytes.
    if (kept_.empty() || kept_.back().size() + cells.size() + 1 > kept_piece) {
        kept_.emplace_back();
        kept_.back().reserve(std::max(kept_piece, cells.size() + 1));
    }
    kept_.back() += cells;
    kept_.back() += '\n';
}

void matchup_table::write_titles(std::ostream& out) const {
    write_line(out, titles(), width_, alignments());
}

void matchup_table::write(std::ostream& out, const roster& r, std::span<const matchup> rows) const {
    write_titles(out);
    const std::vector<alignment> align = alignments();
    // row counts on across the pieces, so rows must list the matchups in the order they were
    // added, with at least as many entries as there are kept rows.
    std::size_t row = 0;
    std::vector<std::string> cells;
    for (const std::string& piece : kept_)
        for (std::size_t at = 0; at < piece.size(); ++row) {
            at = line(r, rows[row], piece, at, cells) + 1;  // past the row's end
            write_line(out, cells, width_, align);
        }
}

// cells must be the text that add() was given for this matchup, and all rows must have been added
// by then; otherwise a cell can be wider than its column and push the line out of step.
void matchup_table::write_row(std::ostream& out, const roster& r, const matchup& m,
                              const std::string& cells) const {
    std::vector<std::string> row;
    line(r, m, cells, 0, row);
    write_line(out, row, width_, alignments());
}

void write_table(std::ostream& out, const roster& r, const std::vector<matchup_view>& views) {
    matchup_table table;
    std::vector<matchup> rows;
    // Every row is added before anything is written, as the widths are final only after the last
    // one.
    for (const matchup_view& v : views) {
        table.add(r, v.m, matchup_table::cells(r, v));
        rows.push_back(v.m);
    }
    table.write(out, r, rows);
}

void write_rolls(std::ostream& out, const roster& r, const matchup_view& v) {
    out << '\n' << matchup_heading(r, v.m) << ": every roll\n";
    out << "roll  weight    factor  critical  damage\n";
    for (int k = 0; k < static_cast<int>(v.rolls.size()); ++k) {
        const roll_detail& roll = entry(v.rolls, k);
        // The weight is printed over draw_count as it stands, while the outcomes below go through
        // cpp_rational, which reduces them: equal chances can therefore show different
        // denominators in the two lists.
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

void write_knock_out(std::ostream& out, const roster& r, const matchup_view& v, bool exact) {
    out << '\n'
        << matchup_heading(r, v.m) << ": knock-out of max HP " << v.odds.defender_max_hp
        << " after n hits, each an independent roll\n";
    out << "hits  chance\n";
    for (std::size_t n = 1; n <= v.odds.ko.size(); ++n) {
        const cpp_rational& chance = v.odds.ko[n - 1];
        out << pad_left(std::to_string(n), 4) << "  " << percent_text(chance);
        // Chances of 0 and 1 already appear exactly as 0% and 100%, so a fraction beside them
        // would add nothing.
        if (exact && chance != 0 && chance != 1) out << " (" << fraction_text(chance) << ")";
        out << '\n';
    }
}

void write_sequence(std::ostream& out, const roster& r, const matchup_view& v) {
    out << '\n' << matchup_heading(r, v.m) << ": the first attacks of a new game\n";
    out << "attack   draw  roll  damage  critical\n";
    for (std::size_t i = 0; i < v.sequence.size(); ++i) {
        const attack_in_sequence& s = v.sequence[i];
        // Attacks are numbered from 1, but the roll is shown as stored, to be matched with the
        // roll numbers of write_rolls(), which start at 0.
        out << pad_left(std::to_string(i + 1), 6) << "  " << pad_left(std::to_string(s.draw), 5)
            << "  " << pad_left(std::to_string(s.roll), 4) << "  "
            << pad_left(damage_text(s.damage), 6) << "  " << (s.critical ? "yes" : "no") << '\n';
    }
}

namespace {

// A level as the roster writes it: the roster keeps its text in a form JSON
// reads as a number, and the document carries that number.
ordered_json level_json(const written_number& level) {
    // With exceptions turned off, text that is no JSON parses to a discarded value. That is not a
    // number either, so the level then goes into the document as a string.
    ordered_json number = ordered_json::parse(level.text, nullptr, false);
    if (number.is_number()) return number;
    return shown_name(level.text);
}

// A string rather than a JSON number: a chance such as 1/3 has no exact decimal form.
ordered_json fraction_json(const cpp_rational& chance) {
    return fraction_text(chance);
}

// ordered_json writes keys in the order they are first assigned, so moving a line here changes the
// document's bytes.
ordered_json matchup_json(const roster& r, const matchup_view& v) {
    const matchup_odds& o = v.odds;
    const character& a = entry(r.characters, v.m.attacker);
    const character& d = entry(r.characters, v.m.defender);
    ordered_json m;
    m["attacker"] = shown_name(a.name);
    m["attacker_level"] = level_json(a.level);
    m["defender"] = shown_name(d.name);
    m["defender_level"] = level_json(d.level);
    m["move"] = shown_name(entry(r.moves, v.m.move).name);
    m["weapon"] = shown_name(entry(r.weapons, v.m.weapon).name);
    m["defender_max_hp"] = o.defender_max_hp;
    m["damage_min"] = o.damage_min;
    m["damage_max"] = o.damage_max;
    m["mean"] = fraction_json(o.mean);
    m["critical"] = fraction_json(o.critical);
    // ordered_json holds its members in a vector, so adding a key can move the others and leave
    // this reference dangling. Each array must be filled before the next key is added to m.
    ordered_json& outcomes = m["outcomes"] = ordered_json::array();
    for (const outcome& e : o.outcomes)
        outcomes.push_back({{"damage", e.damage},
                            {"critical", e.critical},
                            {"chance", fraction_json(cpp_rational(e.weight, draw_count))}});
    ordered_json& ko = m["ko"] = ordered_json::array();
    for (std::size_t n = 1; n <= o.ko.size(); ++n)
        ko.push_back({{"hits", n}, {"chance", fraction_json(o.ko[n - 1])}});
    // null stands for a count of 0 hits; the reason, which hits_to_half_text() puts in words, is
    // not carried over.
    m["hits_to_half"] = o.half.hits > 0 ? ordered_json(o.half.hits) : ordered_json(nullptr);
    return m;
}

// The last part of an object's text, the object standing at indent: its
// key and the array of count elements, each made by element(i) and dumped
// alone.
template <class Element>
void add_array(std::string& object, std::size_t indent, const char* key, std::size_t count,
               Element element) {
    // object must end in its closing brace on a line of its own and already hold a member, since a
    // comma follows directly. At indent 4 the cut takes 6 characters: the line break, four spaces
    // and the brace. The brace is put back at the end, so a second array can be added the same
    // way.
    const std::string at(indent, ' ');
    object.resize(object.size() - 2 - indent);  // the closing "\n" at "}"
    object += ",\n" + at + "  \"" + key + "\": [";
    for (std::size_t i = 0; i < count; ++i) {
        object += (i == 0 ? "\n    " : ",\n    ") + at;
        object += json_at(element(i).dump(2), indent + 4);
    }
    // An empty array closes on its own line as "[]", the form dump(2) gives it.
    object += count == 0 ? "]\n" + at + "}" : "\n" + at + "  ]\n" + at + "}";
}

}  // namespace

std::string json_at(const std::string& dumped, std::size_t indent) {
    std::string moved;
    moved.reserve(dumped.size() + indent * static_cast<std::size_t>(
                                               std::count(dumped.begin(), dumped.end(), '\n')));
    // Each line break in dumped text is layout, because JSON escapes those inside strings;
    // indenting after every one leaves the strings unchanged. The first line is not moved: the
    // caller has already placed it.
    for (char c : dumped) {
        moved += c;
        if (c == '\n') moved.append(indent, ' ');
    }
    return moved;
}

json_array::json_array(std::ostream& out, std::size_t indent) : out_(out), indent_(indent) {
    out_ << '[';
}

// The separator goes before the element, so no comma is left hanging after the last one.
void json_array::add(const std::string& element) {
    out_ << (empty_ ? "\n" : ",\n") << std::string(indent_, ' ') << element;
    empty_ = false;
}

// Must be called once after the last add(), as nothing else writes the bracket. An array that had
// elements needs an indent of at least 2, or the unsigned subtraction wraps; an empty one comes
// out as "[]".
void json_array::close() {
    if (!empty_) out_ << '\n' << std::string(indent_ - 2, ' ');
    out_ << ']';
}

std::string matchup_json_text(const roster& r, const matchup_view& v, bool rolls, bool sequence,
                              std::size_t indent) {
    // Set at its indent before its rolls and sequence join it: a long
    // sequence is never copied.
    std::string text = json_at(matchup_json(r, v).dump(2), indent);
    // Rolls go in before the sequence, which fixes the order of the two keys. Elements are made
    // and dumped one by one, so no JSON tree of the whole list is ever held.
    if (rolls)
        add_array(text, indent, "rolls", v.rolls.size(), [&](std::size_t k) {
            const roll_detail& roll = v.rolls[k];
            return ordered_json{{"roll", k},
                                {"weight", fraction_json(cpp_rational(roll.weight, draw_count))},
                                {"damage", roll.damage},
                                {"critical", roll.critical}};
        });
    if (sequence)
        add_array(text, indent, "sequence", v.sequence.size(), [&](std::size_t j) {
            const attack_in_sequence& s = v.sequence[j];
            return ordered_json{{"attack", j + 1},
                                {"draw", s.draw},
                                {"roll", s.roll},
                                {"damage", s.damage},
                                {"critical", s.critical}};
        });
    return text;
}

void write_json_head(std::ostream& out, const roster& r) {
    ordered_json head;
    head["roster"] = shown_name(r.file);
    std::string text = head.dump(2);
    // What is left ends right after the roster's name with no line break, which is why the parts
    // that follow start with ",\n".
    text.resize(text.size() - 2);  // the closing "\n}"
    out << text;
}

void write_json_error(std::ostream& out, const std::string& message) {
    // The message passes through shown_name() first because dump() throws on bytes that are not
    // valid UTF-8.
    out << ",\n  \"error\": " << ordered_json(shown_name(message)).dump() << "\n}\n";
}

void write_json(std::ostream& out, const roster& r, const std::vector<matchup_view>& views,
                bool rolls, bool sequence) {
    write_json_head(out, r);
    out << ",\n  \"matchups\": ";
    // The indent of 4 must match the one given to matchup_json_text(): the array places an
    // element's first line, that function the rest.
    json_array matchups(out, 4);
    for (const matchup_view& v : views) matchups.add(matchup_json_text(r, v, rolls, sequence, 4));
    matchups.close();
    out << "\n}\n";
}

}  // namespace tarnvale_balance
