// The start-up script: lines into tokens, tokens into statements (checking
// every name and kind on the way), then the statements run against the
// engine. The language itself is described in standin/README.md.
#include "standin/script.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string_view>

namespace standin {

bool parse_var(const std::string& text, var* raw) {
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    const std::size_t whole_begin = i;
    std::int64_t whole = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
           whole <= (1 << 22))
        whole = whole * 10 + (text[i++] - '0');
    if (i == whole_begin) return false;
    std::int64_t fraction = 0, scale = 1;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fraction_begin = i;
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
    if (value < INT32_MIN || value > INT32_MAX) return false;
    *raw = static_cast<var>(value);
    return true;
}

std::string format_var(var raw) {
    const std::int64_t magnitude = raw < 0 ? -static_cast<std::int64_t>(raw) : raw;
    std::string text = (raw < 0 ? "-" : "") + std::to_string(magnitude / 1024);
    // 1/1024 = 0.0009765625: ten decimal digits show every var exactly.
    std::int64_t fraction = magnitude % 1024 * 9765625;
    if (fraction == 0) return text;
    std::string digits = std::to_string(fraction);
    digits.insert(0, 10 - digits.size(), '0');
    digits.erase(digits.find_last_not_of('0') + 1);
    return text + "." + digits;
}

namespace {

// --- Tokens ---------------------------------------------------------------

struct token {
    enum kind_t { word, number, text, symbol } kind;
    std::string spelling;  // as written; a text token without its quotes
    var raw = 0;           // a number's value
};

// Thrown only inside script::parse, which turns it into the one report.
struct bad_line {
    int line;
    std::string what;
};

bool is_name(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

const std::set<std::string> statement_words = {"string", "entity",      "call",      "function",
                                               "end",    "every_frame", "time_step", "wait",
                                               "print",  "stop",        "text",      "yes_no"};

const char* const a_statement =
    "a statement (string, entity, call, NAME = call, function, end, every_frame, time_step, wait, "
    "print or stop)";

// Where a word or a number ends.
constexpr std::string_view separators = " \t#\"=()";

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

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
                throw bad_line{number, "expected a closing \" for the string"};
            tokens.push_back({token::text, line.substr(i + 1, close - i - 1)});
            i = close + 1;
        } else if (c == '=' || c == '(' || c == ')') {
            tokens.push_back({token::symbol, std::string(1, c)});
            ++i;
        } else {
            std::size_t end = i;
            while (end < line.size() && separators.find(line[end]) == std::string_view::npos) ++end;
            const std::string run = line.substr(i, end - i);
            i = end;
            if (is_name(run)) {
                tokens.push_back({token::word, run});
                continue;
            }
            if (!std::isdigit(static_cast<unsigned char>(run[0])) && run[0] != '-' && run[0] != '.')
                throw bad_line{number,
                               "expected a name, a number or a string, found " + quoted(run)};
            token t{token::number, run};
            if (!parse_var(run, &t.raw))
                throw bad_line{number,
                               "expected a number such as 12, -3 or 2.5 (at most 10 digits after "
                               "the point, from -2097152 up to 2097152), found " +
                                   quoted(run)};
            tokens.push_back(t);
        }
    }
    return tokens;
}

// --- Statements -----------------------------------------------------------

enum class op { make_string, make_entity, call, every_frame, time_step, wait, print, stop };

struct operand {
    enum kind_t { number, literal, name, text_of, yes_no_of } kind;
    var raw = 0;                    // a number
    std::string text{};             // a literal's text or a name
    engine_string* made = nullptr;  // a literal's engine string, made when first passed
};

struct statement {
    op what;
    int line;
    std::string target{};  // the name given a value, or the every-frame function
    std::string callee{};  // the export a call names
    std::vector<operand> operands{};
    var raw = 0;  // the time step, or the frames to wait
};

