/*
 * Writes the script statements that register a roster's characters, weapons and moves, in that
 * order. One variables object serves the whole script, and each entry takes its name from it
 * before its statements are written, since later statements refer to that name. Numbers pass
 * through number_at and strings through script_string, which throws on a string it can't write, so
 * a caller gets the whole text or none.
 */
#include "show/script_text.h"

#include <cctype>
#include <set>

#include "show/number_text.h"

namespace tarnvale_balance {
namespace {

// The stand-in engine's longest name, and the words its statements take.
constexpr std::size_t longest_variable = 64;
// A name equal to one of these would read as a statement, so add puts the kind after it: a weapon
// named "Wait" becomes wait_weapon.
const std::set<std::string> statement_words = {
    "string", "entity", "call", "function", "end", "every_frame", "time_step", "wait",
    "print",  "stop",   "text", "yes_no",   "if",  "else",        "while"};

// The names the script's ids are kept in, after their entries' names.
class variables {
  public:
    std::string add(const std::string& name, const std::string& kind) {
        std::string v;
        // A run of other characters becomes one underscore, and none is put at the start: "Troll's
        // Club" gives troll_s_club.
        for (const char c : name) {
            // isalnum and tolower are undefined for a negative char, hence the unsigned value; the
            // test below 0x80 keeps names to ASCII whatever the locale.
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x80 && std::isalnum(u))
                v += static_cast<char>(std::tolower(u));
            else if (!v.empty() && v.back() != '_')
                v += '_';
        }
        while (!v.empty() && v.back() == '_') v.pop_back();
        // The empty name has to be filled first, because the next line reads v[0]. A move named
        // "3rd Cut" then becomes move_3rd_cut.
        if (v.empty()) v = kind;
        if (std::isdigit(static_cast<unsigned char>(v[0]))) v = kind + "_" + v;
        if (statement_words.count(v) != 0) v += "_" + kind;
        // Cut to 60 characters, which leaves four of the 64 for a suffix from "_2" to "_999".
        v = v.substr(0, longest_variable - 4);
        std::string unique = v;
        // The suffix goes on v, not on the last try, so three guards become guard, guard_2 and
        // guard_3.
        for (int n = 2; !taken_.insert(unique).second; ++n) unique = v + "_" + std::to_string(n);
        return unique;
    }

  private:
    std::set<std::string> taken_;
};

// The var of a key as the script writes it: "10", "2.5", "0.0009765625".
std::string number_at(const written_values& w, const std::string& key) {
    const auto at = w.find(key);
    // A key the roster leaves out is written as 0. A var counts 1024ths, so a raw 2560 divides to
    // 2.5.
    const brannock::var raw = at == w.end() ? 0 : at->second.number.value;
    return decimal_number_text(cpp_rational(raw) / 1024);
}

std::string script_string(const std::string& text, const std::string& kind, const std::string& name,
                          const char* what) {
    // The length 4 is needed: without it the string would end before its NUL, and a NUL in the
    // text would pass unnoticed.
    if (text.find_first_of(std::string("\"\n\r\0", 4)) != std::string::npos)
        throw tool_error("the " + kind + " '" + name + "': its " + what +
                         " cannot be written in a script, whose strings hold no double quote, "
                         "line break or NUL");
    return "\"" + text + "\"";
}

}  // namespace

std::string registration_script(const roster& r) {
    std::string out = "# The registrations of " + r.file +
                      ", written by tarnvale-balance script: each id\n"
                      "# kept in a name after its entry. Every action and effect named here\n"
                      "# must be one of the script's functions.\n";
    // Shared by all three kinds: a weapon and a move both named "Slash" get slash and slash_2.
    variables names;
    for (const character& c : r.characters) {
        const std::string v = names.add(c.name, "character");
        out += "call stat_register_a " + number_at(c.written, "base1") + " " +
               number_at(c.written, "endurance") + " " + number_at(c.written, "base3") + "\n";
        out += v + " = call stat_register_b " + number_at(c.written, "speed") + " " +
               number_at(c.written, "base5") + " " + number_at(c.written, "base6") + "  # level " +
               number_at(c.written, "level") + " in the roster\n";
    }
    for (const weapon& w : r.weapons) {
        const std::string v = names.add(w.name, "weapon");
        std::string file = w.file, note;
        // The made-up file name goes through script_string as well, so a double quote in the
        // weapon's name is refused here too.
        if (file.empty()) {
            file = "models/" + w.name + ".mdl";
            for (char& c : file)
                if (c == ' ') c = '_';
            note = "  # the roster gives no model file";
        }
        out += v + " = call weapon_register " + script_string(file, "weapon", w.name, "file") +
               " " + number_at(w.written, "magnitude") + note + "\n";
    }
    for (const move& m : r.moves) {
        const std::string v = names.add(m.name, "move");
        // Built from the unique name, so two moves named "Slash" without actions get slash_action
        // and slash_2_action.
        const std::string action = m.action.empty() ? v + "_action" : m.action;
        // A type written as a number goes out through its var like the other numbers; one that is
        // absent or has no number text falls back to the move's field.
        const std::string type =
            m.written.count("type") != 0 && !m.written.at("type").number.text.empty()
                ? number_at(m.written, "type")
                : std::to_string(m.type);
        out += v + " = call move_register " + script_string(m.name, "move", m.name, "name") + " " +
               script_string(action, "move", m.name, "action") + " " +
               number_at(m.written, "cost") + " " + type +
               (m.action.empty() ? "  # the roster names no action" : "") + "\n";
        // These calls name v, so they have to follow the statement that assigns it.
        out += "call move_set_magnitude " + v + " " + number_at(m.written, "magnitude") + "\n";
        if (m.written.count("mastery") != 0)
            out += "call move_set_mastery " + v + " " + number_at(m.written, "mastery[0]") + " " +
                   number_at(m.written, "mastery[1]") + "\n";
        if (!m.effect.empty())
            out += "call move_set_effect " + v + " " +
                   script_string(m.effect, "move", m.name, "effect") + "\n";
    }
    return out;
}

}  // namespace tarnvale_balance
