#include "show/diff_output.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "show/fight_output.h"
#include "show/matchup_output.h"
#include "show/number_text.h"

namespace tarnvale_balance {

namespace {

using nlohmann::ordered_json;

// One number's change: its name, and its texts old and new and of the
// change; with exact values for the JSON.
struct number_change {
    std::string name, old_text, new_text, change;
    ordered_json old_json, new_json, change_json;
};

// "+2.17", "-0.003": a difference with two decimals, or as many more as it
// takes not to look like none.
std::string signed_text(const cpp_rational& d, int decimals = 2) {
    std::string text = decimal_text(abs(d), decimals);
    while (text.find_first_not_of("0.") == std::string::npos && decimals < 40)
        text = decimal_text(abs(d), ++decimals);
    return (d < 0 ? "-" : "+") + text;
}

std::string points_text(const cpp_rational& d) {
    std::string percent = percent_text(abs(d));
    percent.pop_back();
    return (d < 0 ? "-" : "+") + percent + " points";
}

ordered_json half_json(const hits_to_half& h) {
    return h.decided && h.hits > 0 ? ordered_json(h.hits) : ordered_json(nullptr);
}

void chance_change(std::vector<number_change>& all, const std::string& name, const cpp_rational& a,
                   const cpp_rational& b, const std::string& a_text, const std::string& b_text) {
    if (a == b) return;
    all.push_back({name, a_text, b_text, points_text(b - a), fraction_text(a), fraction_text(b),
                   fraction_text(b - a)});
}

std::vector<number_change> changes(const diff_entry& e) {
    std::vector<number_change> all;
    if (e.fight) {
        const fight_headline &a = *e.fight_numbers[0], &b = *e.fight_numbers[1];
        const struct {
            const char* name;
            const estimate &old_chance, &new_chance;
        } parts[] = {{"heroes_win", a.heroes_win, b.heroes_win},
                     {"foes_win", a.foes_win, b.foes_win},
                     {"undecided", a.undecided, b.undecided}};
        for (const auto& p : parts)
            chance_change(all, p.name, p.old_chance.value, p.new_chance.value,
                          fight_percent_text(p.old_chance, a.sampled),
                          fight_percent_text(p.new_chance, b.sampled));
        return all;
    }
    const matchup_headline &a = *e.matchup_numbers[0], &b = *e.matchup_numbers[1];
    if (a.mean != b.mean)
        all.push_back({"mean", decimal_text(a.mean, 2), decimal_text(b.mean, 2),
                       signed_text(b.mean - a.mean), fraction_text(a.mean), fraction_text(b.mean),
                       fraction_text(b.mean - a.mean)});
    chance_change(all, "critical", a.critical, b.critical, percent_text(a.critical),
                  percent_text(b.critical));
    chance_change(all, "ko", a.ko, b.ko, percent_text(a.ko), percent_text(b.ko));
    if (!same_half(a.half, b.half)) {
        const bool both = a.half.hits > 0 && b.half.hits > 0 && a.half.decided && b.half.decided;
        all.push_back({"hits_to_half", hits_to_half_text(a.half), hits_to_half_text(b.half),
                       both ? signed_text(b.half.hits - a.half.hits, 0) : "", half_json(a.half),
                       half_json(b.half),
                       both ? ordered_json(b.half.hits - a.half.hits) : ordered_json(nullptr)});
    }
    return all;
}

// The words a number goes by in the table.
std::string number_words(const std::string& name, int hits) {
    if (name == "ko")
        return "knock-out after " + std::to_string(hits) + (hits == 1 ? " hit" : " hits");
    if (name == "hits_to_half") return "hits to 50%";
    if (name == "heroes_win") return "heroes win";
    if (name == "foes_win") return "foes win";
    return name;
}

// "troll (8)", or "troll (8 -> 9)" when its level changed.
std::string level_words(const std::string& name, const std::string (&levels)[2]) {
    if (levels[0].empty() || levels[1].empty() || levels[0] == levels[1])
        return name + " (" + (levels[1].empty() ? levels[0] : levels[1]) + ")";
    return name + " (" + levels[0] + " -> " + levels[1] + ")";
}

// The roster of an entry's names: the new one when it is there (the names
// are the same in both).
int named_side(const diff_entry& e) {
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
        if (!e.matchup_at[side]) continue;
        const roster& r = *d.rosters[side];
        const matchup& m = *e.matchup_at[side];
        n.attacker = r.characters[m.attacker].name;
        n.defender = r.characters[m.defender].name;
        n.move = r.moves[m.move].name;
        n.weapon = r.weapons[m.weapon].name;
        n.attacker_level[side] = r.characters[m.attacker].level.text;
        n.defender_level[side] = r.characters[m.defender].level.text;
    }
    return n;
}

const std::string& fight_name(const roster_diff& d, const diff_entry& e) {
    const int side = named_side(e);
    return d.rosters[side]->fights[e.fight_at[side]].name;
}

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
    const auto fights = static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [](const diff_entry& e) { return e.fight; }));
    return count_text(entries.size() - fights, "matchup", "matchups") + " and " +
           count_text(fights, "fight", "fights");
}