struct name_slot {
    enum kind_t { result, string, entity } kind;
    int line;  // where it is first given a value
    bool has_value = false;
    std::int32_t raw = 0;  // a var, or a pointer as 32 bits
};

const char* kind_name(name_slot::kind_t kind) {
    switch (kind) {
        case name_slot::result:
            return "call result";
        case name_slot::string:
            return "string";
        case name_slot::entity:
            return "entity";
    }
    return "";
}

struct script_function {
    int line;
    std::vector<statement> body;
};

}  // namespace

struct script::program {
    std::string file;
    std::vector<statement> main;
    std::map<std::string, script_function> functions;
    std::map<std::string, name_slot> names;

    // While running.
    const output* out = nullptr;
    engine* host = nullptr;
    std::size_t next = 0;  // in main
    int frames_to_wait = 0;
    bool ended = false;
    std::string every_frame;
    std::size_t faults_seen = 0;

    void run_main();
    void run_block(std::vector<statement>& body);
    void run(statement& s);
    bool value_of(operand& o, int line, std::int32_t* raw);
    std::string print_item(operand& o, int line);
    void fail(int line, const std::string& what);
};

namespace {

// Reads one line's tokens into a statement, checking each name against what
// the lines above have defined.
class line_parser {
  public:
    line_parser(script::program& p, const std::vector<token>& tokens, int line,
                const char* function)
        : p_(p), tokens_(tokens), line_(line), function_(function) {}

    [[noreturn]] void expected(const std::string& what) {
        throw bad_line{line_, "expected " + what + ", found " + found()};
    }

    std::string found() const {
        if (at_end()) return "end of line";
        const token& t = tokens_[next_];
        return t.kind == token::text ? "the string " + quoted(t.spelling) : quoted(t.spelling);
    }

    bool at_end() const { return next_ == tokens_.size(); }
    bool next_is(token::kind_t kind, const char* spelling = nullptr) const {
        return !at_end() && tokens_[next_].kind == kind &&
               (spelling == nullptr || tokens_[next_].spelling == spelling);
    }

    const token& take() { return tokens_[next_++]; }

    void expect_symbol(const char* symbol) {
        if (!next_is(token::symbol, symbol)) expected(quoted(symbol));
        take();
    }

    void expect_end() {
        if (!at_end()) expected("end of line");
    }

    std::string expect_word(const std::string& what) {
        if (!next_is(token::word) || statement_words.count(tokens_[next_].spelling) != 0)
            expected(what);
        return take().spelling;
    }

    // A name for a string or an entity: given a value here, once.
    std::string expect_new_name(const std::string& what) {
        const std::string name = expect_word(what);
        auto it = p_.names.find(name);
        if (it != p_.names.end())
            throw bad_line{line_, "expected a new name, " + quoted(name) + " is already the " +
                                      kind_name(it->second.kind) + " of line " +
                                      std::to_string(it->second.line)};
        return name;
    }

    void define(const std::string& name, name_slot::kind_t kind) {
        p_.names.emplace(name, name_slot{kind, line_});
    }

    operand expect_operand(const std::string& what, bool numbers_only) {
        if (next_is(token::number)) return {operand::number, take().raw};
        if (next_is(token::text) && !numbers_only) return {operand::literal, 0, take().spelling};
        if (!next_is(token::word)) expected(what);
        const std::string name = take().spelling;
        auto it = p_.names.find(name);
        if (it == p_.names.end())
            throw bad_line{line_,
                           "expected a name given a value on a line above, found " + quoted(name)};
        if (numbers_only && it->second.kind != name_slot::result)
            throw bad_line{line_, "expected " + what + ", found " + quoted(name) + ", the " +
                                      kind_name(it->second.kind) + " of line " +
                                      std::to_string(it->second.line)};
        return {operand::name, 0, name};
    }

