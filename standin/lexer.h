// The script's lines as tokens: words (names and statement words), numbers,
// strings and symbols. The rules are those of standin/README.md.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "standin/errors.h"
#include "standin/records.h"

namespace standin {

// The longest name a script or a declarations file may give: beyond it a
// name is refused (with its length and this limit), and no misspelt word is
// compared with any name.
constexpr std::size_t longest_name = 64;

struct token {
    enum kind_t { word, number, text, symbol } kind;
    std::string spelling;  // as written; a text token without its quotes
    var raw = 0;           // a number's value
};

// Letters, digits and '_', not starting with a digit.
bool is_name(const std::string& s);

// The words that start statements or wrap a printed name; no name may be one.
extern const std::set<std::string> statement_words;

// One line's tokens, without its comment, into *tokens; false, with the
// line's error, for a line that cannot be read as tokens.
bool tokens_of(const std::string& line, int number, std::vector<token>* tokens,
               script_error* error);

}  // namespace standin