// A matchup's or fight's headline numbers as they are in one roster.
std::string numbers_text(const diff_entry& e, int side, int hits) {
    if (e.fight) {
        const fight_headline& h = *e.fight_numbers[side];
        return "heroes win " + fight_percent_text(h.heroes_win, h.sampled) + ", foes win " +
               fight_percent_text(h.foes_win, h.sampled) + ", undecided " +
               fight_percent_text(h.undecided, h.sampled);
    }
    const matchup_headline& h = *e.matchup_numbers[side];
    return "mean " + decimal_text(h.mean, 2) + ", critical " + percent_text(h.critical) + ", " +
           number_words("ko", hits) + " " + percent_text(h.ko) + ", hits to 50% " +
           hits_to_half_text(h.half);
}

}  // namespace

void write_diff_text(std::ostream& out, const roster_diff& d, const std::string& old_file,
                     const std::string& new_file, int hits) {
    out << "tarnvale-balance diff: " << old_file << " -> " << new_file << " ("
        << count_text(d.matchups[0], "matchup", "matchups") << " and "
        << count_text(d.fights[0], "fight", "fights") << " -> "
        << count_text(d.matchups[1], "matchup", "matchups") << " and "
        << count_text(d.fights[1], "fight", "fights") << ")\n";
    if (d.empty()) {
        out << "no headline number changed\n";
        return;
    }
    if (!d.changed.empty()) {
        out << "\nchanged: " << entries_text(d.changed) << ", the largest change first\n";
        for (const diff_entry& e : d.changed) {
            out << "  " << heading(d, e) << '\n';
            for (const number_change& c : changes(e))
                out << "    " << number_words(c.name, hits) << ": " << c.old_text << " -> "
                    << c.new_text << (c.change.empty() ? "" : " (" + c.change + ")") << '\n';
        }
    }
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

ordered_json identity_json(const roster_diff& d, const diff_entry& e) {
    if (e.fight) return {{"fight", shown_name(fight_name(d, e))}};
    const matchup_names n = names_of(d, e);
    return {{"matchup",
             {{"attacker", shown_name(n.attacker)},
              {"defender", shown_name(n.defender)},
              {"move", shown_name(n.move)},
              {"weapon", shown_name(n.weapon)}}}};
}

ordered_json numbers_json(const diff_entry& e, int side) {
    if (e.fight) {
        const fight_headline& h = *e.fight_numbers[side];
        return {{"heroes_win", fraction_text(h.heroes_win.value)},
                {"foes_win", fraction_text(h.foes_win.value)},
                {"undecided", fraction_text(h.undecided.value)}};
    }
    const matchup_headline& h = *e.matchup_numbers[side];
    return {{"mean", fraction_text(h.mean)},
            {"critical", fraction_text(h.critical)},
            {"ko", fraction_text(h.ko)},
            {"hits_to_half", half_json(h.half)}};
}

}  // namespace

// Written an entry at a time: no whole document is held.
void write_diff_json(std::ostream& out, const roster_diff& d, const std::string& old_file,
                     const std::string& new_file, int hits) {
    ordered_json head;
    head["old"] = shown_name(old_file);
    head["new"] = shown_name(new_file);
    head["hits"] = hits;
    std::string text = head.dump(2);
    text.resize(text.size() - 2);  // the closing "\n}"
    out << text << ",\n  \"changed\": ";
    json_array changed(out, 4);
    for (const diff_entry& e : d.changed) {
        ordered_json entry = identity_json(d, e);
        entry["size"] = fraction_text(e.size);
        ordered_json& numbers = entry["changes"] = ordered_json::array();
        for (const number_change& c : changes(e))
            numbers.push_back({{"number", c.name},
                               {"old", c.old_json},
                               {"new", c.new_json},
                               {"change", c.change_json}});
        changed.add(json_at(entry.dump(2), 4));
    }
    changed.close();
    const struct {
        const char* key;
        const std::vector<diff_entry>& entries;
        int side;
    } lists[] = {{"appeared", d.appeared, 1}, {"disappeared", d.disappeared, 0}};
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
    out << "\n}\n";
}

}  // namespace tarnvale_balance
