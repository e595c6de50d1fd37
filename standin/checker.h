// Reads the script line by line into the program's instructions, checking
// each name against what the lines above have given a value, each value's
// kind against where it goes, and each block against its end. A bad line is
// recorded and reading goes on, keeping the blocks and names in step so that
// one pass reports every error and no error of its own causes another.
#pragma once

#include <cstddef>
#include <functional>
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

    // --- checker.cpp: statements and blocks ---
    void recover(const std::string& content, int number);
    void statement();
    void assignment();
    void simple_statement(const std::string& word);
    void fixed_name(value_kind kind);
    void open_function();
    void open_test(const std::string& word);
    void close_block();
    void open_else();
    std::string block_name(const block& b) const;
    const block* enclosing_function() const;
    std::vector<instruction>& code();
    instruction& emit(op what);

    // --- checker_values.cpp: one line's tokens and values ---
    [[noreturn]] void expected(const std::string& what) const;
    // An argument's error: "what" holds commas, so a semicolon sets it apart.
    [[noreturn]] void expected_value(const std::string& what) const;
    std::string found() const;
    std::string found_value() const;
    bool at_end() const { return next_ == tokens_.size(); }
    bool next_is(token::kind_t kind, const char* spelling = nullptr) const;
    const token& take() { return tokens_[next_++]; }
    void expect_symbol(const char* symbol);
    void expect_end(const std::string& after = "");
    std::string expect_word(const std::string& what);
    name_slot& expect_known_name();
    operand expect_operand(const std::function<void()>& refuse, value_kind* kind);
    operand expect_number(const std::string& what);
    void expect_expression(instruction& s);
    void give(const std::string& name, value_kind kind, bool fixed);
    void check_new_name(const std::string& name) const;
    void check_target(const std::string& name, value_kind kind) const;
    void parse_call(instruction& s);
    void parse_print(instruction& s);
    operand expect_wrapped(operand::shown_as how, value_kind wanted, const char* inside);

    script::program& p_;
    error_list& errors_;
    std::vector<block> blocks_;
    std::vector<instruction> unnamed_;  // the lines of a function whose name was refused
    std::vector<token> tokens_;
    std::size_t next_ = 0;
    int line_ = 0;
    std::string target_;  // the name this line gives a value, once known
    std::vector<std::pair<std::string, int>> every_frame_uses_;
    std::vector<std::pair<std::string, int>> function_names_;  // strings where a function goes
};

}  // namespace standin
