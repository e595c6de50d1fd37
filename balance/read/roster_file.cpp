/*
 * Turns a roster's TOML text into the roster struct the computations use, refusing bad input with
 * a roster_error that names its place. parse_roster checks and parses the text, then hands the
 * TOML tree to a builder that reads weapons and moves, then characters, then fights, since each
 * later table names earlier ones and stores their indices. Changes from the command line are
 * parsed as small TOML documents of their own and take the place of the file's values as the
 * builder looks keys up. While a table is read, its values are noted with their place, byte range
 * and number text, which roster_edit.cpp later uses to write changes back into the file.
 */
#include "read/roster_file.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>

#include "common/shown_text.h"
#include "compute/suggestions.h"
#include "read/decimal.h"
#include "read/toml_reader.h"

namespace tarnvale_balance {
namespace {

// Ties one TOML text to the messages and byte offsets made from it. It keeps only a view of the
// text, so the string behind it must outlive the reader. Lines and columns count from 1, as toml++
// gives them.
class reader {
  public:
    // placed: messages name the line and column; a value of the command line
    // is named by its words alone.
    // base: the bytes before text in the file (a byte-order mark), counted
    // in the offsets of its values.
    reader(std::string_view text, const std::string& file, bool placed = true, std::size_t base = 0)
        : text_(text), file_(file), placed_(placed), base_(base) {
        // The search resumes just after each line feed, so "a\nb\n" gives the starts 0, 2 and 4.
        // The last one is an empty line at the text's end, which a position there can still be
        // looked up in.
        std::size_t at = 0;
        line_starts_.push_back(0);
        while ((at = text_.find('\n', at)) != std::string_view::npos) line_starts_.push_back(++at);
        // Where each line's first byte past ASCII stands: up to it a column
        // is a byte, so that no value of a long line is found by walking it.
        wide_from_.reserve(line_starts_.size());
        // A line without wide characters gets the start of the next line (or the text's end) as
        // its entry, so byte_at can subtract the line's start from it without a special case.
        for (std::size_t line = 0; line < line_starts_.size(); ++line) {
            const std::size_t end =
                line + 1 < line_starts_.size() ? line_starts_[line + 1] : text_.size();
            std::size_t i = line_starts_[line];
            while (i < end && static_cast<unsigned char>(text_[i]) < 0x80) ++i;
            wide_from_.push_back(i);
        }
    }

    [[noreturn]] void fail(const toml::source_position& where, const std::string& what) const {
        throw roster_error(place(where) + ": " + what);
    }
    [[noreturn]] void fail(const toml::node& at, const std::string& what) const {
        fail(at.source().begin, what);
    }

    // For a value of the command line, file_ holds the words that gave it, and the position is
    // dropped: it would point into the made-up "v = VALUE" line, which the user never wrote.
    std::string place(const toml::source_position& where) const {
        if (!placed_) return file_;
        return file_ + ":" + std::to_string(where.line) + ":" + std::to_string(where.column);
    }

    // The byte of the text at a line and column; the text's end past it.
    std::size_t byte_at(const toml::source_position& where) const {
        if (where.line == 0 || where.line > line_starts_.size()) return text_.size();
        std::size_t at = line_starts_[where.line - 1];
        std::size_t column = 1;
        if (where.column > 1) {
            // Jumps over the line's ASCII start at once. For column 5 of a line that starts at
            // byte 10 and has its first wide byte at 12, this takes min(4, 2) = 2 bytes; the loop
            // then steps over the two characters left.
            const std::size_t ascii =
                std::min<std::size_t>(where.column - 1u, wide_from_[where.line - 1] - at);
            at += ascii;
            column += ascii;
        }
        // Past it columns count characters: step over whole UTF-8 sequences.
        for (; column < where.column && at < text_.size(); ++column) {
            // One step past the lead byte, then past the continuation bytes (those of the form
            // 10xxxxxx), so a character of two to four bytes counts as one column.
            ++at;
            while (at < text_.size() && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80)
                ++at;
        }
        return at;
    }

    // Where the file writes a value, in bytes from the file's start.
    void locate(const toml::node& value, written_value* w) const {
        // A value of the command line has no bytes in the file, so its offset is left untouched.
        // edit_roster_text must not take an offset into "v = VALUE" for one into the roster.
        if (!placed_) return;
        const std::size_t begin = byte_at(value.source().begin);
        // base_ puts back the bytes cut off before parsing: with a byte-order mark of 3 bytes, a
        // value at byte 10 of the parsed text is at 13 in the file. An editor working on the whole
        // text needs the latter.
        w->offset = base_ + begin;
        // The max keeps the unsigned subtraction from wrapping round when the end lies before the
        // beginning; the length is then 0.
        w->length = std::max(byte_at(value.source().end), begin) - begin;
    }

