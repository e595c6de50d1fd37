// The start-up script: lines into tokens, tokens into instructions (checking
// every name, kind and block on the way, and going on after a bad line so
// that one pass reports every error), then the instructions run against the
// engine. Blocks (if, else, while) become jumps in one flat list per
// function, so a wait inside a loop of the main sequence simply keeps its
// place. The statements are those of the table in standin/README.md.
#include "standin/script.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

namespace standin {

// The sign is read apart from the digits, so the division truncates the magnitude and the result
// goes toward zero on both sides. "-0.5" gives whole 0, fraction 5 and scale 10, so the magnitude
// is 0 * 1024 + 5 * 1024 / 10 = 512 and *raw becomes -512. When the text is refused, *raw keeps
// its old value.
bool parse_var(const std::string& text, var* raw) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    const std::size_t whole_begin = i;
    std::int64_t whole = 0;
    // The bound on whole stops the loop soon after the value has left the var's range, so a very
    // long run of digits cannot overflow the 64-bit sum. Digits left over make the end-of-text
    // test below refuse the number, and the range test catches the rest.
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
           whole <= (1 << 22))
        whole = whole * 10 + (text[i++] - '0');
    // At least one digit must stand before the point: ".5" is refused here.
    if (i == whole_begin) return false;
    std::int64_t fraction = 0, scale = 1;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fraction_begin = i;
        // scale reaches 10000000000 after ten digits and ends the loop; an eleventh digit stays
        // unread and the text is refused. With fraction below 10^10, fraction * 1024 fits easily
        // in 64 bits.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
               scale < 10000000000) {
            fraction = fraction * 10 + (text[i++] - '0');
            scale *= 10;
        }
        if (i == fraction_begin) return false;
    }
    if (i != text.size()) return false;
    // Exact decimal arithmetic: no double rounding can move a value across a
    // step of 1/1024.
    const std::int64_t magnitude = whole * 1024 + fraction * 1024 / scale;
    const std::int64_t value = negative ? -magnitude : magnitude;
    // The range is lopsided: "-2097152" gives -2147483648 and passes, while "2097152" gives
    // 2147483648, one more than INT32_MAX, and is refused.
    if (value < INT32_MIN || value > INT32_MAX) return false;
    *raw = static_cast<var>(value);
    return true;
}

// The value is widened to 64 bits before its sign is changed, because the lowest var has no
// positive counterpart in 32 bits. The sign comes from raw and not from the whole part, which
// would lose it for -512: magnitude 512, whole part 0, fraction 512 * 9765625 = 5000000000, text
// "-0.5".
std::string format_var(var raw) {
    const std::int64_t magnitude = raw < 0 ? -static_cast<std::int64_t>(raw) : raw;
    std::string text = (raw < 0 ? "-" : "") + std::to_string(magnitude / 1024);
    // 1/1024 = 0.0009765625: ten decimal digits show every var exactly.
    std::int64_t fraction = magnitude % 1024 * 9765625;
    if (fraction == 0) return text;
    std::string digits = std::to_string(fraction);
    // Leading zeros of the fraction are lost in to_string and must come back: raw 1 gives 9765625,
    // seven digits, padded to "0009765625". The largest fraction, 1023 * 9765625 = 9990234375, has
    // ten digits, so the count of zeros cannot go below 0.
    digits.insert(0, 10 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    return text + "." + digits;
}

// Makes text fit for an error message: printable ASCII stays, a multi-byte sequence or a control
// character becomes U+ and its code, and a byte that fits no sequence becomes \x and two hex
// digits. The bytes E2 80 9C give 2, then 0x80, then 0x201C as code, shown as U+201C.
std::string shown(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f) {
            out += text[i++];
            continue;
        }
        // The length of a UTF-8 sequence from its lead byte; 0 for no lead.
        const std::size_t length = byte < 0x80           ? 1
                                   : (byte >> 5) == 0x6  ? 2
                                   : (byte >> 4) == 0xe  ? 3
                                   : (byte >> 3) == 0x1e ? 4
                                                         : 0;
        // The shift leaves just the payload bits of the lead byte: 0x1f for two bytes, 0x0f for
        // three, 0x07 for four. A single byte is taken whole, since the same shift would cut off
        // one of its bits.
        std::uint32_t code = length == 1 ? byte : byte & (0x7f >> length);
        // The length is checked against the text first, so the loop below cannot read past the end
        // when a sequence is cut short.
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xc0) == 0x80;
            code = code << 6 | (next & 0x3f);
        }
        // One byte is passed over, not the whole supposed sequence, so that a good character right
        // after a broken lead byte is still recognised.
        if (!valid) {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xf];
            ++i;
            continue;
        }
        std::string hex;
        // Builds the hex digits from the lowest up and goes on until there are at least four: a
        // tab becomes U+0009, while a larger code keeps its fifth digit.
        for (std::uint32_t c = code; c != 0 || hex.size() < 4; c >>= 4)
            hex.insert(0, 1, digits[c & 0xf]);
        out += "U+" + hex;
        i += length;
    }
    return out;
}

// --- Declarations -----------------------------------------------------------

