// The checker's reading of one line's tokens: names, values and their kinds,
// expressions, calls and prints.
#include "standin/checker.h"
#include "standin/message_text.h"

namespace standin {

bool checker::refuse(script_error error) {
    if (!refused_) error_ = std::move(error);
    refused_ = true;
    return false;
}

bool checker::expected(const std::string& what) {
    return refuse("expected " + what + ", found " + found());
}

bool checker::expected_value(const std::string& what) {
    return refuse("expected " + what + "; found " + found_value());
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

bool checker::expect_symbol(const char* symbol) {
    if (!next_is(token::symbol, symbol)) return expected(quoted(symbol));
    take();
    return true;
}

bool checker::expect_end(const std::string& after) {
    return at_end() || expected("end of line" + after);
}

bool checker::expect_word(const std::string& what, std::string* word) {
    if (!next_is(token::word) || statement_words.count(tokens_[next_].spelling) != 0)
        return expected(what);
    *word = take().spelling;
    return true;
}

// A name given a value on a line above; its slot, or null.
name_slot* checker::expect_known_name() {
    const std::string name = take().spelling;
    auto it = p_.names.find(name);
    if (it != p_.names.end()) return &it->second;
    refuse({line_, "expected a name given a value on a line above, found " + quoted(name),
            candidates::names_above, name});
    return nullptr;
}

bool checker::next_is_operand() const {
    return next_is(token::number) || next_is(token::text) ||
           (next_is(token::word) && statement_words.count(tokens_[next_].spelling) == 0);
}

// A number, a string or a name above, of any kind; its kind in *kind. The
// caller has seen that one comes next.
bool checker::expect_operand(operand* o, value_kind* kind) {
    if (next_is(token::number)) {
        *kind = value_kind::number;
        *o = {operand::number, take().raw};
        return true;
    }
    if (next_is(token::text)) {
        *kind = value_kind::string;
        *o = {operand::literal, 0, take().spelling};
        return true;
    }
    *o = {operand::name, 0, tokens_[next_].spelling};
    const name_slot* slot = expect_known_name();
    if (slot == nullptr) return false;
    *kind = slot->kind;
    return true;
}

// A number or the name of one: "what" says where it goes ("the level, a number").
bool checker::expect_number(const std::string& what, operand* o) {
    if (!next_is_operand()) return expected_value(what);
    const std::size_t at = next_;
    value_kind kind;
    if (!expect_operand(o, &kind)) return false;
    if (goes_where(kind, value_kind::number)) return true;
    next_ = at;
    return expected_value(what);
}

// VALUE, or VALUE OPERATOR VALUE: the one operator a line may hold.
bool checker::expect_expression(instruction& s) {
    s.operands.resize(1, operand{operand::number});
    if (!expect_number("a number or a number's name", &s.operands[0])) return false;
    if (at_end()) return true;
    if (!next_is(token::symbol) || !operation_of(tokens_[next_].spelling, &s.oper)) {
        // The one slip that reads as a whole other statement: "if hp = 0".
        const bool assign = next_is(token::symbol, "=");
        return refuse("expected an operator (" + every_operator() + ") or end of line, found " +
                      found() + (assign ? " (did you mean ==?)" : ""));
    }
    take();
    s.operands.resize(2, operand{operand::number});
    return expect_number(std::string("a number or a number's name after ") + spelling_of(s.oper),
                         &s.operands[1]) &&
           expect_end(" (a line holds one operator at most)");
}

// Gives a name a value of this kind on this line (after its operands were read).
void checker::give(const std::string& name, value_kind kind, bool fixed) {
    if (p_.names.count(name) == 0) p_.names.emplace(name, name_slot{kind, line_, fixed});
}

bool checker::check_new_name(const std::string& name) {
    auto it = p_.names.find(name);
    if (it == p_.names.end()) return true;
    return refuse("expected a new name, found " + quoted(name) + ", already " +
                  the_kind(it->second.kind) + " of line " + std::to_string(it->second.line));
}

// A name that takes a value of this kind on this line: new, or one of the
// same kind that may be given a new value.
bool checker::check_target(const std::string& name, value_kind kind) {
    auto it = p_.names.find(name);
    if (it == p_.names.end() || it->second.kind == value_kind::unknown) return true;
    if (!it->second.fixed && (it->second.kind == kind || kind == value_kind::unknown)) return true;
    return refuse("expected a name for " + a_kind(kind) + ", found " + quoted(name) + ", already " +
                  the_kind(it->second.kind) + " of line " + std::to_string(it->second.line));
}

bool checker::parse_call(instruction& s) {
    std::string callee;
    if (!expect_word("the name of a plug-in export", &callee)) return false;
    s.callee = p_.declarations.find(callee);
    if (s.callee == nullptr)
        return refuse({line_,
                       "expected the name of one of " + p_.declarations.plugin +
                           "'s exports, found " + callee,
                       candidates::exports, callee});
    const std::vector<export_argument>& arguments = s.callee->arguments;
    for (const export_argument& a : arguments)
        if (a.kind == value_kind::vars)
            return refuse("expected an export a script may call, found " + callee +
                          ", which the engine calls itself");
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string what = callee + "'s argument " + std::to_string(i + 1) + ", the " +
                                 arguments[i].role + ", " + a_kind(arguments[i].kind);
        if (!next_is_operand()) return expected_value(what);
        const std::size_t at = next_;
        value_kind kind;
        operand o{operand::number};
        if (!expect_operand(&o, &kind)) return false;
        if (!goes_where(kind, arguments[i].kind)) {
            next_ = at;
            return expected_value(what);
        }
        // A name's text is known only when the line runs (the interpreter
        // checks it then); a string written here is checked against the
        // functions once the whole file is read.
        if (arguments[i].kind == value_kind::function && o.source == operand::literal)
            function_names_.emplace_back(o.text, line_);
        s.operands.push_back(o);
    }
    if (at_end()) return true;
    const std::size_t n = arguments.size();
    return expected_value("end of line after " + callee + "'s " + std::to_string(n) +
                          (n == 1 ? " argument" : " arguments"));
}

bool checker::parse_print(instruction& s) {
    while (!at_end()) {
        operand item{operand::number};
        value_kind kind;
        const bool read = next_is(token::word, "text")
                              ? expect_wrapped(operand::text_of, value_kind::text,
                                               "a text reference in text()", &item)
                          : next_is(token::word, "yes_no")
                              ? expect_wrapped(operand::yes_no_of, value_kind::number,
                                               "a number in yes_no()", &item)
                          : next_is_operand()
                              ? expect_operand(&item, &kind)
                              : expected(
                                    "something to print (a number, a string, a name, text(NAME) or "
                                    "yes_no(NAME))");
        if (!read) return false;
        s.operands.push_back(item);
    }
    return true;
}

// WORD ( NAME ): a name printed another way.
bool checker::expect_wrapped(operand::shown_as how, value_kind wanted, const char* inside,
                             operand* o) {
    take();
    if (!expect_symbol("(")) return false;
    if (!next_is_operand()) return expected_value(inside);
    const std::size_t at = next_;
    value_kind kind = value_kind::unknown;
    if (!expect_operand(o, &kind)) return false;
    if (o->source != operand::name || !goes_where(kind, wanted)) {
        next_ = at;
        return expected_value(inside);
    }
    o->how = how;
    return expect_symbol(")");
}

}  // namespace standin