    // The characters a value was written with.
    std::string written(const toml::node& value) const {
        // toml++ keeps a float only as a double, so its digits are taken from the text again: from
        // the value's beginning up to the first character no number holds, such as a comma, a
        // space, a bracket or a comment sign. A node without a position gives an empty string.
        const toml::source_position begin = value.source().begin;
        if (begin.line == 0 || begin.line > line_starts_.size()) return {};
        const std::size_t at = byte_at(begin);
        std::size_t end = at;
        while (end < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_' ||
                text_[end] == '+' || text_[end] == '-' || text_[end] == '.'))
            ++end;
        return std::string(text_.substr(at, end - at));
    }

    // A number of the roster as the var a script would pass: value times
    // 1024, truncated toward zero, worked out on the decimal as written so
    // no rounding of a double can move it across a step of 1/1024.
    written_number number(const toml::node& value, const std::string& what) const {
        const std::string expected = what + " must be a number from -2097152 up to 2097151.999";
        // Whole numbers need no decimal reading. The range is checked on the 64-bit value first,
        // so that n * 1024 fits a 32-bit var. The text kept is the plain decimal: 0x10 in a file
        // is shown, and written back, as 16.
        if (const auto* whole = value.as_integer()) {
            const std::int64_t n = whole->get();
            if (n < brannock::var_whole_min || n > brannock::var_whole_max)
                fail(value, expected + ", found " + std::to_string(n));
            return {static_cast<brannock::var>(n * 1024), std::to_string(n)};
        }
        if (!value.is_floating_point()) fail(value, expected + ", found " + type_name(value));
        // TOML allows underscores between digits, as in 1_000.5; they go before the decimal is
        // read.
        std::string digits;
        for (char c : written(value))
            if (c != '_') digits += c;
        // Only the text kept for showing loses a leading plus sign; the reading below still takes
        // the digits with it.
        std::string shown = digits.empty() || digits[0] != '+' ? digits : digits.substr(1);
        // Every TOML float but inf and nan is such a decimal, read as the
        // command line's numbers are; inf, nan and an exponent past the
        // reader's limit are refused as out of range.
        const std::optional<cpp_rational> exact = read_decimal(digits);
        // Whole-number division of numerator by denominator truncates toward zero: 1.9 * 1024 is
        // 1945.6 and gives 1945, and -1.9 gives -1945. A fraction below one step is lost, so
        // 0.0005 becomes 0.
        cpp_int raw;
        if (exact) {
            const cpp_rational scaled = *exact * 1024;
            raw = numerator(scaled) / denominator(scaled);  // toward zero
        }
        // Compared while raw is still of unlimited size, since a cast first would wrap.
        // 2097151.999 gives 2147483646 and passes; 2097152.0 gives 2147483648, one past INT32_MAX,
        // and is refused.
        if (!exact || raw < INT32_MIN || raw > INT32_MAX)
            fail(value, expected + ", found " + (digits.empty() ? "this" : digits));
        return {static_cast<brannock::var>(static_cast<std::int32_t>(raw)), shown};
    }

    // Names the kind of value found, for the end of "expected ..., found ..." messages. The
    // default covers TOML's dates, times and date-times.
    static std::string type_name(const toml::node& value) {
        switch (value.type()) {
            case toml::node_type::string:
                return "a string";
            case toml::node_type::integer:
                return "a whole number";
            case toml::node_type::floating_point:
                return "a number with a point";
            case toml::node_type::boolean:
                return "true or false";
            case toml::node_type::array:
                return "a list";
            case toml::node_type::table:
                return "a table";
            default:
                return "a date or time";
        }
    }