namespace {

// The casts to unsigned char matter: the character tests of <cctype> are undefined for negative
// values, which the bytes of non-ASCII text can be where char is signed.
bool is_name(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

std::string quoted(const std::string& s) {
    return "\"" + shown(s) + "\"";
}

// a_kind picks a row by the integer value of the kind, so the rows must stand in the order of
// value_kind's enumerators. A new kind needs its row at the matching place.
const struct {
    const char* word;
    value_kind kind;
    const char* a;  // what an argument of this kind must be
} kinds[] = {
    {"number", value_kind::number, "a number"},
    {"string", value_kind::string, "a string"},
    {"entity", value_kind::entity, "an entity"},
    {"text", value_kind::text, "a text reference"},
    {"vars", value_kind::vars, "the engine variable block"},
};

bool kind_of_word(const std::string& word, value_kind* kind) {
    for (const auto& k : kinds)
        if (word == k.word) {
            *kind = k.kind;
            return true;
        }
    return false;
}

const char* a_kind(value_kind kind) {
    return kinds[static_cast<int>(kind)].a;
}

// Splits at any white space, which includes a carriage return, so declaration files with Windows
// line ends need no treatment of their own.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The pointer leads into the exports vector and holds until that vector changes. An unknown name
// gives nullptr.
const export_declaration* export_declarations::find(const std::string& name) const {
    for (const export_declaration& d : exports)
        if (d.name == name) return &d;
    return nullptr;
}

// The name is cut at its first dot and, outside Windows, loses a leading "lib":
// "plugins/libdemo.so" leads to "plugins/demo.exports". The folder keeps its slash, and a path
// without a folder gives a bare file name.
std::string declarations_path(const std::string& plugin_path) {
    const std::size_t slash = plugin_path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : plugin_path.substr(0, slash + 1);
    std::string stem = file_name_of(plugin_path);
    stem = stem.substr(0, stem.find('.'));
#if !defined(_WIN32)
    if (stem.rfind("lib", 0) == 0) stem.erase(0, 3);
#endif
    return folder + stem + ".exports";
}

// Reads lines of the form NAME KIND:ROLE ... with an optional "-> KIND" at the end, and goes on
// after a bad one so that one pass gathers the errors of the whole file. Good lines land in out
// even when the result is false.
bool parse_declarations(const std::string& file, const std::string& text, export_declarations* out,
                        std::vector<std::string>* errors) {
    // The caller may pass a list that already holds errors, so success means that the list has not
    // grown, not that it is empty.
    const std::size_t errors_before = errors->size();
    out->plugin = file_name_of(file);
    out->plugin = out->plugin.substr(0, out->plugin.find('.'));
    out->exports.clear();
    std::istringstream in(text);
    int line = 0;
    for (std::string content; std::getline(in, content);) {
        ++line;
        const std::vector<std::string> words = words_of(content.substr(0, content.find('#')));
        if (words.empty()) continue;
        auto error = [&](const std::string& what) {
            errors->push_back(file + ":" + std::to_string(line) + ": expected " + what);
        };
        export_declaration d;
        d.name = words[0];
        d.line = line;
        if (!is_name(d.name)) {
            error("the name of an export, found " + quoted(d.name));
            continue;
        }
        // The search covers accepted lines alone. If the first line of a name was refused, a
        // second one can still declare it without a complaint about a repeat.
        if (const export_declaration* twice = out->find(d.name)) {
            error("a new export, found " + d.name + ", already declared at line " +
                  std::to_string(twice->line));
            continue;
        }
        std::size_t w = 1;
        bool good = true;
        // The loop ends at "->" or at the end of the words, and w stays there for the result check
        // below. A role must be a name, so "number:" and "number:a:b" are both refused.
        for (; good && w < words.size() && words[w] != "->"; ++w) {
            const std::size_t colon = words[w].find(':');
            export_argument a{};
            if (colon == std::string::npos || !kind_of_word(words[w].substr(0, colon), &a.kind) ||
                !is_name(words[w].substr(colon + 1))) {
                error(
                    "an argument as KIND:ROLE (KIND one of number, string, entity, text, vars), "
                    "found " +
                    quoted(words[w]));
                good = false;
                break;
            }
            a.role = words[w].substr(colon + 1);
            d.arguments.push_back(a);
        }
        if (!good) continue;
        // Four is the number of values that engine::call takes and that the values array in run
        // holds. Raising the limit here alone would let run write past that array.
        if (d.arguments.size() > 4) {
            error("at most 4 arguments for " + d.name + ", found " +
                  std::to_string(d.arguments.size()));
            continue;
        }
        if (w < words.size()) {
            d.has_result = true;
            // The test for a missing word comes first because the next one reads words[w + 1]. The
            // variable block is a valid kind for an argument but not for a result.
            if (w + 1 == words.size() || !kind_of_word(words[w + 1], &d.result) ||
                d.result == value_kind::vars) {
                error("the kind of " + d.name +
                      "'s result after -> (number, string, entity or "
                      "text), found " +
                      (w + 1 == words.size() ? std::string("end of line") : quoted(words[w + 1])));
                continue;
            }
            if (w + 2 < words.size()) {
                error("end of line after " + d.name + "'s result, found " + quoted(words[w + 2]));
                continue;
            }
        }
        out->exports.push_back(d);
    }
    return errors->size() == errors_before;
}

// --- Suggestions --------------------------------------------------------------

namespace {

// Letters left out, added, changed or two neighbours swapped ("heor" for
// "hero" is one slip, not two).
std::size_t edit_distance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i letters of a and the first j letters of b. Row 0
    // and column 0 stand for an empty word, where each letter of the other costs one step.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1 : 0)});
            // Two swapped neighbours cost one step on top of the words before them. For "heor" and
            // "hero", d[2][2] is 0 for "he" and "he", so d[4][4] becomes 1; replacing both letters
            // would have cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string closest(const std::string& word, const std::vector<std::string>& candidates) {
    // A third of the word may be wrong (at least one letter): beyond that the
    // "closest" name is a guess that misleads more than it helps.
    const std::size_t allowed = std::max<std::size_t>(1, word.size() / 3);
    std::string best;
    // Starting one above the allowance makes the single test below enforce the limit too. For
    // "prnt" the allowance is 4 / 3 = 1, and "print" at distance 1 is accepted. Among equals the
    // first candidate wins, and an empty result means that nothing was near enough.
    std::size_t best_distance = allowed + 1;
    for (const std::string& c : candidates) {
        const std::size_t d = edit_distance(word, c);
        if (d < best_distance && c != word) {
            best = c;
            best_distance = d;
        }
    }
    return best;
}

// --- Tokens -------------------------------------------------------------------

namespace {

struct token {
    enum kind_t { word, number, text, symbol } kind;
    std::string spelling;  // as written; a text token without its quotes
    var raw = 0;           // a number's value
};

// Thrown while one line is read; the line's error, and reading goes on.
struct bad_line {
    int line;
    std::string what;
};

// These words are reserved: expect_word and expect_operand refuse them as names. "text" and
// "yes_no" start no statement but are kept out as well, because parse_print gives them a meaning
// of their own.
const std::set<std::string> statement_words = {
    "string", "entity", "call", "function", "end", "every_frame", "time_step", "wait",
    "print",  "stop",   "text", "yes_no",   "if",  "else",        "while"};

const char* const a_statement =
    "a statement (string, entity, call, NAME = ..., function, end, if, else, while, every_frame, "
    "time_step, wait, print or stop)";

const char* const a_number =
    "a number such as 12, -3 or 2.5 (at most 10 digits after the point, from -2097152 to "
    "2097151.9990234375)";

// Where a word or a number ends. "-" is not among them: "-3" is a number and
// a minus stands apart ("hp - 3").
constexpr std::string_view separators = " \t#\"()=+*/<>!";

// A single "=" is missing on purpose, so "if a = b" is refused by expect_expression instead of
// being read as a comparison.
const std::set<std::string> operators = {"+", "-", "*", "/", "<", "<=", ">", ">=", "==", "!="};

// Searches the whole run, not just its start, because a curly quote is no separator and sticks to
// the letters beside it.
bool is_curly_quote(const std::string& run) {
    for (const char* q : {"\xe2\x80\x9c", "\xe2\x80\x9d", "\xe2\x80\x98", "\xe2\x80\x99"})
        if (run.find(q) != std::string::npos) return true;
    return false;
}

// Splits a line into tokens and throws bad_line at the first piece that fits none. A '#' ends the
// line, except inside a string, which is taken whole up to the next double quote. There are no
// escapes, so a string cannot hold a double quote.
std::vector<token> tokens_of(const std::string& line, int number) {
    std::vector<token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string::npos)
                throw bad_line{number, "expected a closing \" for the string, found end of line"};
            tokens.push_back({token::text, line.substr(i + 1, close - i - 1)});
            i = close + 1;
        } else if (separators.find(c) != std::string_view::npos) {
            // Of the separators just = < > and ! join with a following "=". Thus "n==3" has the
            // symbol "==" and is not taken for an assignment, while "+=" falls apart into "+" and
            // "=".
            std::string symbol(1, c);
            if (i + 1 < line.size() && line[i + 1] == '=' &&
                std::string_view("=<>!").find(c) != std::string_view::npos)
                symbol += '=';
            if (symbol == "!")
                throw bad_line{number, "expected a name, a number or a string, found \"!\""};
            tokens.push_back({token::symbol, symbol});
            i += symbol.size();
        } else {
            // Everything up to the next separator is one run. As "-" does not separate, "hp-3" is
            // a single run and is refused as neither name nor number, "hp - 3" gives three tokens,
            // and "-3" gives one number.
            std::size_t end = i;
            while (end < line.size() && separators.find(line[end]) == std::string_view::npos) ++end;
            const std::string run = line.substr(i, end - i);
            i = end;
            if (is_name(run)) {
                tokens.push_back({token::word, run});
                continue;
            }
            if (run == "-") {
                tokens.push_back({token::symbol, run});
                continue;
            }
            // A run that begins like a number goes on to parse_var and gets the message about
            // numbers, so ".5" is told what a number looks like and not merely that something else
            // was expected.
            if (!std::isdigit(static_cast<unsigned char>(run[0])) && run[0] != '-' && run[0] != '.')
                throw bad_line{
                    number,
                    "expected a name, a number or a string, found " + quoted(run) +
                        (is_curly_quote(run) ? " (a string takes straight double quotes)" : "")};
            token t{token::number, run};
            if (!parse_var(run, &t.raw))
                throw bad_line{number,
                               std::string("expected ") + a_number + ", found " + quoted(run)};
            tokens.push_back(t);
        }
    }
    return tokens;
}

