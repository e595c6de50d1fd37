#include "standin/lexer.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "standin/message_text.h"
#include "standin/number_text.h"

namespace standin {
namespace {

const char* const a_number =
    "a number such as 12, -3 or 2.5 (at most 10 digits after the point, from -2097152 to "
    "2097151.9990234375)";

// Where a word or a number ends. "-" is not among them: "-3" is a number and
// a minus stands apart ("hp - 3").
constexpr std::string_view separators = " \t#\"()=+*/<>!";

// A word processor's quotes: curly ones in UTF-8, or the single bytes
// Windows-1252 gives them (0x91 to 0x94), which are no UTF-8.
bool has_curly_quote(const std::string& run) {
    for (std::size_t at = 0; at < run.size();) {
        const tarnvale::utf8_character c = tarnvale::utf8_character_at(run, at);
        const auto byte = static_cast<unsigned char>(run[at]);
        if (c.valid ? c.code == 0x201c || c.code == 0x201d || c.code == 0x2018 || c.code == 0x2019
                    : byte >= 0x91 && byte <= 0x94)
            return true;
        at += c.length;
    }
    return false;
}

// Each reader takes one token from *at on, or returns false with the line's error.
bool string_token(const std::string& line, std::size_t* at, token* t, std::string* error) {
    const std::size_t open = *at, close = line.find('"', open + 1);
    if (close == std::string::npos) {
        *error = "expected a closing \" for the string, found end of line";
        return false;
    }
    *t = {token::text, line.substr(open + 1, close - open - 1)};
    // The engine's strings end at their first NUL: the plug-in would see less
    // than the script says.
    if (t->spelling.find('\0') != std::string::npos) {
        *error = "expected a string without U+0000 (a NUL character), found " + quoted(t->spelling);
        return false;
    }
    *at = close + 1;
    return true;
}

bool symbol_token(const std::string& line, std::size_t* at, token* t, std::string* error) {
    const char c = line[*at];
    *t = {token::symbol, std::string(1, c)};
    if (*at + 1 < line.size() && line[*at + 1] == '=' &&
        std::string_view("=<>!").find(c) != std::string_view::npos)
        t->spelling += '=';
    if (t->spelling == "!") {
        *error = "expected a name, a number or a string, found \"!\"";
        return false;
    }
    *at += t->spelling.size();
    return true;
}

// A run of characters up to the next separator: a name, a lone minus or a number.
bool run_token(const std::string& line, std::size_t* at, token* t, std::string* error) {
    std::size_t end = *at;
    while (end < line.size() && separators.find(line[end]) == std::string_view::npos) ++end;
    *t = {token::word, line.substr(*at, end - *at)};
    *at = end;
    const std::string& run = t->spelling;
    if (is_name(run)) {
        if (run.size() <= longest_name) return true;
        *error = "expected a name of at most " + std::to_string(longest_name) +
                 " characters, found " + quoted(run);
        return false;
    }
    t->kind = token::symbol;
    if (run == "-") return true;
    if (!std::isdigit(static_cast<unsigned char>(run[0])) && run[0] != '-' && run[0] != '.') {
        *error = "expected a name, a number or a string, found " + quoted(run) +
                 (has_curly_quote(run) ? " (a string takes straight double quotes)" : "");
        return false;
    }
    t->kind = token::number;
    if (parse_var(run, &t->raw)) return true;
    *error = std::string("expected ") + a_number + ", found " + quoted(run);
    return false;
}

}  // namespace

bool is_name(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

const std::set<std::string> statement_words = {
    "string", "entity", "call", "function", "end", "every_frame", "time_step", "wait",
    "print",  "stop",   "text", "yes_no",   "if",  "else",        "while"};

bool tokens_of(const std::string& line, int number, std::vector<token>* tokens,
               script_error* error) {
    tokens->clear();
    std::size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == ' ' || c == '\t') {
            ++at;
            continue;
        }
        if (c == '#') break;
        token t{token::word, ""};
        std::string what;
        const bool read = c == '"' ? string_token(line, &at, &t, &what)
                          : separators.find(c) != std::string_view::npos
                              ? symbol_token(line, &at, &t, &what)
                              : run_token(line, &at, &t, &what);
        if (!read) {
            *error = {number, std::move(what)};
            return false;
        }
        tokens->push_back(std::move(t));
    }
    return true;
}

}  // namespace standin