  private:
    std::string_view text_;
    std::string file_;
    bool placed_;
    std::size_t base_;
    std::vector<std::size_t> line_starts_, wide_from_;
};

// The keys each kind of table may hold. for_each_table refuses a key that is not listed, so a key
// newly read in build must be added here too, and its message recites them in this order.
const char* const character_keys[] = {"name",  "level", "base1", "endurance", "base3", "speed",
                                      "base5", "base6", "moves", "weapons",   "target"};
const char* const weapon_keys[] = {"name", "magnitude", "file"};
const char* const move_keys[] = {"name", "type",   "magnitude", "mastery",
                                 "cost", "action", "effect"};
const char* const fight_keys[] = {"name", "heroes", "foes", "rounds", "order"};

template <std::size_t N>
std::string key_list(const char* const (&keys)[N]) {
    std::string list;
    for (std::size_t i = 0; i < N; ++i) list += (i ? ", " : "") + std::string(keys[i]);
    return list;
}

// A value of the command line, read apart as the TOML line "v = VALUE" and
// kept while the roster is built.
class changed_value {
  public:
    // The reader views text_, so text_ must be declared before in_, as members are built in the
    // order of their declaration. For the same reason the object must stay where it is: copying is
    // deleted, and the builder holds it through a unique_ptr.
    explicit changed_value(const roster_change& c)
        : change(c), text_("v = " + c.value), in_(text_, c.origin, false) {
        const std::string lead =
            "the value must be written as the roster writes it (a number "
            "such as 20 or 1.5, a list such as [85, 120], a word in quotes "
            "such as \"ether\"): ";
        // Three kinds of failure are turned into one form, led by the words of the command line.
        // The positions are left out, as they would count from the "v = " put before the value.
        try {
            check_roster_text(text_, c.origin);
            parsed_ = toml::parse(text_, c.origin);
        } catch (const roster_error& e) {
            // Past the place of the check's message: what it found.
            const std::string what = e.what();
            // The search starts past the origin's own length, so a ": " within the user's words is
            // not mistaken for the one that ends the place.
            const std::size_t at = what.find(": ", c.origin.size());
            throw roster_error(c.origin + ": " + lead + what.substr(at + 2));
        } catch (const toml::parse_error& e) {
            throw roster_error(c.origin + ": " + lead + std::string(e.description()));
        } catch (const toml_fault& e) {
            throw roster_error(c.origin + ": " + e.what());
        }
        // A value with a line feed in it could carry further keys or tables: "1\nw = 2" parses
        // well but leaves two entries. Only a document of v alone is taken.
        if (parsed_.size() != 1 || node() == nullptr)
            throw roster_error(c.origin + ": " + lead + "found more than one value");
        // The command line's numbers are decimal, as everywhere on it
        // (read/decimal.h), though TOML takes 0x10 in a file.
        const auto decimal = [](const toml::node& n) {
            // toml++ keeps the base an integer was written in as its flags, none meaning decimal.
            // A value that is no integer passes here and is judged by the key that reads it.
            const auto* whole = n.as_integer();
            return whole == nullptr || whole->flags() == toml::value_flags::none;
        };
        // The elements of a list are looked at too, so that [0x50, 120] for a mastery is refused
        // as a lone 0x50 is.
        bool all_decimal = decimal(*node());
        if (const toml::array* list = node()->as_array())
            for (const toml::node& n : *list) all_decimal = all_decimal && decimal(n);
        if (!all_decimal)
            throw roster_error(c.origin +
                               ": a number is written in decimal: the 0x, 0o and 0b forms are "
                               "not read");
    }
    changed_value(const changed_value&) = delete;
    changed_value& operator=(const changed_value&) = delete;

    // A reference into the caller's changes, which must outlive this object.
    const roster_change& change;
    // Filled in by the builder once the value has parsed. value_of compares it by address, so the
    // parsed tree must not be copied or moved while the builder works.
    const toml::table* table = nullptr;  // the roster's table it changes
    const toml::node* node() const { return parsed_.get("v"); }
    const reader& in() const { return in_; }
    // toml++ gives the nodes of one parse a shared path object, so the same pointer means the same
    // document. Comparing pointers rather than their text keeps two changes with equal words
    // apart, and works for an element of a list as for the whole value.
    bool holds(const toml::node& n) const { return n.source().path == node()->source().path; }

  private:
    std::string text_;
    reader in_;
    toml::table parsed_;
};

// Builds one roster from the parsed tree and the changes laid over it. The reader, the tree and
// the changes must outlive it. It serves for one build only: the name maps are not cleared, so a
// second build would find its names already given.
class roster_builder {
  public:
    roster_builder(const reader& in, const toml::table& top, std::span<const roster_change> changes)
        : in_(in), top_(top) {
        // Each change is parsed and matched to its table before any table is read, so a misspelt
        // change is reported ahead of most faults in the roster's own tables.
        for (const roster_change& c : changes) {
            changes_.push_back(std::make_unique<changed_value>(c));
            changes_.back()->table = table_named(c);
        }
    }