// --- Instructions ---------------------------------------------------------------

enum class op {
    make_string,  // target = operands[0], a literal
    make_entity,  // target = entity(operands[0], operands[1])
    call,         // [target =] callee(operands...)
    assign,       // target = operands[0] [oper operands[1]]
    jump_unless,  // unless operands[0] [oper operands[1]], go to jump_to
    jump,         // go to jump_to
    every_frame,
    time_step,
    wait,
    print,
    stop
};

// The kinds a name can have; "unknown" is the kind of a name whose line was
// refused, so that its later uses add no errors of their own.
enum class name_kind { number, string, entity, text, unknown };

// source decides which fields count: raw for a number, text and made for a literal, text and slot
// for a name. The checker fills operands by position, as in {operand::literal, 0, text}, so the
// order of the fields must stay.
struct operand {
    enum source_t { number, literal, name } source;
    var raw = 0;                    // a number
    std::string text{};             // a literal's text or a name
    engine_string* made = nullptr;  // a literal's engine string, made when first passed
    enum shown_as { plain, text_of, yes_no_of } how = plain;  // in a print
    struct name_slot* slot = nullptr;                         // a name's, once bound
};

// Built by position from its first two fields, so those must stay in front. jump_to is an index
// into the same list as the instruction and may equal the list's length, which means its end.
struct instruction {
    op what;
    int line;
    std::string target{};  // the name given a value, or the every-frame function
    const export_declaration* callee = nullptr;
    std::vector<operand> operands{};
    std::string oper{};  // an arithmetic or comparison operator, or ""
    char code = 0;       // the operator in one character: + - * / < l(<=) > g(>=) = !
    var raw = 0;         // the time step, or the frames to wait
    std::size_t jump_to = 0;
    bool loop = false;                        // a while's test
    struct name_slot* target_slot = nullptr;  // once bound
};

// The checker follows the order of lines, not the order of running, so a name may pass the check
// and still be empty when it is used, for instance after an if whose lines were skipped. has_value
// lets value_of notice this.
struct name_slot {
    name_kind kind;
    int line;            // where it is first given a value
    bool fixed = false;  // a string or entity: given its value once
    bool has_value = false;
    std::int32_t raw = 0;  // a var, or a pointer as 32 bits
};

const char* the_name_kind(name_kind kind) {
    switch (kind) {
        case name_kind::number:
            return "the number";
        case name_kind::string:
            return "the string";
        case name_kind::entity:
            return "the entity";
        case name_kind::text:
            return "the text reference";
        case name_kind::unknown:
            break;
    }
    return "the name";
}

// The variable block has no counterpart among names. parse_call turns away exports that take it
// before it compares any kinds.
name_kind name_kind_of(value_kind kind) {
    switch (kind) {
        case value_kind::number:
            return name_kind::number;
        case value_kind::string:
            return name_kind::string;
        case value_kind::entity:
            return name_kind::entity;
        case value_kind::text:
            return name_kind::text;
        case value_kind::vars:
            break;
    }
    return name_kind::unknown;
}

struct script_function {
    int line;
    std::vector<instruction> code;
};

// The first limit cuts what load reports, the second bounds the chain in run_function, and the
// third is shared by the while loops of one frame, nested ones and those in functions included.
constexpr std::size_t most_errors_shown = 20;
constexpr std::size_t deepest_nesting = 64;
constexpr long loop_rounds_per_frame = 1000000;

}  // namespace

// Holds one loaded script: load fills the upper part, and running changes the lower part and the
// values in names. declarations points into the object itself and the calls point into
// declarations_held, so a program must stay where it was made and must not be copied.
struct script::program {
    std::string file;
    export_declarations declarations_held;  // the calls point into them
    const export_declarations* declarations = &declarations_held;
    std::vector<instruction> main;
    std::map<std::string, script_function> functions;
    // One table serves the main sequence and the functions alike, so a name means the same
    // everywhere in the script and a value given in a function is still there after it returns.
    std::map<std::string, name_slot> names;

    // While running.
    const output* out = nullptr;
    engine* host = nullptr;
    std::size_t next = 0;  // in main
    int frames_to_wait = 0;
    bool ended = false;
    std::string every_frame;
    // How many of the engine's faults are already accounted for. run compares it with the current
    // number after an instruction to see whether that instruction caused a new one.
    std::size_t faults_seen = 0;
    std::vector<std::string> chain;  // the script functions running, outermost first
    int running_line = 0;
    long loop_rounds = 0;  // in this frame

    void run_main();
    void run_function(const std::string& name, std::vector<instruction>& code);
    // Runs the one instruction at this index and returns the index to go on from; code.size()
    // makes the caller's loop leave the list.
    std::size_t run(std::vector<instruction>& code, std::size_t at);
    bool value_of(operand& o, int line, std::int32_t* raw);
    bool evaluate(instruction& s, std::int32_t* raw);
    std::string print_item(operand& o, int line);
    void fail(int line, const std::string& what);
};

namespace {

// Reads the script line by line into the program's instructions, checking
// each name against what the lines above have given a value and each value's
// kind against where it goes. A bad line is recorded and reading goes on.
class checker {
  public:
    explicit checker(script::program& p) : p_(p) {}

    void line(const std::string& content, int number);
    void finish();
    // Pairs of line and message, in the order found. finish and load add errors for earlier lines
    // at the end, so load sorts the list before it reports.
    std::vector<std::pair<int, std::string>> errors;

  private:
    struct block {
        enum kind_t { function, if_block, else_block, while_block } kind;
        int line;
        // An index and not a pointer, because the instruction list grows while the block is open
        // and may move its elements.
        std::size_t at;      // the test (if, while) or the jump (else) to aim
        std::string name{};  // a function's
    };

