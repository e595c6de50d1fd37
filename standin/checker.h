// Reads the script line by line into the program's instructions, checking
// each name against what the lines above have given a value, each value's
// kind against where it goes, and each block against its end. A bad line is
// recorded and reading goes on, keeping the blocks and names in step so that
// one pass reports every error and no error of its own causes another.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "standin/errors.h"
#include "standin/instructions.h"
#include "standin/lexer.h"

namespace standin {

class checker {
  public:
    checker(script::program& p, error_list& errors) : p_(p), errors_(errors) {}

    void line(const std::string& content, int number);
    // The checks that need the whole file: every block closed, every
    // function named where one goes defined somewhere.
    void finish();

  private:
    struct block {
        enum kind_t { function, if_block, else_block, while_block } kind;
        int line;
        std::size_t at;                            // the test (if, while) or the jump (else) to aim
        std::string name{};                        // a function's, once known
        std::vector<instruction>* code = nullptr;  // a function's lines
    };

    // Every reading function returns false once the line is refused: its
    // first error is kept (refuse) and nothing more of the line is read, no
    // instruction kept and no name given, as a bad line never runs.

    // --- checker.cpp: statements and blocks ---
    void recover(const std::string& content, int number);
    bool statement();
    bool assignment();
    bool simple_statement(const std::string& word);
    bool fixed_name(value_kind kind);
    bool open_function();
    bool open_test(const std::string& word);
    bool close_block();
    bool open_else();
    std::string block_name(const block& b) const;
    const block* enclosing_function() const;
    std::vector<instruction>& code();
    instruction& emit(op what);

    // --- checker_values.cpp: one line's tokens and values ---
    bool refuse(script_error error);
    bool refuse(const std::string& what) { return refuse(script_error{line_, what}); }
    bool expected(const std::string& what);
    // An argument's error: "what" holds commas, so a semicolon sets it apart.
    bool expected_value(const std::string& what);
    std::string found() const;
    std::string found_value() const;
    bool at_end() const { return next_ == tokens_.size(); }
    bool next_is(token::kind_t kind, const char* spelling = nullptr) const;
    const token& take() { return tokens_[next_++]; }
    bool expect_symbol(const char* symbol);
    bool expect_end(const std::string& after = "");
    bool expect_word(const std::string& what, std::string* word);
    name_slot* expect_known_name();
    // A number, a string or a name (known or not) comes next.
    bool next_is_operand() const;
    bool expect_operand(operand* o, value_kind* kind);
    bool expect_number(const std::string& what, operand* o);
    bool expect_expression(instruction& s);
    void give(const std::string& name, value_kind kind, bool fixed);
    bool check_new_name(const std::string& name);
    bool check_target(const std::string& name, value_kind kind);
    bool parse_call(instruction& s);
    bool parse_print(instruction& s);
    bool expect_wrapped(operand::shown_as how, value_kind wanted, const char* inside, operand* o);

    script::program& p_;
    error_list& errors_;
    std::vector<block> blocks_;
    std::vector<instruction> unnamed_;  // the lines of a function whose name was refused
    std::vector<token> tokens_;
    std::size_t next_ = 0;
    int line_ = 0;
    std::string target_;  // the name this line gives a value, once known
    bool refused_ = false;
    script_error error_;  // the line's first error, once refused_
    std::vector<std::pair<std::string, int>> every_frame_uses_;
    std::vector<std::pair<std::string, int>> function_names_;  // strings where a function goes
};

}  // namespace standin