    statement parse() {
        statement s{op::stop, line_};
        if (next_is(token::word) && next_ + 1 < tokens_.size() &&
            tokens_[next_ + 1].kind == token::symbol && tokens_[next_ + 1].spelling == "=" &&
            statement_words.count(tokens_[next_].spelling) == 0)
            return parse_result_call();
        if (!next_is(token::word)) expected(a_statement);
        const std::string word = tokens_[next_].spelling;
        if (word == "string") {
            take();
            s.what = op::make_string;
            s.target = expect_new_name("a name for the string");
            expect_symbol("=");
            if (!next_is(token::text)) expected("the string's text in double quotes");
            s.operands.push_back({operand::literal, 0, take().spelling});
            expect_end();
            define(s.target, name_slot::string);
        } else if (word == "entity") {
            take();
            s.what = op::make_entity;
            s.target = expect_new_name("a name for the entity");
            expect_symbol("=");
            s.operands.push_back(
                expect_operand("the character id (a number or a call result)", true));
            s.operands.push_back(expect_operand("the level (a number or a call result)", true));
            expect_end();
            define(s.target, name_slot::entity);
        } else if (word == "call") {
            take();
            parse_call(s);
        } else if (word == "every_frame") {
            take();
            s.what = op::every_frame;
            s.target = expect_word("the name of a function");
            expect_end();
        } else if (word == "time_step") {
            take();
            s.what = op::time_step;
            if (!next_is(token::number) || tokens_[next_].raw <= 0) expected("a time step above 0");
            s.raw = take().raw;
            expect_end();
        } else if (word == "wait") {
            take();
            if (function_ != nullptr)
                throw bad_line{line_, std::string("expected no wait inside function ") + function_ +
                                          " (a script function runs to its end when called)"};
            s.what = op::wait;
            if (!next_is(token::number) || tokens_[next_].raw < 1024 ||
                tokens_[next_].raw % 1024 != 0)
                expected("a whole number of frames, at least 1");
            s.raw = take().raw / 1024;
            expect_end();
        } else if (word == "print") {
            take();
            s.what = op::print;
            while (!at_end()) s.operands.push_back(expect_print_item());
        } else if (word == "stop") {
            take();
            expect_end();
        } else {
            expected(a_statement);
        }
        return s;
    }

  private:
    statement parse_result_call() {
        statement s{op::call, line_};
        const std::string target = take().spelling;
        take();  // "="
        auto it = p_.names.find(target);
        if (it != p_.names.end() && it->second.kind != name_slot::result)
            throw bad_line{line_, "expected a name for a call result, " + quoted(target) +
                                      " is the " + kind_name(it->second.kind) + " of line " +
                                      std::to_string(it->second.line)};
        if (!next_is(token::word, "call")) expected("call after " + quoted(target + " ="));
        take();
        parse_call(s);
        // Defined after the arguments: "hp = call move_use hp slash" reads the old hp.
        s.target = target;
        if (it == p_.names.end()) define(target, name_slot::result);
        return s;
    }

    void parse_call(statement& s) {
        s.what = op::call;
        s.callee = expect_word("the name of a plug-in export");
        while (!at_end())
            s.operands.push_back(
                expect_operand("an argument (a number, a string or a name)", false));
        if (s.operands.size() > 4)
            throw bad_line{line_, "expected at most 4 arguments for " + s.callee + ", found " +
                                      std::to_string(s.operands.size())};
    }

    operand expect_print_item() {
        if (next_is(token::word, "yes_no"))
            return expect_wrapped_name(operand::yes_no_of,
                                       "the name of a call result that is a flag");
        if (next_is(token::word, "text"))
            return expect_wrapped_name(operand::text_of,
                                       "the name of a call result that is a text reference");
        return expect_operand(
            "something to print (a number, a string, a name, text(NAME) or yes_no(NAME))", false);
    }