    // --- One line's tokens ---
    [[noreturn]] void expected(const std::string& what) {
        // The message describes the token at next_, so whoever calls this must not have moved past
        // the offending token, or must step back first.
        throw bad_line{line_, "expected " + what + ", found " + found()};
    }
    // An argument's error: "what" holds commas, so a semicolon sets it apart.
    [[noreturn]] void expected_value(const std::string& what) {
        throw bad_line{line_, "expected " + what + "; found " + found_value()};
    }
    std::string found() const {
        if (at_end()) return "end of line";
        const token& t = tokens_[next_];
        return t.kind == token::text ? "the string " + quoted(t.spelling) : quoted(t.spelling);
    }
    // The next token as a value: "the number 5", "the entity hero_body".
    std::string found_value() const {
        if (at_end()) return "end of line";
        const token& t = tokens_[next_];
        if (t.kind == token::number) return "the number " + t.spelling;
        if (t.kind == token::text) return "the string " + quoted(t.spelling);
        if (t.kind == token::word) {
            auto it = p_.names.find(t.spelling);
            if (it != p_.names.end())
                return std::string(the_name_kind(it->second.kind)) + " " + t.spelling;
        }
        return quoted(t.spelling);
    }
    bool at_end() const { return next_ == tokens_.size(); }
    bool next_is(token::kind_t kind, const char* spelling = nullptr) const {
        return !at_end() && tokens_[next_].kind == kind &&
               (spelling == nullptr || tokens_[next_].spelling == spelling);
    }
    // Does not check for the end of the line: callers look at the token with next_is first.
    const token& take() { return tokens_[next_++]; }
    void expect_symbol(const char* symbol) {
        if (!next_is(token::symbol, symbol)) expected(quoted(symbol));
        take();
    }
    void expect_end(const std::string& after = "") {
        if (!at_end()) expected("end of line" + after);
    }
    std::string expect_word(const std::string& what) {
        if (!next_is(token::word) || statement_words.count(tokens_[next_].spelling) != 0)
            expected(what);
        return take().spelling;
    }

    std::vector<std::string> names_above() const {
        std::vector<std::string> names;
        for (const auto& [name, slot] : p_.names) names.push_back(name);
        return names;
    }
    static std::string did_you_mean(const std::string& word,
                                    const std::vector<std::string>& candidates) {
        const std::string best = closest(word, candidates);
        return best.empty() ? "" : " (did you mean " + best + "?)";
    }

    // A name given a value on a line above; its slot.
    name_slot& expect_known_name() {
        const std::string name = take().spelling;
        auto it = p_.names.find(name);
        if (it == p_.names.end())
            throw bad_line{line_, "expected a name given a value on a line above, found " +
                                      quoted(name) + did_you_mean(name, names_above())};
        return it->second;
    }

    // A number, a string or a name above, of any kind; its kind in *kind.
    operand expect_operand(const std::function<void()>& refuse, name_kind* kind) {
        if (next_is(token::number)) {
            *kind = name_kind::number;
            return {operand::number, take().raw};
        }
        if (next_is(token::text)) {
            *kind = name_kind::string;
            return {operand::literal, 0, take().spelling};
        }
        // refuse has to throw. If it came back, the lines below would take a token that is no
        // name, or read beyond the last one.
        if (!next_is(token::word) || statement_words.count(tokens_[next_].spelling) != 0) refuse();
        const std::string name = tokens_[next_].spelling;
        *kind = expect_known_name().kind;
        return {operand::name, 0, name};
    }

    // A number or the name of one: "what" says where it goes ("the level, a number").
    operand expect_number(const std::string& what) {
        // The kind is known just after the operand has been read. Going back to this position lets
        // the message name the refused value and not whatever follows it.
        const std::size_t at = next_;
        name_kind kind;
        operand o = expect_operand([&] { expected_value(what); }, &kind);
        if (kind != name_kind::number && kind != name_kind::unknown) {
            next_ = at;
            expected_value(what);
        }
        return o;
    }

    // VALUE, or VALUE OPERATOR VALUE: the one operator a line may hold.
    void expect_expression(instruction& s) {
        s.operands.push_back(expect_number("a number or a number's name"));
        // A value alone leaves oper empty. evaluate then passes the value through, so "while n"
        // loops as long as n is not 0.
        if (at_end()) return;
        if (!next_is(token::symbol) || operators.count(tokens_[next_].spelling) == 0)
            expected("an operator (+ - * / < <= > >= == !=) or end of line");
        s.oper = take().spelling;
        // evaluate switches on this single character. The first character will do for most
        // operators, giving '=' for "==" and '!' for "!=", but "<=" and ">=" would collide with
        // "<" and ">" and get letters instead.
        s.code = s.oper == "<=" ? 'l' : s.oper == ">=" ? 'g' : s.oper[0];
        s.operands.push_back(expect_number("a number or a number's name after " + s.oper));
        expect_end(" (a line holds one operator at most)");
    }

    // Gives a name a value of this kind on this line (after its operands were read).
    void give(const std::string& name, name_kind kind, bool fixed) {
        // A name that is already in the table keeps its first line and kind. A name of unknown
        // kind therefore stays unknown even after a good line, and its later uses remain free of
        // kind errors.
        auto it = p_.names.find(name);
        if (it == p_.names.end()) p_.names.emplace(name, name_slot{kind, line_, fixed});
    }
    void check_new_name(const std::string& name) {
        auto it = p_.names.find(name);
        if (it != p_.names.end())
            throw bad_line{line_, "expected a new name, found " + quoted(name) + ", already " +
                                      the_name_kind(it->second.kind) + " of line " +
                                      std::to_string(it->second.line)};
    }
    // A name that takes a value of this kind on this line: new, or one of
    // the same kind that may be given a new value.
    void check_target(const std::string& name, name_kind kind) {
        auto it = p_.names.find(name);
        if (it == p_.names.end() || it->second.kind == name_kind::unknown) return;
        // Names for numbers, text references and call results may take a new value of the same
        // kind. Names made by string and entity statements are fixed, so they are refused here
        // even when the kind agrees.
        if (!it->second.fixed && (it->second.kind == kind || kind == name_kind::unknown)) return;
        const char* wanted = kind == name_kind::text     ? "a text reference"
                             : kind == name_kind::string ? "a string"
                             : kind == name_kind::entity ? "an entity"
                                                         : "a number";
        throw bad_line{line_, std::string("expected a name for ") + wanted + ", found " +
                                  quoted(name) + ", already " + the_name_kind(it->second.kind) +
                                  " of line " + std::to_string(it->second.line)};
    }

    std::string block_name(const block& b) const {
        switch (b.kind) {
            case block::function:
                return b.name.empty() ? "the function of line " + std::to_string(b.line)
                                      : "function " + b.name;
            case block::if_block:
                return "the if of line " + std::to_string(b.line);
            case block::else_block:
                return "the else of line " + std::to_string(b.line);
            case block::while_block:
                return "the while of line " + std::to_string(b.line);
        }
        return "";
    }
    // A function cannot open inside another block, so if there is one it is the outermost, and
    // looking at the front is enough.
    const block* enclosing_function() const {
        return !blocks_.empty() && blocks_.front().kind == block::function ? &blocks_.front()
                                                                           : nullptr;
    }
    // Names the list that receives the current line: that of the open function, or the main
    // sequence. For a function whose name is not yet known, the subscript creates an entry under
    // the empty name, which is why later loops over the functions skip that entry.
    std::vector<instruction>& code() {
        const block* f = enclosing_function();
        return f != nullptr ? p_.functions[f->name].code : p_.main;
    }
    instruction& emit(op what) {
        // The reference holds until the next instruction is added to the same list.
        code().push_back(instruction{what, line_});
        return code().back();
    }

    void statement();
    void open_function();
    void close_block();
    void open_else();
    void parse_call(instruction& s);
    void parse_print(instruction& s);
    operand expect_wrapped(operand::shown_as how, name_kind wanted, const char* inside);