    roster build(const std::string& file) {
        roster r;
        r.file = file;
        // Without this check a misspelt heading such as [[wepon]] would be passed over in silence,
        // as for_each_table looks up only the kinds it is asked for.
        for (auto&& [key, value] : top_)
            if (key != "character" && key != "weapon" && key != "move" && key != "fight")
                in_.fail(key.source().begin, "unknown key '" + in_message(key.str()) +
                                                 "': a roster holds [[character]], [[weapon]], "
                                                 "[[move]] and [[fight]] tables");
        // Weapons and moves first: characters name them.
        for_each_table("weapon", weapon_keys, weapon_capacity, [&](const toml::table& t) {
            weapon w;
            // From here on notes go into this local weapon's map, so it must be called before the
            // fields are read, and the fields read before the weapon is added below. The other
            // three kinds follow the same order.
            begin_table(&w.written, t);
            // The table's size before the push is the index this weapon will have, and that index
            // is what characters refer to.
            w.name = name(t, "weapon", weapon_names_, r.weapons.size());
            w.magnitude = whole(t, "magnitude", "the weapon's magnitude");
            w.file = text(t, "file", "the weapon's model file");
            r.weapons.push_back(w);
        });
        for_each_table("move", move_keys, move_capacity, [&](const toml::table& t) {
            move m;
            begin_table(&m.written, t);
            m.name = name(t, "move", move_names_, r.moves.size());
            m.type = move_type(t);
            m.magnitude = whole(t, "magnitude", "the move's magnitude");
            mastery(t, &m);
            // Optional: a move that leaves it out keeps the struct's default. Looking through
            // value_of lets a change give a cost to a move whose table has none.
            if (value_of(t, "cost")) m.cost = whole(t, "cost", "the move's cost");
            m.action = text(t, "action", "the move's action, a script function's name");
            m.effect = text(t, "effect", "the move's effect, a script function's name");
            r.moves.push_back(m);
        });
        for_each_table("character", character_keys, character_capacity, [&](const toml::table& t) {
            character c;
            begin_table(&c.written, t);
            c.name = name(t, "character", character_names_, r.characters.size());
            // The level keeps its fraction, unlike the base stats below, which whole() cuts to the
            // part the plug-in stores.
            c.level = number(t, "level", "the character's level");
            c.record.base1 = whole(t, "base1", "a base stat");
            c.record.endurance = whole(t, "endurance", "a base stat");
            c.record.base3 = whole(t, "base3", "a base stat");
            c.record.speed = whole(t, "speed", "a base stat");
            c.record.base5 = whole(t, "base5", "a base stat");
            c.record.base6 = whole(t, "base6", "a base stat");
            // The count is final by now because the moves were read first; a character that leaves
            // the key out gets each of them. Weapons work likewise.
            c.moves = references(t, "moves", "move", move_names_, r.moves.size());
            c.weapons = references(t, "weapons", "weapon", weapon_names_, r.weapons.size());
            // The 1 is the position of "weakest" in word_keys, so reordering the words there would
            // change what rosters mean. Left out, the key gives 0, the first word.
            c.target = one_of(t, "target", word_key_of("character", "target")->words) == 1
                           ? target_rule::weakest
                           : target_rule::first;
            r.characters.push_back(std::move(c));
        });
        // No table limit: fights are the designer's, not the plug-in's.
        for_each_table("fight", fight_keys, SIZE_MAX, [&](const toml::table& t) {
            fight f;
            begin_table(&f.written, t);
            f.name = name(t, "fight", fight_names_, r.fights.size());
            // Heroes are read with nothing on the other side and foes are then checked against
            // them, so a character on both sides is reported at its place among the foes.
            f.heroes = fighters(t, "heroes", {});
            f.foes = fighters(t, "foes", f.heroes);
            if (f.heroes.size() + f.foes.size() > fighter_limit)
                in_.fail(t.source().begin, "the fight '" + f.name + "' has " +
                                               std::to_string(f.heroes.size() + f.foes.size()) +
                                               " fighters: a fight holds at most " +
                                               std::to_string(fighter_limit));
            // Must be a TOML integer: 3.0 is refused, not rounded. The range is checked on the
            // 64-bit value before the cast to int, so a huge number cannot wrap into the allowed
            // range.
            if (const toml::node* rounds = value_of(t, "rounds")) {
                const auto* whole_number = rounds->as_integer();
                if (whole_number == nullptr || whole_number->get() < 1 ||
                    whole_number->get() > round_limit)
                    in(*rounds).fail(*rounds,
                                     "'rounds' must be a whole number from 1 to " +
                                         std::to_string(round_limit) + ", found " +
                                         (whole_number ? std::to_string(whole_number->get())
                                                       : reader::type_name(*rounds)));
                f.rounds = static_cast<int>(whole_number->get());
                // Noted by hand since number() was not used: 20 rounds are noted as the var 20480
                // with the text "20", the text edit_roster_text writes back.
                note("rounds", *rounds,
                     {static_cast<brannock::var>(f.rounds * 1024), std::to_string(f.rounds)});
            }
            f.order = one_of(t, "order", word_key_of("fight", "order")->words) == 1
                          ? fight_order::speed
                          : fight_order::sides;
            r.fights.push_back(std::move(f));
        });
        return r;
    }

