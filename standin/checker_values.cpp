// The checker's reading of one line's tokens: names, values and their kinds,
// expressions, calls and prints.
#include "standin/checker.h"
#include "standin/message_text.h"

namespace standin {

void checker::expected(const std::string& what) const {
    throw script_error{line_, "expected " + what + ", found " + found()};
}

void checker::expected_value(const std::string& what) const {
    throw script_error{line_, "expected " + what + "; found " + found_value()};
}

std::string checker::found() const {
    if (at_end()) return "end of line";
    const token& t = tokens_[next_];
    return t.kind == token::text ? "the string " + quoted(t.spelling) : quoted(t.spelling);
}

// The next token as a value: "the number 5", "the entity hero_body".
std::string checker::found_value() const {
    if (at_end()) return "end of line";
    const token& t = tokens_[next_];
    if (t.kind == token::number) return "the number " + t.spelling;
    if (t.kind == token::text) return "the string " + quoted(t.spelling);
    if (t.kind == token::word) {
        auto it = p_.names.find(t.spelling);
        if (it != p_.names.end()) return the_kind(it->second.kind) + " " + t.spelling;
    }
    return quoted(t.spelling);
}

bool checker::next_is(token::kind_t kind, const char* spelling) const {
    return !at_end() && tokens_[next_].kind == kind &&
           (spelling == nullptr || tokens_[next_].spelling == spelling);
}

void checker::expect_symbol(const char* symbol) {
    if (!next_is(token::symbol, symbol)) expected(quoted(symbol));
    take();
}

void checker::expect_end(const std::string& after) {
    if (!at_end()) expected("end of line" + after);
}

std::string checker::expect_word(const std::string& what) {
    if (!next_is(token::word) || statement_words.count(tokens_[next_].spelling) != 0)
        expected(what);
    return take().spelling;
}

// A name given a value on a line above; its slot.
name_slot& checker::expect_known_name() {
    const std::string name = take().spelling;
    auto it = p_.names.find(name);
    if (it == p_.names.end())
        throw script_error{line_,
                           "expected a name given a value on a line above, found " + quoted(name),
                           candidates::names_above, name};
    return it->second;
}

// A number, a string or a name above, of any kind; its kind in *kind.
operand checker::expect_operand(const std::function<void()>& refuse, value_kind* kind) {
    if (next_is(token::number)) {
        *kind = value_kind::number;
        return {operand::number, take().raw};
    }
    if (next_is(token::text)) {
        *kind = value_kind::string;
        return {operand::literal, 0, take().spelling};
    }
    if (!next_is(token::word) || statement_words.count(tokens_[next_].spelling) != 0) refuse();
    const std::string name = tokens_[next_].spelling;
    *kind = expect_known_name().kind;
    return {operand::name, 0, name};
}

// A number or the name of one: "what" says where it goes ("the level, a number").
operand checker::expect_number(const std::string& what) {
    const std::size_t at = next_;
    value_kind kind;
    operand o = expect_operand([&] { expected_value(what); }, &kind);
    if (!goes_where(kind, value_kind::number)) {
        next_ = at;
        expected_value(what);
    }
    return o;
}

// VALUE, or VALUE OPERATOR VALUE: the one operator a line may hold.
void checker::expect_expression(instruction& s) {
    s.operands.push_back(expect_number("a number or a number's name"));
    if (at_end()) return;
    if (!next_is(token::symbol) || !operation_of(tokens_[next_].spelling, &s.oper)) {
        // The one slip that reads as a whole other statement: "if hp = 0".
        const bool assign = next_is(token::symbol, "=");
        throw script_error{line_, "expected an operator (" + every_operator() +
                                      ") or end of line, found " + found() +
                                      (assign ? " (did you mean ==?)" : "")};
    }
    take();
    s.operands.push_back(
        expect_number(std::string("a number or a number's name after ") + spelling_of(s.oper)));
    expect_end(" (a line holds one operator at most)");
}

// Gives a name a value of this kind on this line (after its operands were read).
void checker::give(const std::string& name, value_kind kind, bool fixed) {
    if (p_.names.count(name) == 0) p_.names.emplace(name, name_slot{kind, line_, fixed});
}

void checker::check_new_name(const std::string& name) const {
    auto it = p_.names.find(name);
    if (it != p_.names.end())
        throw script_error{line_, "expected a new name, found " + quoted(name) + ", already " +
                                      the_kind(it->second.kind) + " of line " +
                                      std::to_string(it->second.line)};
}

// A name that takes a value of this kind on this line: new, or one of the
// same kind that may be given a new value.
void checker::check_target(const std::string& name, value_kind kind) const {
    auto it = p_.names.find(name);
    if (it == p_.names.end() || it->second.kind == value_kind::unknown) return;
    if (!it->second.fixed && (it->second.kind == kind || kind == value_kind::unknown)) return;
    throw script_error{line_, "expected a name for " + a_kind(kind) + ", found " + quoted(name) +
                                  ", already " + the_kind(it->second.kind) + " of line " +
                                  std::to_string(it->second.line)};
}

void checker::parse_call(instruction& s) {
    const std::string callee = expect_word("the name of a plug-in export");
    s.callee = p_.declarations.find(callee);
    if (s.callee == nullptr)
        throw script_error{
            line_,
            "expected the name of one of " + p_.declarations.plugin + "'s exports, found " + callee,
            candidates::exports, callee};
    const std::vector<export_argument>& arguments = s.callee->arguments;
    for (const export_argument& a : arguments)
        if (a.kind == value_kind::vars)
            throw script_error{line_, "expected an export a script may call, found " + callee +
                                          ", which the engine calls itself"};
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string what = callee + "'s argument " + std::to_string(i + 1) + ", the " +
                                 arguments[i].role + ", " + a_kind(arguments[i].kind);
        const std::size_t at = next_;
        value_kind kind;
        operand o = expect_operand([&] { expected_value(what); }, &kind);
        if (!goes_where(kind, arguments[i].kind)) {
            next_ = at;
            expected_value(what);
        }
        // A name's text is known only when the line runs (the interpreter
        // checks it then); a string written here is checked against the
        // functions once the whole file is read.
        if (arguments[i].kind == value_kind::function && o.source == operand::literal)
            function_names_.emplace_back(o.text, line_);
        s.operands.push_back(o);
    }
    if (!at_end()) {
        const std::size_t n = arguments.size();
        expected_value("end of line after " + callee + "'s " + std::to_string(n) +
                       (n == 1 ? " argument" : " arguments"));
    }
}

void checker::parse_print(instruction& s) {
    while (!at_end()) {
        if (next_is(token::word, "text")) {
            s.operands.push_back(
                expect_wrapped(operand::text_of, value_kind::text, "a text reference in text()"));
        } else if (next_is(token::word, "yes_no")) {
            s.operands.push_back(
                expect_wrapped(operand::yes_no_of, value_kind::number, "a number in yes_no()"));
        } else {
            value_kind kind;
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
operand checker::expect_wrapped(operand::shown_as how, value_kind wanted, const char* inside) {
    take();
    expect_symbol("(");
    const std::size_t at = next_;
    value_kind kind = value_kind::unknown;
    operand item = expect_operand([&] { expected_value(inside); }, &kind);
    if (item.source != operand::name || !goes_where(kind, wanted)) {
        next_ = at;
        expected_value(inside);
    }
    item.how = how;
    expect_symbol(")");
    return item;
}

}  // namespace standin
