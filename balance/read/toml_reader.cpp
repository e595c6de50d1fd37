/*
 * Scans a roster's text once, front to back, and throws a roster_error at the first byte that is
 * not strict UTF-8, the first character other than ASCII outside strings and comments, or a string
 * left open. run decodes a character and checks it against the current state; step then moves the
 * position and changes the state. Line and column move together with the byte position, so a
 * message can name its place. Other TOML rules are not checked here.
 */
#include "read/toml_reader.h"

#include <cstdint>

#include "read/roster_file.h"

namespace tarnvale_balance {
namespace {

// One character of the roster, decoded from strict UTF-8.
struct character_at {
    char32_t code = 0;
    std::size_t bytes = 0;  // 0: not UTF-8
};

// The lead byte gives the length, its own bits of the code and the least code that length may
// carry; each later byte adds six bits. E2 86 92 goes 0x2, 0x86, 0x2192. The caller must keep at
// inside the text.
character_at decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + length > text.size()) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return {};
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // Refuses codes written longer than needed (E0 80 80 would give 0, below 0x800), surrogates,
    // and codes past the end of Unicode, which a lead of F4 can still reach.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, length};
}

std::string code_name(char32_t code) {
    static const char hex[] = "0123456789ABCDEF";
    std::string digits;
    // Digits are put in front, lowest first, and padded to four: 0xE9 becomes U+00E9.
    for (char32_t c = code; c != 0 || digits.size() < 4; c >>= 4) digits.insert(0, 1, hex[c & 15]);
    return "U+" + digits;
}

// Where the roster's characters stand: TOML allows characters other than
// ASCII only inside strings and comments.
enum class place { outside, comment, basic, literal, long_basic, long_literal };

class text_check {
  public:
    text_check(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    void run() {
        while (at_ < text_.size()) {
            const character_at c = decode(text_, at_);
            if (c.bytes == 0) {
                static const char hex[] = "0123456789ABCDEF";
                const unsigned char b = static_cast<unsigned char>(text_[at_]);
                fail(std::string("this is not UTF-8 text (the byte \\x") + hex[b >> 4] +
                     hex[b & 15] + ")");
            }
            if (c.code >= 0x80 && in_ == place::outside)
                fail("a character other than ASCII (" + code_name(c.code) +
                     ") outside a string or comment: names go in quotes, as in name = \"...\"");
            step(c.code);
        }
        if (in_ != place::outside && in_ != place::comment)
            unclosed("the file ends before its closing " + closing());
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw roster_error(file_ + ":" + std::to_string(line_) + ":" + std::to_string(column_) +
                           ": " + what);
    }

    // A string left open, named where it opens: where the line or the file
    // ends is no help to find the quote that is missing.
    [[noreturn]] void unclosed(const std::string& why) const {
        throw roster_error(file_ + ":" + std::to_string(opened_line_) + ":" +
                           std::to_string(opened_column_) +
                           ": this string is never closed: " + why);
    }

    // Called only while a string is open, so the default case is the long literal string.
    std::string closing() const {
        switch (in_) {
            case place::basic:
                return "'\"'";
            case place::literal:
                return "\"'\"";
            case place::long_basic:
                return "'\"\"\"'";
            default:
                return "\"'''\"";
        }
    }

    // Must run before the opening quotes are passed, as it records where they begin.
    void open(place p) {
        in_ = p;
        opened_line_ = line_;
        opened_column_ = column_;
    }

    bool ahead(std::string_view s) const { return text_.substr(at_, s.size()) == s; }

    void advance(std::size_t bytes, std::size_t characters) {
        at_ += bytes;
        column_ += characters;
    }

    void step(char32_t c) {
        const std::size_t bytes = decode(text_, at_).bytes;
        // Newlines are handled before the state is looked at, so lines are counted inside long
        // strings and comments too. The state is still the open string's when unclosed asks for
        // its closing quote.
        if (c == '\n') {
            at_ += 1;
            ++line_;
            column_ = 1;
            // A newline ends a comment; a one-line string still open is
            // never closed.
            if (in_ == place::basic || in_ == place::literal)
                unclosed("the line ends before its closing " + closing());
            if (in_ == place::comment) in_ = place::outside;
            return;
        }
        switch (in_) {
            case place::outside:
                if (c == '#') {
                    in_ = place::comment;
                } else if (ahead("\"\"\"")) {
                    open(place::long_basic);
                    return advance(3, 3);
                } else if (ahead("'''")) {
                    open(place::long_literal);
                    return advance(3, 3);
                } else if (c == '"') {
                    open(place::basic);
                } else if (c == '\'') {
                    open(place::literal);
                }
                break;
            case place::comment:
                break;
            case place::basic:
            case place::long_basic:
                // An escaped quote is passed with its backslash and so cannot close the string,
                // while after two backslashes a quote does. An escaped newline is left for the
                // next step, which counts the line. Before a byte that is not UTF-8 only the
                // backslash is passed, so that run reports the byte at its own column.
                if (c == '\\' && at_ + 1 < text_.size() && text_[at_ + 1] != '\n') {
                    // The escaped character, whatever it is, stays in the string.
                    const character_at escaped = decode(text_, at_ + 1);
                    if (escaped.bytes == 0) return advance(1, 1);
                    return advance(1 + escaped.bytes, 2);
                }
                // The quote is still passed by the advance below; left in place, it would open a
                // new string.
                if (in_ == place::basic && c == '"') in_ = place::outside;
                if (in_ == place::long_basic && ahead("\"\"\"")) return close_long('"');
                break;
            case place::literal:
                if (c == '\'') in_ = place::outside;
                break;
            case place::long_literal:
                if (ahead("'''")) return close_long('\'');
                break;
        }
        advance(bytes, 1);
    }

    // A run of three or more quotes closes a long string; up to two of them
    // may belong to it.
    void close_long(char quote) {
        // The whole run is passed at once: of four quotes the first is text and three close, and
        // stopping after three would let the fourth open a string.
        std::size_t run = 0;
        while (at_ + run < text_.size() && text_[at_ + run] == quote) ++run;
        in_ = place::outside;
        advance(run, run);
    }

    std::string_view text_;
    // Held by reference: the name must outlive the check, as it does in check_roster_text.
    const std::string& file_;
    std::size_t at_ = 0;
    std::size_t line_ = 1, column_ = 1;
    std::size_t opened_line_ = 0, opened_column_ = 0;  // the open string's first quote
    place in_ = place::outside;
};

}  // namespace

void check_roster_text(std::string_view text, const std::string& file) {
    text_check(text, file).run();
}

}  // namespace tarnvale_balance