  private:
    // The table a change names: one of the kind, of the name, with the key
    // among its numbers.
    const toml::table* table_named(const roster_change& c) const {
        // The key is judged before the name, so a key that cannot be changed is reported as such
        // even when the table does not exist. Words such as a fight's order are looked up apart,
        // as they are no numbers.
        const auto keys = changeable_keys().find(c.kind);
        if ((keys == changeable_keys().end() ||
             std::find(keys->second.begin(), keys->second.end(), c.key) == keys->second.end()) &&
            word_key_of(c.kind, c.key) == nullptr)
            throw roster_error(c.origin + ": no number '" + c.key + "' in a " + c.kind);
        // The first table of the name is enough: a second one of the same kind makes name() fail
        // when the build reaches it.
        if (const toml::array* list = top_.get_as<toml::array>(c.kind))
            for (const toml::node& item : *list)
                if (const toml::table* t = item.as_table())
                    if (const auto* name = t->get_as<std::string>("name");
                        name != nullptr && name->get() == c.name)
                        return t;
        throw roster_error(c.origin + ": no " + c.kind + " named '" + in_message(c.name) +
                           "' in the roster");
    }

    // A key's value: the command line's when it changes it, else the file's.
    const toml::node* value_of(const toml::table& t, std::string_view key) const {
        // The one place where a change overrides the file. Code that reads a changeable key with
        // t.get instead would ignore the change. Should two changes name the same key of the same
        // table, the first is used.
        for (const auto& c : changes_)
            if (c->table == &t && c->change.key == key) return c->node();
        return t.get(key);
    }

    // The reader of the text a value was written in: the file's, or a
    // change's.
    const reader& in(const toml::node& value) const {
        // Positions mean something only in the text they came from: a change's value read through
        // the file's reader would pick up digits from an unrelated place in the roster.
        for (const auto& c : changes_)
            if (c->holds(value)) return c->in();
        return in_;
    }

    // Replaces the whole entry, so a later note for the key wins over the one begin_table made,
    // with the command line's place if a change gave the value. A key noted without a number keeps
    // an empty number text, by which value_text in roster_edit.cpp tells a word from a number.
    void note(const std::string& key, const toml::node& value, const written_number& number = {}) {
        written_value& w = (*written_)[key];
        w = {in(value).place(value.source().begin), number};
        // Must follow the assignment, which would otherwise wipe the offset and length again.
        in(value).locate(value, &w);
    }

    // The table whose keys are noted next, each key it writes noted at once
    // (its numbers again as they are read).
    void begin_table(written_values* written, const toml::table& t) {
        written_ = written;
        for (auto&& [key, value] : t) note(std::string(key.str()), value);
    }

    // Calls each for the tables of one kind, in the file's order, once the shape, the count and
    // the keys are checked. A kind the roster leaves out gives no calls and no error.
    template <std::size_t N, class F>
    void for_each_table(const char* kind, const char* const (&keys)[N], std::size_t most,
                        F&& each) {
        const toml::node* node = top_.get(kind);
        if (node == nullptr) return;
        const toml::array* list = node->as_array();
        // A single [weapon] heading makes a plain table, not a list of tables, and ends here with
        // a message that shows the double brackets.
        if (list == nullptr)
            in_.fail(*node, std::string("expected [[") + kind + "]] tables, found " +
                                reader::type_name(*node));
        std::size_t count = 0;
        for (const toml::node& item : *list) {
            // Counted as they are read, so the message stands at the first table past the limit,
            // while the total it names is that of the whole list.
            if (++count > most)
                in_.fail(item, "too many " + std::string(kind) + "s: the plug-in's table holds " +
                                   std::to_string(most) + ", the roster has " +
                                   std::to_string(list->size()));
            const toml::table* t = item.as_table();
            if (t == nullptr)
                in_.fail(item, std::string("expected a ") + kind + " table, found " +
                                   reader::type_name(item));
            // Done before the table is read, so that a misspelt required key is reported as the
            // unknown key it is, and not as a missing one.
            for (auto&& [key, value] : *t) {
                bool known = false;
                for (const char* k : keys) known = known || key == k;
                if (!known)
                    in_.fail(key.source().begin, "unknown key '" + in_message(key.str()) +
                                                     "' in a " + kind + ": expected " +
                                                     key_list(keys));
            }
            each(*t);
        }
    }

