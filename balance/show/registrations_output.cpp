/*
 * Words the differences between a script's registrations and a roster, one line each, then a
 * summary. An entry is known by its kind and its index, and small pickers turn that pair into the
 * right array's element. The script's numbers are themselves held as a roster, so value_of and
 * count_of read both sides with the same code. Nothing is compared here: the differences come in
 * ready made, and an empty list is what counts as agreement.
 */
#include "show/registrations_output.h"

#include <string>

namespace tarnvale_balance {
namespace {

using presence = registration_difference::presence;

const char* kind_word(entry_kind kind) {
    return kind == entry_kind::character ? "character"
           : kind == entry_kind::weapon  ? "weapon"
                                         : "move";
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string counted(std::size_t n, entry_kind kind) {
    return std::to_string(n) + " " + kind_word(kind) + (n == 1 ? "" : "s");
}

std::size_t count_of(const roster& r, entry_kind kind) {
    return kind == entry_kind::character ? r.characters.size()
           : kind == entry_kind::weapon  ? r.weapons.size()
                                         : r.moves.size();
}

// Like the pickers around it, this takes whatever is neither character nor weapon as a move, and
// does not check i: the caller must know that this side has the entry. The reference lasts as long
// as the roster.
const written_values& written_of(const roster& r, entry_kind kind, std::size_t i) {
    return kind == entry_kind::character ? r.characters[i].written
           : kind == entry_kind::weapon  ? r.weapons[i].written
                                         : r.moves[i].written;
}

const std::string& name_of(const roster& r, entry_kind kind, std::size_t i) {
    return kind == entry_kind::character ? r.characters[i].name
           : kind == entry_kind::weapon  ? r.weapons[i].name
                                         : r.moves[i].name;
}

const registered_entry& entry_of(const script_registrations& s, entry_kind kind, std::size_t i) {
    return kind == entry_kind::character ? s.characters[i]
           : kind == entry_kind::weapon  ? s.weapons[i]
                                         : s.moves[i];
}

// "demo/roster.toml:70": a roster's place of a key, without its column.
std::string line_of(const written_values& w, const std::string& key) {
    const auto at = w.find(key);
    if (at == w.end()) return "";
    // The cut is at the last colon, so "demo/roster.toml:70:5" loses its ":5", and a colon earlier
    // in the path stays.
    const std::string& place = at->second.place;
    return place.substr(0, place.rfind(':'));
}

// The script's place of a key: its own line, or its entry's.
std::string script_place(const script_registrations& s, entry_kind kind, std::size_t i,
                         const std::string& key) {
    const registered_entry& e = entry_of(s, kind, i);
    // The key's own place is tried first, then that of the entry's name; with neither, the
    // script's file name stands alone, without a line.
    for (const std::string& k : {key, std::string("name")})
        if (const auto at = e.places.find(k); at != e.places.end()) return at->second;
    return s.script;
}

// "troll_club, \"models/troll_club.mdl\"": the script's name of the entry,
// and the string that tells it from the rest (a weapon's file, a move's
// name; a character's name when it has no name in the script).
std::string script_label(const script_registrations& s, entry_kind kind, std::size_t i) {
    const std::string& variable = entry_of(s, kind, i).variable;
    // A weapon is told by its file if one is written, else by its name. A character that has a
    // variable needs nothing more, so told stays empty and the label is the variable alone, as in
    // aldric.
    const weapon* w = kind == entry_kind::weapon ? &s.numbers.weapons[i] : nullptr;
    const std::string told = w != nullptr ? quoted(w->written.count("file") ? w->file : w->name)
                             : kind == entry_kind::move ? quoted(s.numbers.moves[i].name)
                             : variable.empty()         ? quoted(s.numbers.characters[i].name)
                                                        : "";
    if (variable.empty()) return told;
    return told.empty() ? variable : variable + ", " + told;
}

const char* type_word(int type) {
    switch (type) {
        case 0:
            return "weaponry";
        case 1:
            return "ether";
        case 2:
            return "skill";
        default:
            return "plain";
    }
}

// A key's value as the designer reads it, and whether the roster writes it.
struct shown_value {
    std::string text;
    // True by default, so the results below that give a text alone, a move's type and name, count
    // as written.
    bool written = true;
};

shown_value value_of(const roster& r, entry_kind kind, std::size_t i, const std::string& key) {
    const written_values& w = written_of(r, kind, i);
    // Reads the number's stored text, not its value, and gives "0" where the key is absent or has
    // no text.
    const auto number = [&](const std::string& k) {
        const auto at = w.find(k);
        return at == w.end() || at->second.number.text.empty() ? std::string("0")
                                                               : at->second.number.text;
    };
    const bool written = w.count(key) != 0;
    if (kind == entry_kind::move) {
        const move& m = r.moves[i];
        // The type comes from the move's field, not from the written text, so it has a value even
        // where the key is absent: 1 shows as "1 (ether)".
        if (key == "type") return {std::to_string(m.type) + " (" + type_word(m.type) + ")"};
        // One key stands for two stored numbers, mastery[0] and mastery[1], shown together as
        // "[80, 120]"; whether it is written is asked of "mastery" itself.
        if (key == "mastery")
            return {"[" + number("mastery[0]") + ", " + number("mastery[1]") + "]", written};
        if (key == "name") return {quoted(m.name)};
        if (key == "action") return {quoted(m.action), written};
        if (key == "effect") return {written ? quoted(m.effect) : "no effect", written};
    }
    if (kind == entry_kind::weapon && key == "file") return {quoted(r.weapons[i].file), written};
    return {number(key), written};
}

}  // namespace

std::string difference_line(const script_registrations& s, const roster& r,
                            const registration_difference& d) {
    // Indexes count from 0 and the designer's numbers from 1, so index 2 is "weapon 3".
    const std::string kind = kind_word(d.kind), number = std::to_string(d.index + 1);
    // The roster has no entry at this index, so this case must return before name_of and
    // written_of look it up there. With two weapons held, the third registered one reads "only 2
    // weapons".
    if (d.present == presence::script_only) {
        const std::size_t held = count_of(r, d.kind);
        return script_place(s, d.kind, d.index, "name") + ": " + kind + " " + number + " (" +
               script_label(s, d.kind, d.index) + "): registered, but " + r.file + " has " +
               (held == 0 ? "no " + kind + "s" : "only " + counted(held, d.kind));
    }
    const std::string roster_name = quoted(name_of(r, d.kind, d.index));
    const written_values& w = written_of(r, d.kind, d.index);
    // The mirror case: the script has no such entry, so it must return before value_of and
    // script_label read the script's arrays.
    if (d.present == presence::roster_only) {
        const std::size_t registered = count_of(s.numbers, d.kind);
        return line_of(w, "name") + ": " + kind + " " + number + " (" + roster_name +
               "): in the roster, but " + s.script + " registers " +
               (registered == 0 ? "no " + kind + "s" : "only " + counted(registered, d.kind));
    }
    const shown_value script = value_of(s.numbers, d.kind, d.index, d.key);
    const shown_value held = value_of(r, d.kind, d.index, d.key);
    // A key the roster leaves out has no line of its own, so the line of the entry's name is given
    // instead, and the value that stands for it is put in brackets: "leaves it out (0)".
    return script_place(s, d.kind, d.index, d.key) + ": " + kind + " " + number + " (" +
           script_label(s, d.kind, d.index) + "): " + d.key + " " + script.text + ", but " +
           (held.written ? line_of(w, d.key) : line_of(w, "name")) + " (" + roster_name + ") " +
           (held.written ? "says " + held.text : "leaves it out (" + held.text + ")");
}

void write_registration_differences(std::ostream& out, const script_registrations& s,
                                    const roster& r,
                                    const std::vector<registration_difference>& differences) {
    for (const registration_difference& d : differences) out << difference_line(s, r, d) << '\n';
    // The counts are taken from the script's side alone, since an empty list means that the
    // roster's are the same.
    if (differences.empty())
        out << s.script << " registers what " << r.file
            << " holds: " << counted(s.numbers.characters.size(), entry_kind::character) << ", "
            << counted(s.numbers.weapons.size(), entry_kind::weapon) << " and "
            << counted(s.numbers.moves.size(), entry_kind::move) << ", number for number\n";
    else
        out << s.script << " and " << r.file << " disagree: " << differences.size()
            << (differences.size() == 1 ? " difference" : " differences") << '\n';
}

}  // namespace tarnvale_balance