    // WORD ( NAME ): a name printed another way.
    operand expect_wrapped_name(operand::kind_t kind, const char* what) {
        take();
        expect_symbol("(");
        if (!next_is(token::word)) expected(what);
        operand item = expect_operand(what, true);
        item.kind = kind;
        expect_symbol(")");
        return item;
    }

    script::program& p_;
    const std::vector<token>& tokens_;
    std::size_t next_ = 0;
    int line_;
    const char* function_;  // the function being defined, or null
};

}  // namespace

script::script(output out) : out_(std::move(out)) {}
script::~script() = default;

bool script::parse(const std::string& file, const std::string& text) {
    program_ = std::make_unique<program>();
    program& p = *program_;
    p.file = file;
    try {
        std::vector<std::pair<std::string, int>> every_frame_uses;
        std::string function;  // the function whose body is being read
        int line = 0;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string content = text.substr(start, end - start);
            start = end + 1;
            ++line;
            if (!content.empty() && content.back() == '\r') content.pop_back();
            const std::vector<token> tokens = tokens_of(content, line);
            if (tokens.empty()) continue;

            const bool is_word = tokens[0].kind == token::word;
            if (is_word && tokens[0].spelling == "function") {
                if (!function.empty())
                    throw bad_line{
                        line, "expected end of function " + function + " before a new function"};
                line_parser reader(p, tokens, line, nullptr);
                reader.take();
                function = reader.expect_word("the name of the function");
                reader.expect_end();
                auto [it, fresh] = p.functions.emplace(function, script_function{line, {}});
                if (!fresh)
                    throw bad_line{line, "expected a new function name, " + function +
                                             " is already the function of line " +
                                             std::to_string(it->second.line)};
                continue;
            }
            if (is_word && tokens[0].spelling == "end") {
                if (function.empty()) throw bad_line{line, "expected a function before its end"};
                line_parser reader(p, tokens, line, nullptr);
                reader.take();
                reader.expect_end();
                function.clear();
                continue;
            }
            line_parser reader(p, tokens, line, function.empty() ? nullptr : function.c_str());
            statement s = reader.parse();
            if (s.what == op::every_frame) every_frame_uses.emplace_back(s.target, line);
            (function.empty() ? p.main : p.functions[function].body).push_back(std::move(s));
        }
        if (!function.empty())
            throw bad_line{p.functions[function].line,
                           "expected an end line for function " + function};
        for (const auto& [name, line] : every_frame_uses)
            if (p.functions.count(name) == 0)
                throw bad_line{
                    line, "expected the name of a function of this script, found " + quoted(name)};
    } catch (const bad_line& bad) {
        out_.report(file + ":" + std::to_string(bad.line) + ": " + bad.what);
        program_.reset();
        return false;
    }
    return true;
}

bool script::start(engine& e) {
    if (!program_) return false;
    program& p = *program_;
    std::vector<const statement*> calls;
    for (const statement& s : p.main)
        if (s.what == op::call) calls.push_back(&s);
    for (const auto& [name, f] : p.functions)
        for (const statement& s : f.body)
            if (s.what == op::call) calls.push_back(&s);
    std::sort(calls.begin(), calls.end(),
              [](const statement* a, const statement* b) { return a->line < b->line; });
    for (const statement* s : calls) {
        if (e.plugin_export(s->callee.c_str()) == nullptr) {
            out_.report(p.file + ":" + std::to_string(s->line) + ": the plug-in has no export " +
                        s->callee);
            program_.reset();
            return false;
        }
    }
    p.out = &out_;
    p.host = &e;
    p.faults_seen = e.faults().size();
    // One tick a frame until the script says otherwise, so that anything
    // animated by the time step moves.
    e.set_time_step(1024);
    for (auto& [name, f] : p.functions)
        e.define_function(name, [&p, body = &f.body] { p.run_block(*body); });
    return true;
}