    script::program& p_;
    std::vector<block> blocks_;
    std::vector<token> tokens_;
    std::size_t next_ = 0;
    int line_ = 0;
    std::string target_;  // the name this line gives a value, once known
    // Kept until finish, because an every_frame line may name a function that is defined further
    // down.
    std::vector<std::pair<std::string, int>> every_frame_uses_;
};

// A line can fail in two stages. If it does not split into tokens, just its first word is looked
// at, to open or close a block. If the statement itself is refused, the name it was to set is
// still recorded, so that uses further down are not reported too.
void checker::line(const std::string& content, int number) {
    line_ = number;
    next_ = 0;
    target_.clear();
    try {
        tokens_ = tokens_of(content, number);
    } catch (const bad_line& bad) {
        errors.emplace_back(bad.line, bad.what);
        // Keep the blocks in step, so that the block's end adds no error of its own.
        const std::vector<std::string> words = words_of(content);
        const std::string first = words.empty() ? "" : words[0];
        if (first == "if" || first == "while") {
            blocks_.push_back(
                {first == "if" ? block::if_block : block::while_block, number, code().size()});
            emit(op::jump_unless);
        } else if (first == "function" && blocks_.empty()) {
            blocks_.push_back({block::function, number, 0, ""});
        } else if (first == "end" && !blocks_.empty()) {
            // The jumps of the block stay unaimed. That does no harm, since load drops a program
            // with any error before it can run.
            blocks_.pop_back();
        }
        return;
    }
    if (tokens_.empty()) return;
    try {
        statement();
    } catch (const bad_line& bad) {
        errors.emplace_back(bad.line, bad.what);
        // After a refused "hp = 5 +", a later "print hp" finds the name with unknown kind and adds
        // no second error. A name that had a value before keeps its entry.
        if (!target_.empty() && p_.names.count(target_) == 0)
            p_.names.emplace(target_, name_slot{name_kind::unknown, number});
    }
}

void checker::statement() {
    // An assignment is recognised by its second token before any statement word is looked up. A
    // line such as "wait = 3" begins with a reserved word, so it goes on to the statements below
    // and is refused there.
    if (next_is(token::word) && tokens_.size() > 1 && tokens_[1].kind == token::symbol &&
        tokens_[1].spelling == "=" && statement_words.count(tokens_[0].spelling) == 0) {
        target_ = take().spelling;
        take();  // "="
        if (next_is(token::word, "call")) {
            take();
            instruction s{op::call, line_};
            parse_call(s);
            if (!s.callee->has_result)
                throw bad_line{line_, "expected an export with a result after " +
                                          quoted(target_ + " =") + ", found " + s.callee->name +
                                          ", which has none"};
            const name_kind kind = name_kind_of(s.callee->result);
            check_target(target_, kind);
            s.target = target_;
            code().push_back(s);
            give(target_, kind, false);  // after the arguments: "ep = call move_use ep slash"
            return;
        }
        instruction s{op::assign, line_};
        // Catches an export's name written without "call" in front. A name given a value above
        // takes precedence over an export of the same name, so such a line still reads as a plain
        // assignment.
        if (next_is(token::word) && p_.names.count(tokens_[next_].spelling) == 0 &&
            p_.declarations->find(tokens_[next_].spelling) != nullptr)
            expected("call after " + quoted(target_ + " ="));
        check_target(target_, name_kind::number);
        expect_expression(s);
        s.target = target_;
        code().push_back(s);
        give(target_, name_kind::number, false);
        return;
    }
    if (!next_is(token::word)) expected(a_statement);
    const std::string word = take().spelling;
    if (word == "function") return open_function();
    if (word == "end") return close_block();
    if (word == "else") return open_else();
    if (word == "if" || word == "while") {
        // The block opens even when its test is bad, so that its end matches.
        blocks_.push_back(
            {word == "if" ? block::if_block : block::while_block, line_, code().size()});
        // The place in the list is taken before the expression is read, because expect_expression
        // may throw and the open block already refers to this index.
        instruction& s = emit(op::jump_unless);
        s.loop = word == "while";
        instruction test{op::jump_unless, line_};
        test.loop = s.loop;
        expect_expression(test);
        // The finished test replaces the placeholder at the same index. Its jump_to is still 0 and
        // gets its target from open_else or close_block.
        code()[blocks_.back().at] = test;
        return;
    }
    if (word == "string") {
        instruction s{op::make_string, line_};
        // target_ is set before the rest of the line is checked, so that line can record the name
        // as unknown if a later part fails.
        target_ = expect_word("a name for the string");
        check_new_name(target_);
        expect_symbol("=");
        if (!next_is(token::text)) expected("the string's text in double quotes");
        s.operands.push_back({operand::literal, 0, take().spelling});
        expect_end();
        s.target = target_;
        code().push_back(s);
        give(target_, name_kind::string, true);
    } else if (word == "entity") {
        instruction s{op::make_entity, line_};
        target_ = expect_word("a name for the entity");
        check_new_name(target_);
        expect_symbol("=");
        s.operands.push_back(expect_number("the character id, a number"));
        s.operands.push_back(expect_number("the level, a number"));
        expect_end();
        s.target = target_;
        code().push_back(s);
        give(target_, name_kind::entity, true);
    } else if (word == "call") {
        instruction s{op::call, line_};
        parse_call(s);
        code().push_back(s);
    } else if (word == "every_frame") {
        instruction s{op::every_frame, line_};
        s.target = expect_word("the name of a function");
        expect_end();
        every_frame_uses_.emplace_back(s.target, line_);
        code().push_back(s);
    } else if (word == "time_step") {
        instruction s{op::time_step, line_};
        // The comparison is made after truncation to steps of 1/1024: 0.0001 becomes 1 * 1024 /
        // 10000 = 0 and is refused, although it was written above 0.
        if (!next_is(token::number) || tokens_[next_].raw <= 0) expected("a time step above 0");
        s.raw = take().raw;
        expect_end();
        code().push_back(s);
    } else if (word == "wait") {
        // Only the main sequence can be resumed: run_main stops while frames_to_wait is above 0,
        // but run_function does not look at it and would run on.
        if (const block* f = enclosing_function())
            throw bad_line{line_,
                           "expected no wait inside function " + f->name +
                               " (a script function runs to its end when called), found wait"};
        instruction s{op::wait, line_};
        // Whole numbers are multiples of 1024 in raw form. "3" is 3072 and waits 3 frames; "2.5"
        // is 2560, leaves a remainder of 512 and is refused.
        if (!next_is(token::number) || tokens_[next_].raw < 1024 || tokens_[next_].raw % 1024 != 0)
            expected("a whole number of frames, at least 1");
        s.raw = take().raw / 1024;
        expect_end();
        code().push_back(s);
    } else if (word == "print") {
        instruction s{op::print, line_};
        parse_print(s);
        code().push_back(s);
    } else if (word == "stop") {
        expect_end();
        emit(op::stop);
    } else {
        // Steps back onto the unknown word, so that found names it and not the token after it.
        --next_;
        std::vector<std::string> words(statement_words.begin(), statement_words.end());
        throw bad_line{line_, std::string("expected ") + a_statement + ", found " + found() +
                                  did_you_mean(word, words)};
    }
}

void checker::open_function() {
    if (!blocks_.empty()) {
        // Most likely the open block lacks its end: report it, and read on
        // with the new function at the top level.
        errors.emplace_back(line_, "expected the end of " + block_name(blocks_.back()) +
                                       " before a new function, found function" +
                                       (at_end() ? "" : " " + tokens_[next_].spelling));
        // Forgetting the open blocks makes the new function the outermost block, which
        // enclosing_function relies on.
        blocks_.clear();
    }
    // The block opens before its name is read, so that its end matches.
    // Until its name is known its lines go to a function of no name, never run.
    blocks_.push_back({block::function, line_, 0, ""});
    const std::string name = expect_word("the name of the function");
    expect_end();
    // For a name already taken, emplace leaves the first function untouched. The throw below then
    // happens before the block gets its name, so the lines of the second body go to the unnamed
    // function and do not mix with the first.
    auto [it, fresh] = p_.functions.emplace(name, script_function{line_, {}});
    if (!fresh)
        throw bad_line{line_, "expected a new function name, found " + name +
                                  ", already the function of line " +
                                  std::to_string(it->second.line)};
    blocks_.back().name = name;
}

void checker::close_block() {
    if (blocks_.empty())
        throw bad_line{line_, "expected a function, if or while open before this end, found none"};
    // A copy, because pop_back destroys the element and its fields are needed below. Removing an
    // inner block does not change which list code returns, as that depends on the outermost block.
    const block b = blocks_.back();
    blocks_.pop_back();
    if (b.kind == block::while_block) {
        // Back to the test, which leaves the loop once it fails.
        std::vector<instruction>& c = code();
        c.push_back(instruction{op::jump, line_});
        c.back().jump_to = b.at;
        // With the test at index 5 and two lines in the body, the jump back lands at index 8 and
        // the test leaves the loop for 9. That index may lie just past the list, which the running
        // loops take as its end.
        c[b.at].jump_to = c.size();
    } else if (b.kind != block::function) {
        std::vector<instruction>& c = code();
        // Serves both an if without else and an else: the index is that of the test in the first
        // case and that of the jump in front of the else in the second.
        c[b.at].jump_to = c.size();
    }
    // Comes last, so that extra words after end are reported while the block is already closed and
    // later lines stay in step.
    expect_end();
}

void checker::open_else() {
    if (blocks_.empty() || blocks_.back().kind != block::if_block)
        throw bad_line{line_,
                       "expected an if open before this else, found " +
                           (blocks_.empty() ? std::string("none") : block_name(blocks_.back()))};
    block& b = blocks_.back();
    std::vector<instruction>& c = code();
    c.push_back(instruction{op::jump, line_});  // the end of the if's own lines: past the else
    // The test jumps behind the new jump, to the first line of the else. With the test at 0 and
    // two lines in the if, the jump is at 3 and a failed test goes to 4; when the else ends after
    // two lines of its own, the jump is aimed at 6.
    c[b.at].jump_to = c.size();
    // The if turns into an else block in place, so the one end closes both, and a second else is
    // refused because the open block is no longer an if.
    b = {block::else_block, line_, c.size() - 1};
    expect_end();
}

// Reads the export's name and then one value for each declared argument, in order and of the
// declared kind. Too few values meet the end of the line and are refused in expect_operand; too
// many are caught after the loop. Operators are not possible here: "n - 3" has to be stored in a
// name first.
void checker::parse_call(instruction& s) {
    const std::string callee = expect_word("the name of a plug-in export");
    const export_declarations& d = *p_.declarations;
    s.callee = d.find(callee);
    if (s.callee == nullptr) {
        std::vector<std::string> names;
        for (const export_declaration& e : d.exports) names.push_back(e.name);
        throw bad_line{line_, "expected the name of one of " + d.plugin + "'s exports, found " +
                                  callee + did_you_mean(callee, names)};
    }
    const std::vector<export_argument>& arguments = s.callee->arguments;
    // Exports that take the engine's variable block are turned away before any value is read,
    // since a script has no way to write such a value.
    for (const export_argument& a : arguments)
        if (a.kind == value_kind::vars)
            throw bad_line{line_, "expected an export a script may call, found " + callee +
                                      ", which the engine calls itself"};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string what = "expected " + callee + "'s argument " + std::to_string(i + 1) +
                                 ", the " + arguments[i].role + ", " + a_kind(arguments[i].kind);
        const std::size_t at = next_;
        name_kind kind;
        operand o = expect_operand(
            [&] {
                throw bad_line{line_, what + "; found " + found_value()};
            },
            &kind);
        if (kind != name_kind_of(arguments[i].kind) && kind != name_kind::unknown) {
            next_ = at;
            throw bad_line{line_, what + "; found " + found_value()};
        }
        s.operands.push_back(o);
    }
    if (!at_end()) {
        const std::size_t n = arguments.size();
        expected_value("end of line after " + callee + "'s " + std::to_string(n) +
                       (n == 1 ? " argument" : " arguments"));
    }
}