    // A required key. As it goes through value_of, a change can supply one the file leaves out; if
    // neither does, there is no value to point at, and the message names the table's beginning.
    const toml::node& field(const toml::table& t, const char* key, const std::string& what) const {
        const toml::node* value = value_of(t, key);
        if (value == nullptr)
            in_.fail(t.source().begin, std::string("missing '") + key + "': " + what);
        return *value;
    }

    // A base stat, magnitude or mastery: the whole part the plug-in takes of
    // the var a script passes.
    std::int32_t whole(const toml::table& t, const char* key, const std::string& what) {
        // The stored value loses its fraction but the note made by number() keeps it: 1.9 is read
        // as the var 1945 and stored as 1, while the text "1.9" stays for a warning to show.
        return brannock::var_to_int(number(t, key, what + " (a number)").value);
    }

    written_number number(const toml::table& t, const char* key, const std::string& what) {
        const toml::node& value = field(t, key, what);
        const written_number n = in(value).number(value, "'" + std::string(key) + "'");
        note(key, value, n);
        return n;
    }

    // Reads and registers a table's name. The map keeps the raw name, since references look up the
    // raw text of the file, while the returned name is the shown form.
    std::string name(const toml::table& t, const char* kind, std::map<std::string, int>& names,
                     std::size_t index) {
        const toml::node& value = field(t, "name", std::string("every ") + kind + " has a name");
        const auto* text = value.as_string();
        if (text == nullptr || text->get().empty())
            in_.fail(value, std::string("a ") + kind +
                                "'s name must be a non-empty string, found " +
                                (text ? "\"\"" : reader::type_name(value)));
        const std::string n = text->get();
        if (n.size() > most_name_bytes)
            in_.fail(value, std::string("a ") + kind + "'s name has " + std::to_string(n.size()) +
                                " bytes, more than the " + std::to_string(most_name_bytes) +
                                " a name may have");
        note("name", value);
        // emplace leaves the map alone when the name is there already and says so in second, which
        // makes the check and the registration one step.
        if (!names.emplace(n, static_cast<int>(index)).second)
            in_.fail(value, std::string("a second ") + kind + " named '" + n +
                                "': every name is given once");
        // Kept in its shown form (common/shown_text.h): a name is printed in
        // tables, listings, messages and pages, and a line feed or an escape
        // in it must never break a line or move the terminal's cursor there.
        return tarnvale::shown_text(n, tarnvale::beyond_ascii::kept);
    }

    // An optional string the script passes: "" when the table leaves it out.
    std::string text(const toml::table& t, const char* key, const std::string& what) {
        // Read straight from the table: neither changeable_keys nor word_keys holds a key read
        // here. Adding one there would need value_of here.
        const toml::node* value = t.get(key);
        if (value == nullptr) return "";
        const auto* words = value->as_string();
        if (words == nullptr || words->get().empty())
            in_.fail(*value, "'" + std::string(key) + "', " + what +
                                 ", must be a non-empty string, found " +
                                 (words ? "\"\"" : reader::type_name(*value)));
        if (words->get().size() > most_name_bytes)
            in_.fail(*value, "'" + std::string(key) + "' has " +
                                 std::to_string(words->get().size()) + " bytes, more than the " +
                                 std::to_string(most_name_bytes) + " a name may have");
        note(key, *value);
        return words->get();
    }

    std::int32_t move_type(const toml::table& t) {
        const toml::node& value = field(t, "type", "the move's type");
        if (const auto* word = value.as_string()) {
            // A word's position is the type's number, so "ether" gives 1. value_text in
            // roster_edit.cpp has the same list for the way back, and the two must keep the same
            // order.
            static const char* const words[] = {"weaponry", "ether", "skill", "plain"};
            note("type", value);
            for (int i = 0; i < 4; ++i)
                if (word->get() == words[i]) return i;
            in(value).fail(value,
                           "expected a type 0, 1, 2 or another number, or one of weaponry, "
                           "ether, skill, plain; found \"" +
                               in_message(word->get()) + "\"");
        }
        // A number is not held to 0 to 3: any in the var's range is taken and cut to its whole
        // part. Its text is noted, so a type given as a number is written back as one.
        const written_number n =
            in(value).number(value, "'type' (or one of weaponry, ether, skill, plain)");
        note("type", value, n);
        return brannock::var_to_int(n.value);
    }