bool script::frame() {
    if (!program_ || program_->host == nullptr) return false;
    program& p = *program_;
    if (p.ended) return false;
    if (p.frames_to_wait > 0) --p.frames_to_wait;
    if (p.frames_to_wait == 0) p.run_main();
    if (!p.ended && !p.every_frame.empty()) {
        // Through the engine, exactly as the plug-in runs a script function.
        engine::engine_callscript4(engine::engine_getscript(p.every_frame.c_str()), 0, 0, 0, 0);
    }
    return !p.ended;
}

void script::program::run_main() {
    while (!ended && frames_to_wait == 0 && next < main.size()) run(main[next++]);
    if (frames_to_wait == 0 && next == main.size()) ended = true;
}

void script::program::run_block(std::vector<statement>& body) {
    for (statement& s : body) {
        if (ended) return;
        run(s);
    }
}

void script::program::fail(int line, const std::string& what) {
    out->report(file + ":" + std::to_string(line) + ": " + what);
    ended = true;
}

bool script::program::value_of(operand& o, int line, std::int32_t* raw) {
    switch (o.kind) {
        case operand::number:
            *raw = o.raw;
            return true;
        case operand::literal:
            if (o.made == nullptr) o.made = host->make_string(o.text);
            *raw = arg(o.made);
            return true;
        case operand::name:
        case operand::text_of:
        case operand::yes_no_of: {
            const name_slot& slot = names.at(o.text);
            if (!slot.has_value) {
                fail(line, quoted(o.text) + " has no value yet: it is first given one at line " +
                               std::to_string(slot.line));
                return false;
            }
            *raw = slot.raw;
            return true;
        }
    }
    return false;
}

template <typename T>
T* pointer_of(std::int32_t raw) {
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(raw));
}

std::string script::program::print_item(operand& o, int line) {
    std::int32_t raw = 0;
    if (o.kind == operand::literal) return o.text;
    if (!value_of(o, line, &raw)) return "";
    if (o.kind == operand::number) return format_var(raw);
    if (o.kind == operand::yes_no_of) return raw != 0 ? "yes" : "no";
    if (o.kind == operand::text_of) {
        const char* chars = pointer_of<const char>(raw);
        if (chars == nullptr) fail(line, "text(" + o.text + ") is a null text reference");
        return chars == nullptr ? "" : chars;
    }
    switch (names.at(o.text).kind) {
        case name_slot::result:
            return format_var(raw);
        case name_slot::string:
            return pointer_of<engine_string>(raw)->chars;
        case name_slot::entity: {
            const engine_entity* e = pointer_of<engine_entity>(raw);
            return "entity(" + format_var(e->character_id) + " " + format_var(e->level) + ")";
        }
    }
    return "";
}

void script::program::run(statement& s) {
    std::int32_t values[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < s.operands.size() && s.what != op::print; ++i)
        if (!value_of(s.operands[i], s.line, &values[i])) return;
    switch (s.what) {
        case op::make_string:
            names.at(s.target).raw = values[0];
            break;
        case op::make_entity:
            names.at(s.target).raw = arg(host->make_entity(values[0], values[1]));
            break;
        case op::call: {
            const std::int32_t result =
                host->call(s.callee.c_str(), values[0], values[1], values[2], values[3]);
            if (!s.target.empty()) names.at(s.target).raw = result;
            break;
        }
        case op::every_frame:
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
            for (std::size_t i = 0; i < s.operands.size() && !ended; ++i)
                line += (i == 0 ? "" : " ") + print_item(s.operands[i], s.line);
            if (!ended) out->print(line);
            break;
        }
        case op::stop:
            ended = true;
            break;
    }
    if (!s.target.empty() &&
        (s.what == op::make_string || s.what == op::make_entity || s.what == op::call))
        names.at(s.target).has_value = true;
    if (host->faults().size() > faults_seen) {
        faults_seen = host->faults().size();
        fail(s.line, "stopped: the engine refused what this line asked of it");
    }
}

}  // namespace standin