// Items of any kind may follow each other, so the kind is read but not compared. A print with
// nothing after it is valid and prints an empty line.
void checker::parse_print(instruction& s) {
    while (!at_end()) {
        if (next_is(token::word, "text")) {
            s.operands.push_back(
                expect_wrapped(operand::text_of, name_kind::text, "a text reference in text()"));
        } else if (next_is(token::word, "yes_no")) {
            s.operands.push_back(
                expect_wrapped(operand::yes_no_of, name_kind::number, "a number in yes_no()"));
        } else {
            name_kind kind;
            s.operands.push_back(expect_operand(
                [&] {
                    expected(
                        "something to print (a number, a string, a name, text(NAME) or "
                        "yes_no(NAME))");
                },
                &kind));
        }
    }
}

// WORD ( NAME ): a name printed another way.
operand checker::expect_wrapped(operand::shown_as how, name_kind wanted, const char* inside) {
    take();
    expect_symbol("(");
    const std::size_t at = next_;
    name_kind kind = name_kind::unknown;
    operand item = expect_operand([&] { expected_value(inside); }, &kind);
    // The source is tested as well as the kind: yes_no(1) holds a number but not a name and is
    // refused.
    if (item.source != operand::name || (kind != wanted && kind != name_kind::unknown)) {
        next_ = at;
        expected_value(inside);
    }
    item.how = how;
    expect_symbol(")");
    return item;
}

void checker::finish() {
    // Goes from the innermost open block outward; load later puts the messages in line order.
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b)
        errors.emplace_back(
            b->line, "expected an end for " + block_name(*b) + ", found the end of the file");
    blocks_.clear();
    std::vector<std::string> functions;
    for (const auto& [name, f] : p_.functions)
        if (!name.empty()) functions.push_back(name);
    for (const auto& [name, line] : every_frame_uses_)
        if (p_.functions.count(name) == 0 || name.empty())
            errors.emplace_back(line, "expected the name of a function of this script, found " +
                                          quoted(name) + did_you_mean(name, functions));
}

}  // namespace

script::script(output out) : out_(std::move(out)) {}
// Defined here and not in the header because destroying the held program needs its full type,
// which this file alone defines.
script::~script() = default;

