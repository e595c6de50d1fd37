/*
 * Reads a registrations record twice over: parse_roster takes its numbers, and place_reader goes
 * back to the same lines for what their comments say of the script. The two are joined by the
 * place each written value carries, whose line number picks the comment to read. numbers_of_script
 * then walks the differences between the record and a roster, turning each into a roster_change in
 * the roster's own notation or, for an entry without a pair, into a note. Entries are matched by
 * their index, so the lists must keep the order of registration throughout.
 */
#include "read/registrations_file.h"

#include <cctype>

namespace tarnvale_balance {
namespace {

// What follows a line's first '#' outside a string.
std::string_view comment_of(std::string_view line) {
    // The quote mark of the string being read, or 0 outside one. A backslash skips the next
    // character only inside double quotes, since TOML's single-quoted strings have no escapes. So
    // name = "a#b" # x.wdl:7 yields " x.wdl:7", the '#' within the name being passed over.
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == '\\' && quote == '"')
                ++i;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#') {
            return line.substr(i + 1);
        }
    }
    return {};
}

// "tarnvale.wdl:70": a file and a line.
bool is_place(std::string_view text) {
    // Searches from the right, so a colon earlier in the file's name does no harm; something must
    // stand on both sides of the last one, and only digits after it.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return false;
    for (std::size_t i = colon + 1; i < text.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Splits a comment at each "; " once its outer spaces, and the '\r' of a Windows line end, are
// gone. "x.wdl:70; its id in foo" gives "x.wdl:70" and "its id in foo". There is always at least
// one part, an empty one for an empty comment.
std::vector<std::string_view> parts_of(std::string_view comment) {
    std::vector<std::string_view> parts;
    while (!comment.empty() && comment.front() == ' ') comment.remove_prefix(1);
    while (!comment.empty() && (comment.back() == ' ' || comment.back() == '\r'))
        comment.remove_suffix(1);
    for (std::size_t at; (at = comment.find("; ")) != std::string_view::npos;) {
        parts.push_back(comment.substr(0, at));
        comment.remove_prefix(at + 2);
    }
    parts.push_back(comment);
    return parts;
}

// Finds the script's places for one table after another. It holds views into the text, which must
// outlive it, and remembers the script's name from the first place it meets, so script() is to be
// asked after the entries.
class place_reader {
  public:
    place_reader(std::string_view text, const std::string& file) : file_(file) {
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t end = text.find('\n', start);
            lines_.push_back(text.substr(
                start, end == std::string_view::npos ? text.size() - start : end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }

    registered_entry entry(const written_values& written) {
        registered_entry e;
        for (const auto& [key, value] : written) {
            // "file:line:column", of the record itself.
            const std::size_t column = value.place.rfind(':');
            const std::size_t line_at = value.place.rfind(':', column - 1);
            const std::string own = value.place.substr(0, column);
            // The place is cut from its right end: for "rec.toml:12:5", own is "rec.toml:12", and
            // stoul reads 12 and stops at the colon after it. Lines count from 1 and lines_ from
            // 0, hence the 1 taken off below.
            const std::size_t line = std::stoul(value.place.substr(line_at + 1));
            // A byte-order mark before the roster shifts nothing: lines
            // count from after it, as the roster's reader counts them.
            const std::vector<std::string_view> parts = line - 1 < lines_.size()
                                                            ? parts_of(comment_of(lines_[line - 1]))
                                                            : std::vector<std::string_view>{};
            if (!parts.empty() && is_place(parts[0])) {
                e.places[key] = std::string(parts[0]);
                if (script_.empty()) script_ = parts[0].substr(0, parts[0].rfind(':'));
            } else {
                e.places[key] = own;
            }
            if (key == "level" && !parts.empty() && parts[0].rfind("used at no level", 0) == 0)
                e.level_used = false;
            for (const std::string_view part : parts)
                if (key == "name" && part.rfind("its id in ", 0) == 0) e.variable = part.substr(10);
        }
        return e;
    }

    // With no script line in any comment, the record's own file stands in for the script in the
    // notes.
    std::string script() const { return script_.empty() ? file_ : script_; }

  private:
    std::string file_, script_;
    std::vector<std::string_view> lines_;
};

const char* kind_word(entry_kind kind) {
    return kind == entry_kind::character ? "character"
           : kind == entry_kind::weapon  ? "weapon"
                                         : "move";
}

}  // namespace

script_registrations parse_registrations(std::string_view text, const std::string& file) {
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    script_registrations s;
    s.numbers = parse_roster(text, file);
    if (text.substr(0, byte_order_mark.size()) == byte_order_mark)
        text.remove_prefix(byte_order_mark.size());
    place_reader places(text, file);
    // One entry is pushed for each table, in the tables' order, so that an index into s.numbers
    // serves for these lists too; numbers_of_script looks up both with the same index.
    for (const character& c : s.numbers.characters) s.characters.push_back(places.entry(c.written));
    for (const weapon& w : s.numbers.weapons) s.weapons.push_back(places.entry(w.written));
    for (const move& m : s.numbers.moves) s.moves.push_back(places.entry(m.written));
    s.script = places.script();
    return s;
}

script_registrations read_registrations(const std::string& path) {
    return parse_registrations(read_roster_text(path), path);
}

script_numbers numbers_of_script(const roster& r, const script_registrations& s,
                                 const std::string& origin) {
    script_numbers found;
    const roster& n = s.numbers;
    const auto entry_of = [&](entry_kind kind, std::size_t i) -> const registered_entry& {
        return kind == entry_kind::character ? s.characters[i]
               : kind == entry_kind::weapon  ? s.weapons[i]
                                             : s.moves[i];
    };
    const auto name_in = [](const roster& of, entry_kind kind, std::size_t i) {
        return kind == entry_kind::character ? of.characters[i].name
               : kind == entry_kind::weapon  ? of.weapons[i].name
                                             : of.moves[i].name;
    };
    const auto written_in = [](const roster& of, entry_kind kind,
                               std::size_t i) -> const written_values& {
        return kind == entry_kind::character ? of.characters[i].written
               : kind == entry_kind::weapon  ? of.weapons[i].written
                                             : of.moves[i].written;
    };
    // A number the record leaves out is given as "0", so that the change still has a value to
    // write.
    const auto text_of = [](const written_values& w, const std::string& key) {
        const auto at = w.find(key);
        return at == w.end() || at->second.number.text.empty() ? std::string("0")
                                                               : at->second.number.text;
    };
    for (const registration_difference& d : compare_registrations(s, r)) {
        const char* kind = kind_word(d.kind);
        const std::string number = std::to_string(d.index + 1);
        if (d.present == registration_difference::presence::roster_only) {
            found.notes.push_back(r.file + "'s " + kind + " " + number + " ('" +
                                  name_in(r, d.kind, d.index) + "') has no registration in " +
                                  s.script + ": it keeps the roster's numbers");
            continue;
        }
        if (d.present == registration_difference::presence::script_only) {
            found.notes.push_back(s.script + "'s " + kind + " " + number + " ('" +
                                  name_in(n, d.kind, d.index) + "') has no entry in " + r.file +
                                  ": it is left out");
            continue;
        }
        // Strings name and call; they carry no number into the odds.
        if (d.key == "name" || d.key == "file" || d.key == "action" || d.key == "effect") continue;
        // The new value comes from the record, while the change below is addressed by the roster's
        // name for the entry at that index: the two names may differ, and the change is made to
        // the roster.
        const written_values& written = written_in(n, d.kind, d.index);
        std::string value;
        // The range goes over whole, both ends together, even where only one differs: ends of 3
        // and 5 become "[3, 5]". A type is taken from the parsed move instead of its written text,
        // so it is always given as a number.
        if (d.key == "mastery")
            value =
                "[" + text_of(written, "mastery[0]") + ", " + text_of(written, "mastery[1]") + "]";
        else if (d.key == "type")
            value = std::to_string(n.moves[d.index].type);
        else
            value = text_of(written, d.key);
        // A key the record does not give has no place, and the change's origin is then the
        // caller's words alone.
        const auto place = entry_of(d.kind, d.index).places.find(d.key);
        const std::string where =
            place == entry_of(d.kind, d.index).places.end() ? "" : " (" + place->second + ")";
        found.changes.push_back({kind, name_in(r, d.kind, d.index), d.key, value, origin + where});
    }
    return found;
}

}  // namespace tarnvale_balance
