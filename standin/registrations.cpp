/*
 * Follows a script's run event by event and turns what it registered into a TOML roster. seen()
 * sends entity events to level_used() and the rest to call(), which picks its action by the
 * callee's name. Characters, weapons and moves are kept in vectors whose positions serve as ids,
 * so events must arrive in the order they happened. Values are stored raw with the script line
 * that gave them and a mark for those given after the first attack. roster_text() changes none of
 * this state: it settles the printed names, then writes characters, weapons and moves in turn.
 */
#include "standin/registrations.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string_view>

#include "common/shown_text.h"
#include "standin/number_text.h"
#include "standin/records.h"

namespace standin {
namespace {

constexpr var no_record = -1024;  // the var -1 a full table hands back
constexpr int move_table_size = 512;
// Room for a suffix within the 256 bytes tarnvale-balance takes for a name.
constexpr std::size_t longest_name = 240;

// The shift rounds down: 2560 (2.5) gives 2, and a negative var gives a negative index, which the
// range checks on ids turn away.
int index_of(var id) {
    return id >> 10;  // the whole part, as the plug-in takes an id
}

// The raw value is itself the address of an engine_string, which works because pointers are 32
// bits wide here. The characters are copied during the event, so the record does not depend on the
// string's later life. A null string or null chars gives "".
std::string text_at(std::int32_t raw) {
    const auto* s = reinterpret_cast<const engine_string*>(static_cast<std::intptr_t>(raw));
    return s == nullptr || s->chars == nullptr ? std::string() : std::string(s->chars);
}

// The text in TOML's double quotes: every character of the script's string
// but a byte that is no UTF-8, which becomes U+FFFD.
std::string quoted_toml(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const tarnvale::utf8_character c = tarnvale::utf8_character_at(text, at);
        if (!c.valid) {
            out += "\\uFFFD";
        } else if (c.code == '"' || c.code == '\\') {
            out += '\\';
            out += static_cast<char>(c.code);
        } else if (c.code < 0x20 || c.code == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c.code));
            out += escaped;
        } else {
            out.append(text, at, c.length);
        }
        at += c.length;
    }
    return out + "\"";
}

// At most longest_name bytes, cut between two characters.
std::string within_name_length(std::string name) {
    if (name.size() <= longest_name) return name;
    std::size_t end = 0;
    // With 239 ASCII bytes followed by a two-byte character, next would be 241, so the cut falls
    // at 239 and the character is dropped whole. An invalid byte also advances by its reported
    // length.
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t next = at + tarnvale::utf8_character_at(name, at).length;
        if (next > longest_name) break;
        end = at = next;
    }
    return name.substr(0, end);
}

// A weapon's name from its model file: "models/troll_club.mdl" gives
// "troll club".
std::string name_of_file(const std::string& file) {
    std::string stem = file.substr(
        file.find_last_of("/\\") == std::string::npos ? 0 : file.find_last_of("/\\") + 1);
    // Only the last extension goes, so "axe.old.mdl" gives "axe.old". A leading dot is kept, since
    // cutting there would turn ".mdl" into an empty name.
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.erase(dot);
    std::replace(stem.begin(), stem.end(), '_', ' ');
    return stem;
}

// Names given once in a kind: a second "goblin" is "goblin (2)".
class name_list {
  public:
    std::string add(const std::string& wanted, const std::string& otherwise) {
        const std::string base = within_name_length(wanted.empty() ? otherwise : wanted);
        std::string name = base;
        // insert() both tests and reserves the name. Trying goes on past suffixes already taken:
        // after "goblin (2)" and "goblin", another "goblin" becomes "goblin (3)". The suffix is
        // added to the shortened base, so a result can exceed longest_name by the suffix.
        for (int n = 2; !taken_.insert(name).second; ++n)
            name = base + " (" + std::to_string(n) + ")";
        return name;
    }

  private:
    std::set<std::string> taken_;
};

// One table's lines, each value with its comment, the comments lined up.
class table_text {
  public:
    explicit table_text(const char* kind) : kind_(kind) {}
    void add(const std::string& key, const std::string& value, const std::string& comment) {
        lines_.emplace_back(key + " = " + value, comment);
    }
    // The column is known only once every line has been added, hence the stored pairs. With a
    // longest code of 14 bytes, a code of 9 gets 14 - 9 + 2 = 7 spaces. Widths count bytes, so
    // names beyond ASCII shift their comments.
    std::string text() const {
        std::size_t width = 0;
        for (const auto& [code, comment] : lines_) width = std::max(width, code.size());
        std::string out = "\n[[" + kind_ + "]]\n";
        for (const auto& [code, comment] : lines_)
            out += code + std::string(width - code.size() + 2, ' ') + "# " + comment + "\n";
        return out;
    }