// Reads the declarations beside the plug-in and hands them to the other load. If they are missing
// or faulty, their errors are reported, the script's text is not looked at, and a script loaded
// earlier stays in place.
bool script::load(const std::string& file, const std::string& text, engine& e) {
    const std::string path = declarations_path(e.plugin_path());
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out_.report(path + ": expected the declarations of the plug-in's exports beside " +
                    file_name_of(e.plugin_path()) + ", found no such file");
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    export_declarations declarations;
    std::vector<std::string> errors;
    if (!parse_declarations(path, content.str(), &declarations, &errors)) {
        for (const std::string& error : errors) out_.report(error);
        return false;
    }
    return load(file, text, e, declarations);
}

// Checks the whole script first and touches the engine's time step and functions for the new
// script only when no error was found. Names are bound to their slots between the two steps. After
// a false result no script is loaded, and frame returns false at once.
bool script::load(const std::string& file, const std::string& text, engine& e,
                  const export_declarations& declarations) {
    // A script loaded before on this engine leaves its functions behind: the
    // plug-in may still hold their handles, so they stay, doing nothing.
    if (program_ && program_->host == &e)
        for (const auto& [name, f] : program_->functions)
            if (!name.empty()) e.define_function(name, nullptr);
    program_ = std::make_unique<program>();
    program& p = *program_;
    p.file = file;
    p.declarations_held = declarations;
    checker reader(p);
    // Many Windows editors begin a UTF-8 file with a byte-order mark.
    std::size_t start = text.rfind("\xef\xbb\xbf", 0) == 0 ? 3 : 0;
    int line = 0;
    // A last line without a line break is still read. A text that ends with a line break adds no
    // empty line, because start then equals the text's length.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string content = text.substr(start, end - start);
        start = end + 1;
        ++line;
        if (!content.empty() && content.back() == '\r') content.pop_back();
        reader.line(content, line);
    }
    reader.finish();

    // Every export the script calls must be in the library, as declared.
    const std::string library = file_name_of(e.plugin_path());
    // An export can be declared and still be absent from the library. Looking up each call now
    // reports this at its line, before anything has run.
    auto check_calls = [&](const std::vector<instruction>& code) {
        for (const instruction& s : code)
            if (s.what == op::call && e.plugin_export(s.callee->name.c_str()) == nullptr)
                reader.errors.emplace_back(
                    s.line, "expected " + library + " to export " + s.callee->name + " as " +
                                p.declarations->plugin + ".exports declares, found no such export");
    };
    check_calls(p.main);
    for (const auto& [name, f] : p.functions) check_calls(f.code);

    std::vector<std::pair<int, std::string>>& errors = reader.errors;
    // The sort must be stable so that several errors of one line keep the order in which they were
    // found.
    std::stable_sort(errors.begin(), errors.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < errors.size() && i < most_errors_shown; ++i)
        out_.report(file + ":" + std::to_string(errors[i].first) + ": " + errors[i].second);
    if (errors.size() > most_errors_shown)
        out_.report(file + ": and " + std::to_string(errors.size() - most_errors_shown) +
                    " more errors after these " + std::to_string(most_errors_shown));
    if (!errors.empty()) {
        program_.reset();
        return false;
    }

    // Names stay where the map put them: each use points at its name.
    auto bind = [&p](std::vector<instruction>& code) {
        // Replaces lookups by name with pointers, once the table has taken in its last name. An
        // every_frame target is skipped because it is a function's name, and at would throw for
        // it.
        for (instruction& s : code) {
            if (!s.target.empty() && s.what != op::every_frame)
                s.target_slot = &p.names.at(s.target);
            for (operand& o : s.operands)
                if (o.source == operand::name) o.slot = &p.names.at(o.text);
        }
    };
    bind(p.main);
    for (auto& [name, f] : p.functions) bind(f.code);
    p.out = &out_;
    p.host = &e;
    // Faults recorded before this script was loaded are not blamed on its first instruction.
    p.faults_seen = e.faults().size();
    // One tick a frame until the script says otherwise, so that anything
    // animated by the time step moves.
    e.set_time_step(1024);
    // Each handler holds references to the program and to one function's list in it, and a copy of
    // the name for the chain of running functions. The unnamed entry has no name to define.
    for (auto& [name, f] : p.functions)
        if (!name.empty())
            e.define_function(name,
                              [&p, name = name, code = &f.code] { p.run_function(name, *code); });
    return true;
}

// Runs one frame: count down a wait, let the main sequence go on if the wait is over, then call
// the every-frame function. That function also runs in frames where the main sequence waits. The
// result is false once the script has ended.
bool script::frame() {
    if (!program_ || program_->host == nullptr) return false;
    program& p = *program_;
    if (p.ended) return false;
    p.loop_rounds = 0;
    // "wait 2" sets 2 in one frame; the next frame lowers it to 1 and stays put, and the one after
    // reaches 0 and goes on with the line after the wait.
    if (p.frames_to_wait > 0) --p.frames_to_wait;
    if (p.frames_to_wait == 0) p.run_main();
    if (!p.ended && !p.every_frame.empty()) {
        // Through the engine, exactly as the plug-in runs a script function.
        engine::engine_callscript4(engine::engine_getscript(p.every_frame.c_str()), 0, 0, 0, 0);
    }
    return !p.ended;
}

void script::program::run_main() {
    while (!ended && frames_to_wait == 0 && next < main.size()) next = run(main, next);
    // Running out of lines ends the whole script, and the every-frame function with it. After
    // "every_frame tick" and a last line "wait 60", tick runs in the frame of the wait and the 59
    // that follow; the next frame ends the script before tick would run.
    if (frames_to_wait == 0 && next >= main.size()) ended = true;
}

// Entered through the engine, possibly from inside a call instruction of another script function,
// so several of these can be active at once. Once the script has ended it does nothing.
void script::program::run_function(const std::string& name, std::vector<instruction>& code) {
    if (ended) return;
    if (chain.size() == deepest_nesting) {
        std::string first;
        // The chain holds 64 names at this point, so the first three exist. They are enough to
        // show where the chain began without listing all of it.
        for (std::size_t i = 0; i < 3; ++i) first += chain[i] + ", ";
        fail(running_line, "expected script functions nested at most " +
                               std::to_string(deepest_nesting) +
                               " deep, found a deeper chain: " + first + "...");
        return;
    }
    chain.push_back(name);
    // Restored afterwards because one call into the plug-in may run several script functions in
    // turn, and a chain too deep in a later one should be reported at the line of that call.
    const int caller_line = running_line;
    for (std::size_t at = 0; at < code.size() && !ended;) at = run(code, at);
    running_line = caller_line;
    chain.pop_back();
}

// The first failure is the one reported. Setting ended makes the loops of run_main and of each
// active run_function stop, so the script unwinds without further messages.
void script::program::fail(int line, const std::string& what) {
    if (ended) return;
    out->report(file + ":" + std::to_string(line) + ": " + what);
    ended = true;
}

bool script::program::value_of(operand& o, int line, std::int32_t* raw) {
    switch (o.source) {
        case operand::number:
            *raw = o.raw;
            return true;
        case operand::literal:
            // Each literal becomes one engine string, made when first needed and kept in its
            // operand, so a call inside a loop passes the same string in each round.
            if (o.made == nullptr) o.made = host->make_string(o.text);
            *raw = arg(o.made);
            return true;
        case operand::name: {
            const name_slot& slot = *o.slot;
            // For example a name whose first assignment stands in an if that was skipped, or in a
            // function that has not been called so far.
            if (!slot.has_value) {
                fail(line, "expected a value in " + quoted(o.text) + " (first given one at line " +
                               std::to_string(slot.line) + "), found none yet");
                return false;
            }
            *raw = slot.raw;
            return true;
        }
    }
    return false;
}

