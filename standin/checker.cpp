/*
 * Turns a script into instructions one line at a time: line() splits the text into tokens,
 * statement() chooses a reader by the first words, and the finished instruction goes to the open
 * function's code or to the main program. Open blocks sit on a stack that remembers which jump to
 * aim when the matching else or end arrives. A refused line leaves its error, but its block and
 * the name it gives are still registered for the lines below. finish() has to come after the last
 * line, because only then are all functions known.
 */
#include "standin/checker.h"

#include <cctype>
#include <sstream>

#include "standin/message_text.h"

namespace standin {
namespace {

// Completes "expected ..., found ..." in statement() and simple_statement(), so it has to read as
// a noun phrase; a new statement word belongs here too.
const char* const a_statement =
    "a statement (string, entity, call, NAME = ..., function, end, if, else, while, every_frame, "
    "time_step, wait, print or stop)";

std::string first_word(const std::string& line) {
    // Works on the raw text, as recover() has no tokens to use; a blank line gives an empty
    // string.
    std::istringstream in(line);
    std::string word;
    in >> word;
    return word;
}

// The name a line that could not be read as tokens meant to give a value:
// "string NAME = ...", "entity NAME = ..." or "NAME = ...".
std::string meant_name(const std::string& line) {
    // Both lambdas move this one position, so the order of their calls decides what is read.
    std::size_t at = 0;
    auto skip_spaces = [&] {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    };
    auto word = [&] {
        skip_spaces();
        const std::size_t start = at;
        // isalnum is undefined for negative values, which a plain char can hold for bytes above
        // 127; hence the cast.
        while (at < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_'))
            ++at;
        return line.substr(start, at - start);
    };
    std::string name = word();
    if (name == "string" || name == "entity") name = word();
    skip_spaces();
    // A comparison gives no name: hp = "abc yields hp, while hp == "abc yields nothing.
    const bool assigns = at < line.size() && line[at] == '=' && line.compare(at, 2, "==") != 0;
    const bool usable =
        is_name(name) && name.size() <= longest_name && statement_words.count(name) == 0;
    return assigns && usable ? name : "";
}

}  // namespace

void checker::line(const std::string& content, int number) {
    line_ = number;
    next_ = 0;
    // Cleared for each line; otherwise a refused line would register the name of the line before
    // it.
    target_.clear();
    refused_ = false;
    if (!tokens_of(content, number, &tokens_, &error_)) {
        errors_.add(std::move(error_));
        recover(content, number);
        return;
    }
    // A line without tokens, such as a blank one, is accepted. When statement() fails, refuse()
    // has already filled error_.
    if (tokens_.empty() || statement()) return;
    errors_.add(std::move(error_));
    // The name keeps a kind that goes anywhere: its later uses add no errors
    // of their own.
    if (!target_.empty() && p_.names.count(target_) == 0)
        p_.names.emplace(target_, name_slot{value_kind::unknown, number});
}

// A line that could not be read as tokens still opens or closes its block,
// and gives the name it meant to give, so that the block's end and the
// name's uses add no errors of their own.
void checker::recover(const std::string& content, int number) {
    if (const std::string name = meant_name(content); !name.empty() && p_.names.count(name) == 0)
        p_.names.emplace(name, name_slot{value_kind::unknown, number});
    const std::string first = first_word(content);
    if (first == "if" || first == "while") {
        // The size is taken before emit() appends, so it is the index of the placeholder test that
        // a later else or end will aim.
        blocks_.push_back(
            {first == "if" ? block::if_block : block::while_block, number, code().size()});
        emit(op::jump_unless);
    } else if (first == "function" && blocks_.empty()) {
        // With no name to file it under, the function's lines are still checked but collect in
        // unnamed_.
        blocks_.push_back({block::function, number, 0, "", &unnamed_});
    } else if (first == "end" && !blocks_.empty()) {
        blocks_.pop_back();
    }
}

bool checker::statement() {
    // Assignment is tried first and needs two tokens of lookahead. Statement words are left out,
    // so "if = 3" goes to the reader of if and not to assignment().
    if (next_is(token::word) && tokens_.size() > 1 && tokens_[1].kind == token::symbol &&
        tokens_[1].spelling == "=" && statement_words.count(tokens_[0].spelling) == 0)
        return assignment();
    if (!next_is(token::word)) return expected(a_statement);
    const std::string word = take().spelling;
    if (word == "function") return open_function();
    if (word == "end") return close_block();
    if (word == "else") return open_else();
    if (word == "if" || word == "while") return open_test(word);
    return simple_statement(word);
}

// NAME = call EXPORT ARG..., or NAME = VALUE [OP VALUE].
bool checker::assignment() {
    // Set before anything can fail, so that line() can still register the name when the rest is
    // refused.
    target_ = take().spelling;
    take();  // "="
    if (next_is(token::word, "call")) {
        take();
        instruction s{op::call, line_};
        if (!parse_call(s)) return false;
        if (!s.callee->has_result)
            return refuse("expected an export with a result after " + quoted(target_ + " =") +
                          ", found " + s.callee->name + ", which has none");
        if (!check_target(target_, s.callee->result)) return false;
        s.target = target_;
        code().push_back(s);
        // After the arguments: "ep = call move_use ep slash" reads the old ep.
        give(target_, s.callee->result, false);
        return true;
    }
    instruction s{op::assign, line_};
    // Catches a forgotten call, as in "hp = move_use ep". A name already given a value wins over
    // an export spelled the same.
    if (next_is(token::word) && p_.names.count(tokens_[next_].spelling) == 0 &&
        p_.declarations.find(tokens_[next_].spelling) != nullptr)
        return expected("call after " + quoted(target_ + " ="));
    // The name is given only after its expression is read, so "hp = hp + 1" is refused if no line
    // above gave hp a value.
    if (!check_target(target_, value_kind::number) || !expect_expression(s)) return false;
    s.target = target_;
    code().push_back(s);
    give(target_, value_kind::number, false);
    return true;
}

bool checker::simple_statement(const std::string& word) {
    if (word == "string" || word == "entity")
        return fixed_name(word == "string" ? value_kind::string : value_kind::entity);
    // Starts out as a stop; the other branches overwrite what, and the stop branch only checks the
    // line's end.
    instruction s{op::stop, line_};
    if (word == "call") {
        s.what = op::call;
        if (!parse_call(s)) return false;
    } else if (word == "every_frame") {
        s.what = op::every_frame;
        if (!expect_word("the name of a function", &s.target) || !expect_end()) return false;
        // The function may be defined further down, so the name waits here with its line until
        // finish().
        every_frame_uses_.emplace_back(s.target, line_);
    } else if (word == "time_step") {
        s.what = op::time_step;
        if (!next_is(token::number) || tokens_[next_].raw <= 0)
            return expected("a time step above 0");
        s.raw = take().raw;
        if (!expect_end()) return false;
    } else if (word == "wait") {
        // Looks at the bottom of the block stack, so a wait in an if or while within a function is
        // refused as well.
        if (const block* f = enclosing_function())
            return refuse("expected no wait inside " + block_name(*f) +
                          " (a script function runs to its end when called), found wait");
        s.what = op::wait;
        // Raw numbers count 1024 to the whole: 3 is 3072 and is stored as 3 frames, while 1.5 is
        // 1536 and is refused. The lower bound also turns away zero and negatives.
        if (!next_is(token::number) || tokens_[next_].raw < 1024 || tokens_[next_].raw % 1024 != 0)
            return expected("a whole number of frames, at least 1");
        s.raw = take().raw / 1024;
        if (!expect_end()) return false;
    } else if (word == "print") {
        s.what = op::print;
        if (!parse_print(s)) return false;
    } else if (word == "stop") {
        if (!expect_end()) return false;
    } else {
        // Steps back onto the unknown word, so that found() quotes it and not the token after it.
        --next_;
        return refuse({line_, std::string("expected ") + a_statement + ", found " + found(),
                       candidates::statement_words, word});
    }
    code().push_back(s);
    return true;
}

// string NAME = "text", entity NAME = ID LEVEL: a name given its value once.
bool checker::fixed_name(value_kind kind) {
    const bool string = kind == value_kind::string;
    instruction s{string ? op::make_string : op::make_entity, line_};
    if (!expect_word(string ? "a name for the string" : "a name for the entity", &target_) ||
        !check_new_name(target_) || !expect_symbol("="))
        return false;
    if (string) {
        if (!next_is(token::text)) return expected("the string's text in double quotes");
        s.operands.push_back({operand::literal, 0, take().spelling});
    } else {
        // Sized once before the addresses are taken; growing the vector between the two reads
        // could leave a pointer dangling.
        s.operands.resize(2, operand{operand::number});
        if (!expect_number("the character id, a number", &s.operands[0]) ||
            !expect_number("the level, a number", &s.operands[1]))
            return false;
    }
    if (!expect_end()) return false;
    s.target = target_;
    code().push_back(s);
    // Marked fixed, so check_target() refuses any later assignment to the name.
    give(target_, kind, true);
    return true;
}

bool checker::open_function() {
    if (!blocks_.empty()) {
        // Most likely the open block lacks its end: report it, and read on
        // with the new function at the top level.
        errors_.add({line_, "expected the end of " + block_name(blocks_.back()) +
                                " before a new function, found function" +
                                (at_end() ? "" : " " + tokens_[next_].spelling)});
        blocks_.clear();
    }
    // The block opens before its name is read, so that its end matches.
    // Until its name is known its lines are checked but kept nowhere.
    blocks_.push_back({block::function, line_, 0, "", &unnamed_});
    std::string name;
    if (!expect_word("the name of the function", &name) || !expect_end()) return false;
    // A duplicate leaves the first function's code untouched: the new block keeps pointing at
    // unnamed_ and its lines go there.
    auto [it, fresh] = p_.functions.emplace(name, script_function{line_, {}});
    if (!fresh)
        return refuse("expected a new function name, found " + name +
                      ", already the function of line " + std::to_string(it->second.line));
    blocks_.back().name = name;
    blocks_.back().code = &it->second.code;
    return true;
}

// if VALUE [OP VALUE], while VALUE [OP VALUE]. The block opens even when its
// test is bad, so that its end matches.
bool checker::open_test(const std::string& word) {
    blocks_.push_back({word == "if" ? block::if_block : block::while_block, line_, code().size()});
    // Holds the test's place, so that the block's index stays valid even if the expression below
    // is refused.
    instruction& s = emit(op::jump_unless);
    s.loop = word == "while";
    instruction test{op::jump_unless, line_};
    test.loop = s.loop;
    if (!expect_expression(test)) return false;
    code()[blocks_.back().at] = test;
    return true;
}

bool checker::close_block() {
    if (blocks_.empty())
        return refuse("expected a function, if or while open before this end, found none");
    // A copy, because pop_back() destroys the original. The block is closed even if words after
    // end make the line fail.
    const block b = blocks_.back();
    blocks_.pop_back();
    if (b.kind == block::while_block) {
        // Back to the test, which leaves the loop once it fails.
        std::vector<instruction>& c = code();
        // With the test at 4 and a body at 5 and 6, this jump lands at 7 and aims at 4, and the
        // test's exit becomes 8. That exit can equal the code's length when nothing follows.
        c.push_back(instruction{op::jump, line_});
        c.back().jump_to = b.at;
        c[b.at].jump_to = c.size();
    } else if (b.kind != block::function) {
        std::vector<instruction>& c = code();
        // For an if without else this aims the test; for an else it aims the jump that open_else()
        // added.
        c[b.at].jump_to = c.size();
    }
    return expect_end();
}

bool checker::open_else() {
    if (blocks_.empty() || blocks_.back().kind != block::if_block)
        return refuse("expected an if open before this else, found " +
                      (blocks_.empty() ? std::string("none") : block_name(blocks_.back())));
    block& b = blocks_.back();
    std::vector<instruction>& c = code();
    // With the test at 2 and the if's lines at 3 and 4, this jump sits at 5 and the failed test
    // goes to 6. The block then remembers 5, which end aims past the else's lines.
    c.push_back(instruction{op::jump, line_});  // the end of the if's own lines: past the else
    c[b.at].jump_to = c.size();
    // Replacing the block in place keeps the stack's depth, and makes a second else fail the check
    // above.
    b = {block::else_block, line_, c.size() - 1};
    return expect_end();
}

std::string checker::block_name(const block& b) const {
    switch (b.kind) {
        case block::function:
            // The name is empty while it is unread or after it was refused, so the line number
            // stands in.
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

const checker::block* checker::enclosing_function() const {
    // A function opens only on an empty stack, so if there is one it is the bottom block, however
    // deep the ifs and whiles above it go.
    return !blocks_.empty() && blocks_.front().kind == block::function ? &blocks_.front() : nullptr;
}

std::vector<instruction>& checker::code() {
    const block* f = enclosing_function();
    return f != nullptr ? *f->code : p_.main;
}

instruction& checker::emit(op what) {
    // The returned reference lasts only until the next instruction is added to the same code.
    code().push_back(instruction{what, line_});
    return code().back();
}

void checker::finish() {
    // Goes from the innermost block outwards, the order in which their ends would have come.
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b)
        errors_.add(
            {b->line, "expected an end for " + block_name(*b) + ", found the end of the file"});
    blocks_.clear();
    for (const auto& [name, line] : every_frame_uses_)
        if (p_.functions.count(name) == 0)
            errors_.add({line,
                         "expected the name of a function of this script, found " + quoted(name),
                         candidates::script_functions, name});
    // These are strings written directly as function arguments; a name's text isn't known here, so
    // it is not among them.
    for (const auto& [name, line] : function_names_)
        if (p_.functions.count(name) == 0)
            errors_.add({line, no_such_function(name), candidates::script_functions, name});
}

}  // namespace standin