    // A range left out keeps the struct's defaults. The order of the two ends is not checked: a
    // lowest above the highest is a matter for the warnings of roster_checks.h, not an error.
    void mastery(const toml::table& t, move* m) {
        const toml::node* value = value_of(t, "mastery");
        if (value == nullptr) return;
        const toml::array* range = value->as_array();
        if (range == nullptr || range->size() != 2)
            in(*value).fail(*value,
                            "'mastery' must be a list of two numbers, the lowest and the highest "
                            "percent, such as [80, 120]");
        note("mastery", *value);
        std::int32_t* ends[] = {&m->mastery_min, &m->mastery_max};
        for (std::size_t i = 0; i < 2; ++i) {
            const toml::node& end = *range->get(i);
            const written_number n = in(end).number(end, "a mastery");
            // The ends are noted apart as "mastery[0]" and "mastery[1]", the keys edit_roster_text
            // looks up to replace each number where it stands. A change gives both ends at once,
            // as it replaces the whole list.
            note("mastery[" + std::to_string(i) + "]", end, n);
            *ends[i] = brannock::var_to_int(n.value);
        }
    }

    // Turns a list of names into indices, in the order written. Leaving the key out means the
    // whole table, 0 to count - 1, whereas an empty list means none.
    std::vector<int> references(const toml::table& t, const char* key, const char* kind,
                                const std::map<std::string, int>& names, std::size_t count) const {
        std::vector<int> chosen;
        const toml::node* value = t.get(key);
        if (value == nullptr) {
            for (std::size_t i = 0; i < count; ++i) chosen.push_back(static_cast<int>(i));
            return chosen;
        }
        const toml::array* list = value->as_array();
        if (list == nullptr)
            in_.fail(*value, std::string("'") + key + "' must be a list of " + kind +
                                 " names, found " + reader::type_name(*value));
        for (const toml::node& item : *list) {
            const auto* text = item.as_string();
            if (text == nullptr)
                in_.fail(item, std::string("expected a ") + kind + " name, found " +
                                   reader::type_name(item));
            const auto found = names.find(text->get());
            if (found == names.end()) {
                std::vector<std::string> known;
                // The map hands its names out sorted, so the message lists them in byte order and
                // not in the roster's.
                for (const auto& [n, i] : names) known.push_back(n);
                in_.fail(item, std::string("no ") + kind + " named '" + in_message(text->get()) +
                                   "' in the roster (" + kind + "s: " + names_text(known) + ")" +
                                   did_you_mean(text->get(), known));
            }
            // A linear search of what was chosen so far; the message stands at the second mention
            // of the name.
            for (int already : chosen)
                if (already == found->second)
                    in_.fail(item, std::string("the ") + kind + " '" + in_message(text->get()) +
                                       "' is named twice");
            chosen.push_back(found->second);
        }
        return chosen;
    }

    // The index of the word a key holds among the words allowed, 0 (the
    // first word) when the key is left out.
    int one_of(const toml::table& t, const char* key, const std::vector<std::string>& words) {
        // Compares the value with each word while building the list for the message, so a value
        // that fits none is refused with, for instance, 'must be "sides" or "speed"'.
        const toml::node* value = value_of(t, key);
        if (value == nullptr) return 0;
        std::string list;
        int i = 0;
        for (const std::string& word : words) {
            if (value->as_string() && value->as_string()->get() == word) {
                note(key, *value);
                return i;
            }
            // i is raised only after a word failed to match, so at a match it is still that word's
            // index; the same step puts " or " before each word but the first.
            list += (i++ ? " or \"" : "\"") + word + "\"";
        }
        in(*value).fail(
            *value, "'" + std::string(key) + "' must be " + list + ", found " +
                        (value->as_string() ? "\"" + in_message(value->as_string()->get()) + "\""
                                            : reader::type_name(*value)));
    }

