#include "read/roster_edit.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "compute/roster_diff.h"
#include "compute/table_index.h"

namespace tarnvale_balance {
namespace {

// One piece of the text replaced (length 0: text put in at offset).
struct text_edit {
    std::size_t offset = 0, length = 0;
    std::string text;
};

template <class T>
int index_named(const std::vector<T>& table, const std::string& name) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name) return static_cast<int>(i);
    return -1;
}

// The written values of the table a change names, in a roster; nullptr when
// the roster has no such table.
const written_values* written_of(const roster& r, const roster_change& c) {
    const auto of = [&](const auto& table) -> const written_values* {
        const int i = index_named(table, c.name);
        return i < 0 ? nullptr : &entry(table, i).written;
    };
    if (c.kind == "character") return of(r.characters);
    if (c.kind == "weapon") return of(r.weapons);
    if (c.kind == "move") return of(r.moves);
    if (c.kind == "fight") return of(r.fights);
    return nullptr;
}

std::string quoted(const char* word) {
    return "\"" + std::string(word) + "\"";
}

// The text a changed key is written with: its number as the changed roster
// read it, or the word it chose, as a TOML string.
std::string value_text(const roster& changed, const roster_change& c,
                       const written_values& written) {
    const auto at = written.find(c.key);
    if (at != written.end() && !at->second.number.text.empty()) return at->second.number.text;
    if (c.kind == "move" && c.key == "type") {
        static const char* const words[] = {"weaponry", "ether", "skill", "plain"};
        const move& m = entry(changed.moves, index_named(changed.moves, c.name));
        return quoted(words[std::clamp(m.type, 0, 3)]);
    }
    if (c.kind == "fight" && c.key == "order")
        return quoted(entry(changed.fights, index_named(changed.fights, c.name)).order ==
                              fight_order::speed
                          ? "speed"
                          : "sides");
    if (c.kind == "character" && c.key == "target")
        return quoted(entry(changed.characters, index_named(changed.characters, c.name)).target ==
                              target_rule::weakest
                          ? "weakest"
                          : "first");
    throw std::logic_error("a change to '" + c.key + "' that gives no value");
}

// The file's line end: that of its first line, a line feed when it has one
// line.
std::string_view line_end_of(std::string_view text) {
    const std::size_t at = text.find('\n');
    if (at != std::string_view::npos && at > 0 && text[at - 1] == '\r') return "\r\n";
    return "\n";
}

// The edit that adds "key = value" to a table: after the last key of an
// inline table, else on a line of its own after the line the table's last
// value ends on, indented as the line it begins on, in that line's line end.
text_edit added_key(std::string_view text, const written_values& file_written,
                    const std::string& key_and_value) {
    std::size_t begin = 0, end = 0;
    for (const auto& [key, value] : file_written)
        if (value.offset != written_value::no_offset && value.offset + value.length > end) {
            begin = value.offset;
            end = value.offset + value.length;
        }
    std::size_t after = end;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
    if (after < text.size() && text[after] == '}') return {end, 0, ", " + key_and_value};
    const std::size_t line_start =
        text.rfind('\n', begin) == std::string_view::npos ? 0 : text.rfind('\n', begin) + 1;
    std::size_t indent_end = line_start;
    while (indent_end < text.size() && (text[indent_end] == ' ' || text[indent_end] == '\t'))
        ++indent_end;
    const std::string indent(text.substr(line_start, indent_end - line_start));
    const std::size_t feed = text.find('\n', end);
    if (feed == std::string_view::npos)
        return {text.size(), 0, std::string(line_end_of(text)) + indent + key_and_value};
    const std::size_t line_end = feed > end && text[feed - 1] == '\r' ? feed - 1 : feed;
    return {line_end, 0,
            std::string(text.substr(line_end, feed + 1 - line_end)) + indent + key_and_value};
}

// The place the file writes a key's value: its written value, if the file
// writes it.
const written_value* in_file(const written_values& written, const std::string& key) {
    const auto at = written.find(key);
    if (at == written.end() || at->second.offset == written_value::no_offset) return nullptr;
    return &at->second;
}

}  // namespace

std::string edit_roster_text(std::string_view text, const roster& r,
                             std::span<const roster_change> changes) {
    if (changes.empty()) return std::string(text);
    // The roster the changes give: every value checked as --set checks it.
    const roster changed = parse_roster(text, r.file, changes);
    std::vector<text_edit> edits;
    for (const roster_change& c : changes) {
        const written_values* file_written = written_of(r, c);
        const written_values* changed_written = written_of(changed, c);
        if (file_written == nullptr || changed_written == nullptr)
            throw std::logic_error("a change to a " + c.kind + " the roster does not hold");
        const auto replace = [&](const written_value& w, const std::string& with) {
            if (w.offset + w.length > text.size())
                throw std::logic_error("a roster read from another text than the one edited");
            edits.push_back({w.offset, w.length, with});
        };
        if (c.key == "mastery") {
            std::string ends[2];
            for (int i = 0; i < 2; ++i)
                ends[i] = changed_written->at("mastery[" + std::to_string(i) + "]").number.text;
            const written_value* low = in_file(*file_written, "mastery[0]");
            const written_value* high = in_file(*file_written, "mastery[1]");
            if (low != nullptr && high != nullptr) {
                replace(*low, ends[0]);
                replace(*high, ends[1]);
            } else {
                edits.push_back(
                    added_key(text, *file_written, "mastery = [" + ends[0] + ", " + ends[1] + "]"));
            }
            continue;
        }
        const std::string value = value_text(changed, c, *changed_written);
        if (const written_value* w = in_file(*file_written, c.key))
            replace(*w, value);
        else
            edits.push_back(added_key(text, *file_written, c.key + " = " + value));
    }
    // Keys added at one place follow one another in the changes' order.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const text_edit& a, const text_edit& b) { return a.offset < b.offset; });
    std::string edited;
    edited.reserve(text.size() + 64 * edits.size());
    std::size_t at = 0;
    for (const text_edit& e : edits) {
        edited.append(text.substr(at, e.offset - at));
        edited += e.text;
        at = e.offset + e.length;
    }
    edited.append(text.substr(at));
    // The saved file must read as the page showed it: an edit that reads
    // back otherwise is never written.
    bool same = false;
    try {
        same = diff_inputs(changed, parse_roster(edited, r.file)).empty();
    } catch (const roster_error&) {
    }
    if (!same)
        throw std::logic_error("the changes written into the roster's text read back otherwise");
    return edited;
}

}  // namespace tarnvale_balance
