/*
 * Lays numbers from the command line, and from a script of registrations, over a roster. A path is
 * split by read_assignment, checked against the roster by check_path and made into a roster_change
 * by change_at; the later lookups do not check the kind or name again, so check_path must come
 * first. changed_roster_of parses the text once as it stands, to have names and written values to
 * check against, and once more with the changes. Where a script and --set give the same number,
 * --set wins.
 */
#include "read/overrides.h"

#include <algorithm>

#include "compute/suggestions.h"
#include "compute/table_index.h"
#include "read/decimal.h"
#include "read/registrations_file.h"

namespace tarnvale_balance {

namespace {

const char* const path_example =
    "expected PATH=VALUE, such as character.troll.endurance=20 or "
    "weapon.\"troll club\".magnitude=8";

// One part of a path: bare up to a '.', a '=' or a '"', or in quotes.
std::string path_part(std::string_view words, std::size_t* at, const std::string& origin) {
    // Inside quotes a '.' or '=' belongs to the name. *at moves only when a part was read, and
    // then stands just past it; what follows there is for the caller to judge.
    std::string part;
    std::size_t i = *at;
    if (i < words.size() && words[i] == '"') {
        for (++i;; ++i) {
            if (i >= words.size())
                throw usage_error(origin + ": a quote in the path is not closed");
            if (words[i] == '\\' && i + 1 < words.size() &&
                (words[i + 1] == '"' || words[i + 1] == '\\')) {
                part += words[++i];
            } else if (words[i] == '"') {
                ++i;
                break;
            } else {
                part += words[i];
            }
        }
        if (part.empty()) throw usage_error(origin + ": a name in quotes is empty");
    } else {
        while (i < words.size() && words[i] != '.' && words[i] != '=' && words[i] != '"')
            part += words[i++];
        if (part.empty()) throw usage_error(origin + ": " + path_example);
    }
    *at = i;
    return part;
}

template <class T>
std::vector<std::string> names_of(const std::vector<T>& list) {
    // The order of the list is kept, so an index found among the names is also the item's index in
    // the list.
    std::vector<std::string> names;
    for (const T& item : list) names.push_back(item.name);
    return names;
}

std::vector<std::string> names_of_kind(const roster& r, const std::string& kind) {
    if (kind == "character") return names_of(r.characters);
    if (kind == "weapon") return names_of(r.weapons);
    if (kind == "move") return names_of(r.moves);
    // Any other kind falls through to the fights, so a kind must have been checked before it comes
    // here.
    return names_of(r.fights);
}

int index_of(const std::vector<std::string>& names, const std::string& name) {
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

const written_values& written_of(const roster& r, const roster_path& p) {
    // An absent name gives -1 here, which is no entry's index: the path must have passed
    // check_path on this same roster.
    const int i = index_of(names_of_kind(r, p.kind), p.name);
    if (p.kind == "character") return entry(r.characters, i).written;
    if (p.kind == "weapon") return entry(r.weapons, i).written;
    if (p.kind == "move") return entry(r.moves, i).written;
    return entry(r.fights, i).written;
}

// The key of written_values that holds the path's number.
std::string written_key(const roster_path& p) {
    return p.end < 0 ? p.key : p.key + "[" + std::to_string(p.end) + "]";
}

}  // namespace

std::string path_name(const std::string& name) {
    // Stricter than path_part, which takes a space in a bare part: a name with anything but ASCII
    // letters, digits, '_' and '-' is quoted, so troll club becomes "troll club". Explicit ranges
    // keep the result independent of the locale.
    const bool bare = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    if (bare) return name;
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Checks the form alone; whether the roster has such a number is left to check_path. The path ends
// at the first '=' outside quotes, so the value may hold further '=' signs, and it may be empty
// here.
assignment read_assignment(std::string_view words, const std::string& origin) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        parts.push_back(path_part(words, &at, origin));
        if (at < words.size() && words[at] == '.') {
            ++at;
            continue;
        }
        break;
    }
    // Also catches a part with a stray quote after it, as in tro"ll", since path_part stops at the
    // quote and neither '.' nor '=' stands there.
    if (at >= words.size() || words[at] != '=') throw usage_error(origin + ": " + path_example);
    assignment a;
    a.path.text = std::string(words.substr(0, at));
    a.value = std::string(words.substr(at + 1));
    if (parts.size() < 3)
        throw usage_error(origin +
                          ": a path names one number: KIND.NAME.KEY, such as "
                          "character.troll.endurance");
    a.path.kind = parts[0];
    a.path.name = parts[1];
    a.path.key = parts[2];
    // move.NAME.mastery.max gives end 1 and .min gives end 0. A bare mastery leaves end negative,
    // and its value is then the whole range.
    if (parts.size() > 3 && parts[2] == "mastery") {
        const std::vector<std::string> ends = {"min", "max"};
        const int end = index_of(ends, parts[3]);
        if (end < 0)
            throw usage_error(origin + ": a mastery has two ends, mastery.min and mastery.max" +
                              did_you_mean(parts[3], ends));
        a.path.end = end;
    }
    // The last part a path may have is the third, or the fourth when it names an end of a mastery;
    // the message quotes that part and the first one too many.
    const std::size_t most = a.path.end < 0 ? 3 : 4;
    if (parts.size() > most)
        throw usage_error(origin + ": the path ends at '" + in_message(parts[most - 1]) +
                          "', not at '" + in_message(parts[most]) + "'");
    return a;
}

// Goes from kind to name to key, as each list depends on the step before. words_too says whether a
// key that takes a word, such as order, is accepted beside those that take numbers.
void check_path(const roster& r, const roster_path& p, const std::string& origin, bool words_too) {
    const auto& all = changeable_keys();
    const auto keys = all.find(p.kind);
    if (keys == all.end()) {
        std::vector<std::string> kinds;
        for (const auto& [kind, numbers] : all) kinds.push_back(kind);
        throw usage_error(origin + ": no '" + in_message(p.kind) +
                          "' in a roster: a path begins with one of " + names_text(kinds) +
                          did_you_mean(p.kind, kinds));
    }
    const std::vector<std::string> names = names_of_kind(r, p.kind);
    if (index_of(names, p.name) < 0)
        throw usage_error(origin + ": no " + p.kind + " named '" + in_message(p.name) +
                          "' in the roster (" + p.kind + "s: " + names_text(names) + ")" +
                          did_you_mean(p.name, names));
    if (words_too && p.end < 0 && word_key_of(p.kind, p.key) != nullptr) return;
    if (index_of(keys->second, p.key) < 0) {
        std::vector<std::string> known = keys->second;
        std::string words;
        // Word keys are described in the message either way, but join the suggestions only when
        // words_too would let them pass.
        for (const word_key& w : word_keys())
            if (w.kind == p.kind) {
                if (words_too) known.push_back(w.key);
                words += "; its " + w.key + " is one of " + names_text(w.words) +
                         (words_too ? "" : ", which --set gives alone");
            }
        throw usage_error(origin + ": a " + p.kind + " has no number '" + in_message(p.key) +
                          "' (its numbers: " + names_text(keys->second) + words + ")" +
                          did_you_mean(p.key, known));
    }
}

roster_change change_at(const roster& r, const roster_path& p, const std::string& value,
                        const std::string& origin) {
    roster_change c{p.kind, p.name, p.key, value, origin};
    // A word is given bare (order=speed), and read as the file's string.
    if (word_key_of(p.kind, p.key) != nullptr && p.end < 0 &&
        (value.empty() || value.front() != '"'))
        c.value = "\"" + value + "\"";
    // From here on one end of a mastery is set, but the change must carry the whole range, so the
    // other end is taken from what the roster has written. With 10 and 30 written, mastery.max=40
    // gives [10, 40]; an end not written counts as 0.
    if (p.end < 0) return c;
    const written_values& written = written_of(r, p);
    const auto other = written.find(p.key + "[" + std::to_string(1 - p.end) + "]");
    const std::string kept = other == written.end() ? "0" : other->second.number.text;
    c.value = "[" + (p.end == 0 ? value + ", " + kept : kept + ", " + value) + "]";
    return c;
}

cpp_rational own_value(const roster& r, const roster_path& p) {
    const written_values& written = written_of(r, p);
    // The written text is preferred because it gives the exact fraction. Text that is empty or no
    // decimal falls through to the values below, and a key with no value there gives 0.
    const auto at = written.find(written_key(p));
    if (at != written.end() && !at->second.number.text.empty())
        if (const auto x = read_decimal(at->second.number.text)) return *x;
    // A type given as a word, or a key left out: the number it stands for.
    const int i = index_of(names_of_kind(r, p.kind), p.name);
    if (p.kind == "move" && p.key == "type") return entry(r.moves, i).type;
    if (p.kind == "fight") return entry(r.fights, i).rounds;
    return 0;
}

bool takes_whole_part(const roster_path& p) {
    return p.key != "level";
}

// The end of a mastery plays no part: change_at has made either end into a change of the whole
// range, so mastery.min and mastery.max count as the same number.
bool same_number(const roster_change& a, const roster_change& b) {
    return a.kind == b.kind && a.name == b.name && a.key == b.key;
}

std::vector<roster_change> read_sets(const roster& r, const std::vector<std::string>& sets) {
    std::vector<roster_change> changes;
    for (const std::string& words : sets) {
        const std::string origin = "--set " + in_message(words);
        const assignment a = read_assignment(words, origin);
        check_path(r, a.path, origin, true);
        // Each change is built from r as it was given, without the earlier sets. Two ends of one
        // mastery set apart would therefore undo each other, the second bringing back the old
        // value of the first, which is why the loop below refuses them.
        const roster_change c = change_at(r, a.path, a.value, origin);
        for (const roster_change& earlier : changes)
            if (same_number(earlier, c))
                throw usage_error(origin + ": " + earlier.origin + " already sets " +
                                  (c.key == "mastery"
                                       ? "this move's mastery: give its range once, as "
                                         "mastery=[LOW, HIGH]"
                                       : "this number: give each number once"));
        changes.push_back(c);
    }
    return changes;
}

changed_roster read_changed_roster(const std::string& path, const std::vector<std::string>& sets,
                                   const std::string& numbers_from) {
    return changed_roster_of(path, read_roster_text(path), sets, numbers_from);
}

changed_roster changed_roster_of(const std::string& path, std::string text,
                                 const std::vector<std::string>& sets,
                                 const std::string& numbers_from) {
    changed_roster c;
    c.file = path;
    c.text = std::move(text);
    c.r = parse_roster(c.text, path);
    // With nothing to change, the first parse is the result and changes stays empty.
    if (sets.empty() && numbers_from.empty()) return c;
    // Read before the script, so a wrong --set is reported first, and needed by then to know which
    // of the script's numbers to drop.
    const std::vector<roster_change> set = read_sets(c.r, sets);
    if (!numbers_from.empty()) {
        script_numbers script = numbers_of_script(c.r, read_registrations(numbers_from),
                                                  "--numbers-from " + numbers_from);
        // A script's change is left out when --set gives the same number, so the joined list never
        // sets one number from both sources.
        for (const roster_change& s : script.changes)
            if (std::none_of(set.begin(), set.end(),
                             [&](const roster_change& given) { return same_number(given, s); }))
                c.changes.push_back(s);
        c.notes = std::move(script.notes);
    }
    c.changes.insert(c.changes.end(), set.begin(), set.end());
    // Parsed afresh from the text, since the first roster served only to check the paths and find
    // the written values.
    c.r = parse_roster(c.text, path, c.changes);
    return c;
}

}  // namespace tarnvale_balance