    // One side of a fight: at least one character, each named once and on
    // this side only.
    std::vector<int> fighters(const toml::table& t, const char* key,
                              const std::vector<int>& other_side) {
        // Called only for its error when the key is missing: references would take a missing list
        // to mean every character, which would put the whole roster on one side.
        field(t, key, std::string("a fight lists its ") + key + " by character name");
        const std::vector<int> side =
            references(t, key, "character", character_names_, character_names_.size());
        // Safe to dereference because references has refused a value that is no list. It also
        // gives one index per item, so side[i] and the list's item i are the same fighter in the
        // loops below.
        const toml::array& list = *t.get(key)->as_array();
        if (side.empty())
            in_.fail(list, "'" + std::string(key) +
                               "' names no character: each side of a fight has at least one");
        for (std::size_t i = 0; i < side.size(); ++i)
            for (int hero : other_side)
                if (side[i] == hero)
                    in_.fail(*list.get(i), "'" + in_message(list.get(i)->as_string()->get()) +
                                               "' stands on both sides of the fight: a "
                                               "character fights on one side only");
        for (std::size_t i = 0; i < side.size(); ++i)
            note(key + ("[" + std::to_string(i) + "]"), *list.get(i));
        return side;
    }

    const reader& in_;
    const toml::table& top_;
    std::vector<std::unique_ptr<changed_value>> changes_;
    written_values* written_ = nullptr;  // the table's being read
    std::map<std::string, int> character_names_, weapon_names_, move_names_, fight_names_;
};

}  // namespace

// The numbers a change may set, by kind of table. Names and lists of references are left out, so
// code that reads those can go to the file's table directly. A move's type is here though it may
// also be given as a word.
const std::map<std::string, std::vector<std::string>, std::less<>>& changeable_keys() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> keys = {
        {"character", {"level", "base1", "endurance", "base3", "speed", "base5", "base6"}},
        {"weapon", {"magnitude"}},
        {"move", {"type", "magnitude", "mastery", "cost"}},
        {"fight", {"rounds"}},
    };
    return keys;
}

// Keys whose value is one word of a fixed list. The first word is what a key left out means, and
// build tests for position 1, so new words belong at the end, with a case in build and in
// value_text.
const std::vector<word_key>& word_keys() {
    static const std::vector<word_key> keys = {
        {"character", "target", {"first", "weakest"}},
        {"fight", "order", {"sides", "speed"}},
    };
    return keys;
}

// The pointer goes into the static list and stays valid for the program's run. It is null for a
// pair not listed: table_named relies on that, and build dereferences it only for the two pairs
// that are there.
const word_key* word_key_of(std::string_view kind, std::string_view key) {
    for (const word_key& w : word_keys())
        if (w.kind == kind && w.key == key) return &w;
    return nullptr;
}

// The text is read only during the call; the roster holds copies. Faults in the text and in the
// changes come out as a roster_error, and so does running out of memory, which a huge roster can
// cause.
roster parse_roster(std::string_view text, const std::string& file,
                    std::span<const roster_change> changes) {
    // A byte-order mark is no part of the roster: lines and columns count
    // from after it.
    const std::size_t file_text_size = text.size();
    constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
    if (text.substr(0, byte_order_mark.size()) == byte_order_mark)
        text.remove_prefix(byte_order_mark.size());
    // Messages name the file as they quote any text: a long path cut short.
    const std::string named = in_message(file);
    try {
        check_roster_text(text, named);
        // The difference in size is what was cut off the front: 3 with a byte-order mark, else 0.
        const reader in(text, named, true, file_text_size - text.size());
        toml::table top;
        try {
            top = toml::parse(text, file);
        } catch (const toml::parse_error& e) {
            // The parser saw the same shortened text as the reader, so its position can be used as
            // it is.
            in.fail(e.source().begin, std::string(e.description()));
        } catch (const toml_fault& e) {
            throw roster_error(named + ": " + e.what());
        }
        // The builder only refers to the reader and the tree; both live in this block until build
        // has returned a roster that needs neither.
        return roster_builder(in, top, changes).build(file);
    } catch (const std::bad_alloc&) {
        throw roster_error(named + ": memory ran out reading the roster, of " +
                           std::to_string(text.size()) + " bytes");
    }
}

// The path also serves as the file's name in messages. No changes are applied here; a caller with
// some calls parse_roster with the text.
roster read_roster(const std::string& path) {
    return parse_roster(read_roster_text(path), path);
}

// Apart from read_roster for callers that need the text itself, as edit_roster_text does: the
// offsets in a roster hold only for the very text it was parsed from.
std::string read_roster_text(const std::string& path) {
    return read_input_file(path, path, roster_input);
}

}  // namespace tarnvale_balance