  private:
    std::string kind_;
    std::vector<std::pair<std::string, std::string>> lines_;
};

// Goes by the whole part of the var, so 1536 (1.5) reads as "ether"; negative types and those from
// 3 up are "plain".
const char* type_word(var type) {
    switch (index_of(type)) {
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

}  // namespace

// The name is printed inside # comments, where a line break would end the comment and leave the
// rest to be read as TOML. Each control byte is replaced by one '?'.
registration_record::registration_record(std::string script_file) : file_(std::move(script_file)) {
    // A name of the script's file that a comment can hold: one line.
    for (char& c : file_)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
}

void registration_record::seen(const script_event& event) {
    if (event.kind == script_event::entity)
        level_used(event.values[0], event.values[1], event.line);
    else
        call(event);
}

// The mark in now is taken before the event is handled, so it tells whether an attack came
// earlier. at(i) stamps argument i with it and checks no bounds: each callee below must come with
// the values its branch indexes.
void registration_record::call(const script_event& e) {
    const auto& v = e.values;
    const placed now{0, e.line, first_attack_ != 0};
    const auto at = [&](std::size_t i) {
        placed p = now;
        p.raw = v[i];
        return p;
    };
    const std::string_view name = e.callee;
    if (name == "stat_register_a") {
        // Only held here: a character comes into being when stat_register_b succeeds and takes
        // these three values along. A second stat_register_a before that overwrites them.
        for (std::size_t i = 0; i < 3; ++i) pending_[i] = at(i);
    } else if (name == "stat_register_b") {
        if (e.result != no_record)
            characters_.push_back({std::string(e.target),
                                   {pending_[0], pending_[1], pending_[2]},
                                   {at(0), at(1), at(2)}});
        for (placed& p : pending_) p = placed{};
    } else if (name == "stat_maxhp" || name == "stat_maxep" || name == "stat_weaponry" ||
               name == "stat_ether" || name == "stat_skill" || name == "stat_resistance") {
        // Asking for a stat counts as using the level: the first two values are the character's id
        // and that level.
        level_used(v[0], v[1], e.line);
    } else if (name == "weapon_register") {
        if (e.result != no_record)
            weapons_.push_back({std::string(e.target), text_at(v[0]), at(1)});
    } else if (name == "move_register") {
        // A move is kept only if its id is the next position in moves_. With two moves kept, the
        // result 2048 (id 2) is accepted and 3072 (id 3) is ignored; otherwise later settings
        // would reach the wrong move.
        if (e.result == no_record || index_of(e.result) != static_cast<int>(moves_.size())) return;
        move_entry m{std::string(e.target), text_at(v[0]), text_at(v[1]), at(2), at(3)};
        placed one = now;
        // 1024 is the var 1. This entry means magnitude is never empty, which roster_text() relies
        // on when it calls back().
        one.raw = 1024;
        m.magnitude.push_back(one);
        if (const auto early = early_mastery_.find(index_of(e.result));
            early != early_mastery_.end()) {
            m.mastery.push_back(early->second);
            early_mastery_.erase(early);
        }
        moves_.push_back(std::move(m));
    } else if (name == "move_set_magnitude") {
        if (move_entry* m = move_at(v[0])) m->magnitude.push_back(at(1));
    } else if (name == "move_set_mastery") {
        // A mastery for a move not yet registered waits under its index until move_register
        // collects it. Only the latest one for each index is kept, and indexes outside 0 to 511
        // are dropped. Early magnitudes and effects are not held this way.
        if (move_entry* m = move_at(v[0]))
            m->mastery.emplace_back(at(1), at(2));
        else if (index_of(v[0]) >= 0 && index_of(v[0]) < move_table_size)
            early_mastery_[index_of(v[0])] = {at(1), at(2)};
    } else if (name == "move_set_effect") {
        if (move_entry* m = move_at(v[0])) m->effect.emplace_back(text_at(v[1]), now);
    } else if (name == "weapon_damage") {
        attack(e);
    }
}

// Null for an id with no kept move. The pointer goes into moves_, so it must not be held across a
// later push_back, which may move the entries.
registration_record::move_entry* registration_record::move_at(var id) {
    const int i = index_of(id);
    return i >= 0 && i < static_cast<int>(moves_.size()) ? &moves_[i] : nullptr;
}

// Each distinct level is kept once, with the line of its first use, and the first in the list
// becomes the character's level in the roster. Ids with no kept character are ignored.
void registration_record::level_used(var character, var level, int line) {
    const int i = index_of(character);
    if (i < 0 || i >= static_cast<int>(characters_.size())) return;
    std::vector<placed>& levels = characters_[i].levels;
    if (std::none_of(levels.begin(), levels.end(), [&](const placed& p) { return p.raw == level; }))
        levels.push_back({level, line, first_attack_ != 0});
}

// weapon_damage defender attacker move weapon: both fighters' levels, and
// the attacker's move and weapon.
void registration_record::attack(const script_event& e) {
    if (first_attack_ == 0) first_attack_ = e.line;
    // The comparison is unsigned so that an address from 0x80000000 up, negative as an int32, is
    // not mistaken for a missing entity.
    const auto entity = [](std::int32_t raw) {
        // Below 64 KiB the plug-in sees no entity.
        return static_cast<std::uint32_t>(raw) < 65536u
                   ? nullptr
                   : reinterpret_cast<const engine_entity*>(static_cast<std::intptr_t>(raw));
    };
    const engine_entity* defender = entity(e.values[0]);
    const engine_entity* attacker = entity(e.values[1]);
    if (defender != nullptr) level_used(defender->character_id, defender->level, e.line);
    // The defender's level has been noted by now; without an attacker there is nobody to credit
    // with the move and weapon.
    if (attacker == nullptr) return;
    level_used(attacker->character_id, attacker->level, e.line);
    const int who = index_of(attacker->character_id);
    if (who < 0 || who >= static_cast<int>(characters_.size())) return;
    character_entry& c = characters_[who];
    // Keeps each index once, with the line of its first attack. The check against count matters
    // later: roster_text() uses these indexes on its name lists without checking them again.
    const auto add = [&](std::vector<std::pair<int, int>>& list, int index, std::size_t count) {
        if (index < 0 || index >= static_cast<int>(count)) return;
        for (const auto& [already, line] : list)
            if (already == index) return;
        list.emplace_back(index, e.line);
    };
    add(c.moves, index_of(e.values[2]), moves_.size());
    add(c.weapons, index_of(e.values[3]), weapons_.size());
}

std::string registration_record::roster_text() const {
    const auto place = [&](int line) { return file_ + ":" + std::to_string(line); };
    const auto comment = [&](const placed& p) {
        return place(p.line) + (p.after_battle ? "; set after the battle began" : "");
    };
    const std::string began =
        first_attack_ == 0
            ? ""
            : "; registered after the battle began (its first attack: " + place(first_attack_) +
                  ")";
    const auto registered = [&](const std::string& variable, bool after) {
        return (variable.empty() ? "; its id kept in no name" : "; its id in " + variable) +
               (after ? began : "");
    };

    // All names are settled before any table is written, because a character's lists name moves
    // and weapons whose tables come later, and both places must show the same suffix. Fallback
    // names count from 1, so id 0 is "character 1".
    name_list character_names, weapon_names, move_names;
    std::vector<std::string> characters, weapons, moves;
    for (std::size_t i = 0; i < characters_.size(); ++i)
        characters.push_back(
            character_names.add(characters_[i].variable, "character " + std::to_string(i + 1)));
    for (std::size_t i = 0; i < weapons_.size(); ++i)
        weapons.push_back(
            weapon_names.add(name_of_file(weapons_[i].file), "weapon " + std::to_string(i + 1)));
    for (std::size_t i = 0; i < moves_.size(); ++i)
        moves.push_back(move_names.add(moves_[i].name, "move " + std::to_string(i + 1)));

    std::string out = "# What " + file_ +
                      " registered with the plug-in, recorded by the stand-in engine\n"
                      "# as the script ran: a roster that tarnvale-balance reads as it is. Each\n"
                      "# kind in the order of its ids; after each value, the script's line\n"
                      "# that gave it.\n";

    static const char* const first_keys[] = {"base1", "endurance", "base3"};
    static const char* const second_keys[] = {"speed", "base5", "base6"};
    for (std::size_t i = 0; i < characters_.size(); ++i) {
        const character_entry& c = characters_[i];
        table_text t("character");
        t.add("name", quoted_toml(characters[i]),
              place(c.second[0].line) + registered(c.variable, c.second[0].after_battle));
        if (c.levels.empty()) {
            t.add("level", "1", "used at no level by " + file_ + ": 1 stands in");
        } else {
            // The first level used is the value and the others go into its comment: levels 5 and
            // then 7 give level = 5 with "; also at level 7: " and the line of that use.
            std::string others;
            for (std::size_t k = 1; k < c.levels.size(); ++k)
                others += (k == 1 ? "; also at level " : ", at level ") +
                          format_var(c.levels[k].raw) + ": " + place(c.levels[k].line);
            t.add("level", format_var(c.levels[0].raw), place(c.levels[0].line) + others);
        }
        for (std::size_t k = 0; k < 3; ++k)
            t.add(first_keys[k], format_var(c.first[k].raw),
                  c.first[k].line == 0
                      ? place(c.second[0].line) + "; no stat_register_a before it: 0"
                      : place(c.first[k].line));
        for (std::size_t k = 0; k < 3; ++k)
            t.add(second_keys[k], format_var(c.second[k].raw), place(c.second[k].line));
        // Turns the stored indexes into the settled names, in order of first use, and cites the
        // line of the first entry. With no attacks the key is still written, as an empty list.
        const auto list = [&](const char* key, const std::vector<std::pair<int, int>>& used,
                              const std::vector<std::string>& names, const char* what) {
            std::string value;
            for (const auto& [index, line] : used)
                value += (value.empty() ? "" : ", ") + quoted_toml(names[index]);
            t.add(key, "[" + value + "]",
                  used.empty() ? std::string("no attack of it in ") + file_
                               : place(used[0].second) + "; the " + what + " of its attacks");
        };
        list("moves", c.moves, moves, "moves");
        list("weapons", c.weapons, weapons, "weapons");
        out += t.text();
    }

    for (std::size_t i = 0; i < weapons_.size(); ++i) {
        const weapon_entry& w = weapons_[i];
        table_text t("weapon");
        t.add("name", quoted_toml(weapons[i]),
              place(w.magnitude.line) + registered(w.variable, w.magnitude.after_battle));
        t.add("file", quoted_toml(w.file), place(w.magnitude.line));
        t.add("magnitude", format_var(w.magnitude.raw), place(w.magnitude.line));
        out += t.text();
    }

    for (std::size_t i = 0; i < moves_.size(); ++i) {
        const move_entry& m = moves_[i];
        table_text t("move");
        t.add("name", quoted_toml(moves[i]),
              place(m.cost.line) + registered(m.variable, m.cost.after_battle));
        t.add("action", quoted_toml(m.action), place(m.cost.line));
        t.add("type", format_var(m.type.raw), place(m.type.line) + "; " + type_word(m.type.raw));
        t.add("cost", format_var(m.cost.raw), place(m.cost.line));
        // The last setting is the value and those between it and the built-in 1 go into the
        // comment: after settings of 2 and then 3, the magnitude is 3 and the comment ends with ";
        // before: 2 at " and its line.
        std::string earlier;
        // The first is move_register's own 1, no setting.
        for (std::size_t k = 1; k + 1 < m.magnitude.size(); ++k)
            earlier += (k > 1 ? ", " : "; before: ") + format_var(m.magnitude[k].raw) + " at " +
                       place(m.magnitude[k].line);
        const placed& magnitude = m.magnitude.back();
        t.add("magnitude", format_var(magnitude.raw),
              m.magnitude.size() == 1 ? place(magnitude.line) + "; move_register's own, never set"
                                      : comment(magnitude) + earlier);
        if (m.mastery.empty()) {
            t.add("mastery", "[0, 0]", place(m.cost.line) + "; never set: every hit does 0 damage");
        } else {
            const auto range = [](const std::pair<placed, placed>& r) {
                return "[" + format_var(r.first.raw) + ", " + format_var(r.second.raw) + "]";
            };
            // Mastery has no built-in first entry, so the earlier ones are listed from index 0,
            // unlike the magnitudes above.
            earlier.clear();
            for (std::size_t k = 0; k + 1 < m.mastery.size(); ++k)
                earlier += (k ? ", " : "; before: ") + range(m.mastery[k]) + " at " +
                           place(m.mastery[k].first.line);
            t.add("mastery", range(m.mastery.back()), comment(m.mastery.back().first) + earlier);
        }
        // A move whose effect was never set gets no effect key at all, whereas mastery is written
        // with a default.
        if (!m.effect.empty()) {
            earlier.clear();
            for (std::size_t k = 0; k + 1 < m.effect.size(); ++k)
                earlier += (k ? ", " : "; before: ") + quoted_toml(m.effect[k].first) + " at " +
                           place(m.effect[k].second.line);
            t.add("effect", quoted_toml(m.effect.back().first),
                  comment(m.effect.back().second) + earlier);
        }
        out += t.text();
    }
    return out;
}

}  // namespace standin