bool script::program::evaluate(instruction& s, std::int32_t* raw) {
    std::int32_t a = 0, b = 0;
    if (!value_of(s.operands[0], s.line, &a)) return false;
    if (s.oper.empty()) {
        *raw = a;
        return true;
    }
    if (!value_of(s.operands[1], s.line, &b)) return false;
    // 64-bit copies leave room for the intermediate results: a product of two vars reaches at most
    // 2^62, and a dividend scaled by 1024 stays far below that.
    const std::int64_t x = a, y = b;
    auto written = [&] { return format_var(a) + " " + s.oper + " " + format_var(b); };
    std::int64_t result = 0;
    // Whole vars in the engine's fixed point: raw sums, products scaled back
    // by 1024 and quotients scaled up by 1024, both truncated toward zero (as
    // the script's numbers are).
    switch (s.code) {
        case '+':
            result = x + y;
            break;
        case '-':
            result = x - y;
            break;
        case '*':
            // 2.5 * 3 is 2560 * 3072 / 1024 = 7680, which is 7.5. Without the division the factor
            // 1024 would be in the result twice.
            result = x * y / 1024;
            break;
        case '/':
            if (y == 0) {
                fail(s.line, "expected a divisor other than 0, found " + written());
                return false;
            }
            // Scaling comes before the division so that the fraction survives: 1 / 3 is 1024 *
            // 1024 / 3072 = 341, shown as 0.3330078125.
            result = x * 1024 / y;
            break;
        case '<':
            // A comparison yields the number 1 or 0 as a var, so its result can be stored in a
            // name, printed with yes_no or tested later like any other number.
            result = x < y ? 1024 : 0;
            break;
        case 'l':
            result = x <= y ? 1024 : 0;
            break;
        case '>':
            result = x > y ? 1024 : 0;
            break;
        case 'g':
            result = x >= y ? 1024 : 0;
            break;
        case '=':
            result = x == y ? 1024 : 0;
            break;
        case '!':
            result = x != y ? 1024 : 0;
            break;
    }
    // Tested before the cast, which would otherwise quietly wrap: 2000000 + 2000000 lies outside
    // the range and ends the script with an error.
    if (result < INT32_MIN || result > INT32_MAX) {
        fail(s.line,
             "expected a result within a var's range (-2097152 to 2097151.9990234375), found " +
                 written());
        return false;
    }
    *raw = static_cast<std::int32_t>(result);
    return true;
}

template <typename T>
T* pointer_of(std::int32_t raw) {
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(raw));
}

// A literal is printed straight from the script without making an engine string. A failure returns
// an empty text and sets ended, which keeps run from printing the line.
std::string script::program::print_item(operand& o, int line) {
    if (o.source == operand::literal) return o.text;
    std::int32_t raw = 0;
    if (!value_of(o, line, &raw)) return "";
    if (o.source == operand::number) return format_var(raw);
    // Any value other than 0 counts as yes, negative ones and 1/1024 included.
    if (o.how == operand::yes_no_of) return raw != 0 ? "yes" : "no";
    switch (o.slot->kind) {
        case name_kind::number:
        case name_kind::unknown:
            return format_var(raw);
        case name_kind::text: {
            const char* chars = pointer_of<const char>(raw);
            if (chars == nullptr)
                fail(line, "expected " +
                               (o.how == operand::text_of ? "text(" + o.text + ")" : o.text) +
                               " to point to characters, found a null text reference");
            return chars == nullptr ? "" : chars;
        }
        case name_kind::string:
            // The characters are read through the pointer at the time of printing, so the output
            // shows what the engine's string holds then, not the text it was made from.
            return pointer_of<engine_string>(raw)->chars;
        case name_kind::entity: {
            const engine_entity* e = pointer_of<engine_entity>(raw);
            return "entity(" + format_var(e->character_id) + " " + format_var(e->level) + ")";
        }
    }
    return "";
}

std::size_t script::program::run(std::vector<instruction>& code, std::size_t at) {
    instruction& s = code[at];
    running_line = s.line;
    const std::size_t after = at + 1;
    // Arguments that an export does not declare stay 0, since the engine's call takes four values
    // whatever the export needs.
    std::int32_t values[4] = {0, 0, 0, 0};
    // The values are fetched before the instruction acts. If one is missing, value_of has already
    // ended the script, and the returned length leaves the list.
    if (s.what == op::make_string || s.what == op::make_entity || s.what == op::call)
        for (std::size_t i = 0; i < s.operands.size(); ++i)
            if (!value_of(s.operands[i], s.line, &values[i])) return code.size();
    switch (s.what) {
        case op::make_string:
            s.target_slot->raw = values[0];
            break;
        case op::make_entity:
            s.target_slot->raw = arg(host->make_entity(values[0], values[1]));
            break;
        case op::call: {
            // The plug-in may run script functions during this call, which leads back into run for
            // other instructions. The result is stored after they have finished and so overwrites
            // anything they gave to the same name.
            const std::int32_t result =
                host->call(s.callee->name.c_str(), values[0], values[1], values[2], values[3]);
            if (s.target_slot != nullptr) s.target_slot->raw = result;
            break;
        }
        case op::assign:
            if (!evaluate(s, &values[0])) return code.size();
            s.target_slot->raw = values[0];
            break;
        case op::jump_unless:
            if (!evaluate(s, &values[0])) return code.size();
            if (values[0] == 0) return s.jump_to;
            // Counts passed tests of while loops, not those of an if. frame sets the count back to
            // 0, so a loop that waits in each round can go on for any number of frames.
            if (s.loop && ++loop_rounds > loop_rounds_per_frame) {
                fail(s.line, "expected while loops to run at most " +
                                 std::to_string(loop_rounds_per_frame) +
                                 " rounds in one frame, found more (a wait in the loop spreads "
                                 "it over frames)");
                return code.size();
            }
            return after;
        case op::jump:
            return s.jump_to;
        case op::every_frame:
            // Just notes the name: frame makes the call after the main sequence has had its turn,
            // and a later every_frame line replaces this one.
            every_frame = s.target;
            break;
        case op::time_step:
            host->set_time_step(s.raw);
            break;
        case op::wait:
            frames_to_wait = s.raw;
            break;
        case op::print: {
            std::string line;
            // Stops at the first item that fails, and the test after the loop then drops the line,
            // so a half-built one is not printed.
            for (std::size_t i = 0; i < s.operands.size() && !ended; ++i)
                line += (i == 0 ? "" : " ") + print_item(s.operands[i], s.line);
            if (!ended) out->print(line);
            break;
        }
        case op::stop:
            ended = true;
            break;
    }
    // Reached after the value has been stored. Instructions without a target, every_frame among
    // them, have no slot here.
    if (s.target_slot != nullptr) s.target_slot->has_value = true;
    // A growing list of faults means that this instruction, or something it called, did what the
    // engine refuses. If a nested function has reported it already, faults_seen is up to date and
    // the outer call adds nothing.
    if (host->faults().size() > faults_seen) {
        faults_seen = host->faults().size();
        fail(s.line, "expected a call the engine accepts, found a fault: " + host->faults().back());
    }
    // After a wait this is the index of the following line, which run_main keeps in next until the
    // wait is over.
    return ended ? code.size() : after;
}

}  // namespace standin
