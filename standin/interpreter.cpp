// The instructions run against the engine: the main sequence frame by frame,
// the script functions when the engine runs them.
#include <cstdint>

#include "standin/instructions.h"
#include "standin/message_text.h"
#include "standin/suggestions.h"

namespace standin {
namespace {

// The most names chain ever holds: the check comes before the push, so the 65th nested function is
// refused.
constexpr std::size_t deepest_nesting = 64;

// Undoes arg(). The 32 bits are widened with their sign, so a 64-bit build gets the address back
// only when it fits a signed 32-bit number. 0 gives a null pointer.
template <typename T>
T* pointer_of(std::int32_t raw) {
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(raw));
}

}  // namespace

// True while the script has more to do. A wait of 2 in frame 1 leaves frames_to_wait at 2; frame 2
// lowers it to 1 and skips the main sequence, frame 3 reaches 0 and resumes it. The every-frame
// function runs during the wait as well, but not once the main sequence has ended.
bool script::frame() {
    if (!program_ || program_->host == nullptr) return false;
    program& p = *program_;
    if (p.ended) return false;
    p.loop_rounds = 0;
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
    // A wait as the last instruction keeps the script alive until its frames have passed, since
    // next is then at the end but frames_to_wait is not 0.
    if (frames_to_wait == 0 && next >= main.size()) ended = true;
}

// Runs the whole function within the current frame: unlike run_main, this loop does not look at
// frames_to_wait. A stop or an error inside sets ended, which also ends each caller's loop.
void script::program::run_function(const std::string& name, std::vector<instruction>& code) {
    if (ended) return;
    if (chain.size() == deepest_nesting) {
        std::string first;
        for (std::size_t i = 0; i < 3; ++i) first += chain[i] + ", ";
        fail(running_line, "expected script functions nested at most " +
                               std::to_string(deepest_nesting) +
                               " deep, found a deeper chain: " + first + "...");
        return;
    }
    chain.push_back(name);
    // run overwrites running_line, so it is put back for an error box or nesting error that comes
    // after the return but still within the caller's instruction.
    const int caller_line = running_line;
    for (std::size_t at = 0; at < code.size() && !ended;) at = run(code, at);
    running_line = caller_line;
    chain.pop_back();
}

void script::program::show_error_box(const std::string& text) {
    // An error box is counted and reported, but does not end the script.
    ++error_boxes;
    out.report(file + ":" + std::to_string(running_line) + ": the plug-in shows an error box: \"" +
               shown(text) + "\"");
}

std::vector<std::string> script::program::function_names() const {
    std::vector<std::string> names;
    for (const auto& [name, f] : functions) names.push_back(name);
    return names;
}

void script::program::fail(int line, const std::string& what) {
    // Only the first error is reported. Nothing is thrown: the callers see false or ended and
    // unwind by returning code.size().
    if (ended) return;
    out.report(file + ":" + std::to_string(line) + ": " + what);
    ended = true;
    failed = true;
}

bool script::program::value_of(operand& o, int line, std::int32_t* raw) {
    switch (o.source) {
        case operand::number:
            *raw = o.raw;
            return true;
        case operand::literal:
            // Made once and kept in the operand, so a call in a loop passes the same engine string
            // each round.
            if (o.made == nullptr) o.made = host->make_string(o.text);
            *raw = arg(o.made);
            return true;
        case operand::name: {
            const name_slot& slot = *o.slot;
            // Happens when the line that gives the value has not run, for instance because it
            // stands in a branch not taken.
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
    if (s.oper == operation::none) {
        *raw = a;
        return true;
    }
    if (!value_of(s.operands[1], s.line, &b)) return false;
    // In 64 bits no step can overflow before the range check: the largest product of two 32-bit
    // values is 2 to the power of 62.
    const std::int64_t x = a, y = b;
    auto written = [&] { return format_var(a) + " " + spelling_of(s.oper) + " " + format_var(b); };
    if (s.oper == operation::divide && y == 0) {
        fail(s.line, "expected a divisor other than 0, found " + written());
        return false;
    }
    // Whole vars in the engine's fixed point: raw sums, products scaled back
    // by 1024 and quotients scaled up by 1024, both truncated toward zero (as
    // the script's numbers are); a comparison is the var 1 or 0.
    const std::int64_t result = [&]() -> std::int64_t {
        switch (s.oper) {
            case operation::add:
                return x + y;
            case operation::subtract:
                return x - y;
            case operation::multiply:
                // 1.5 * 2.5 is 1536 * 2560 / 1024 = 3840, the var 3.75.
                return x * y / 1024;
            case operation::divide:
                // Scaled up before dividing to keep the fraction: 1 / 3 is 1024 * 1024 / 3072 =
                // 341, about 0.333, where dividing first would give 0.
                return x * 1024 / y;
            case operation::less:
                return x < y ? 1024 : 0;
            case operation::at_most:
                return x <= y ? 1024 : 0;
            case operation::greater:
                return x > y ? 1024 : 0;
            case operation::at_least:
                return x >= y ? 1024 : 0;
            case operation::equal:
                return x == y ? 1024 : 0;
            case operation::not_equal:
                return x != y ? 1024 : 0;
            case operation::none:
                break;
        }
        return x;
    }();
    // An error rather than a wrapped value: 2097151 + 1 is raw 2147483648, one above INT32_MAX.
    if (result < INT32_MIN || result > INT32_MAX) {
        fail(s.line,
             "expected a result within a var's range (-2097152 to 2097151.9990234375), found " +
                 written());
        return false;
    }
    *raw = static_cast<std::int32_t>(result);
    return true;
}

// A name's string where a function's name goes: its text is known only now.
bool script::program::names_a_function(const operand& o, std::int32_t raw, int line) {
    const engine_string* s = pointer_of<const engine_string>(raw);
    if (s == nullptr || s->chars == nullptr) {
        fail(line, "expected " + o.text +
                       " to name one of the script's functions, found a null "
                       "string");
        return false;
    }
    const std::string name = s->chars;
    if (functions.count(name) != 0) return true;
    fail(line, no_such_function(name) + did_you_mean(name, function_names()));
    return false;
}

// Needs at most four operands, the size of values, and a declared argument for each of them.
// Places without an operand are passed as 0.
bool script::program::call(instruction& s) {
    std::int32_t values[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < s.operands.size(); ++i) {
        if (!value_of(s.operands[i], s.line, &values[i])) return false;
        if (s.callee->arguments[i].kind == value_kind::function &&
            s.operands[i].source == operand::name &&
            !names_a_function(s.operands[i], values[i], s.line))
            return false;
    }
    const std::int32_t result =
        host->call(s.callee->name.c_str(), values[0], values[1], values[2], values[3]);
    // Stored after the call returns, so a script function that the plug-in runs meanwhile still
    // sees the target's old value.
    if (s.target_slot != nullptr) s.target_slot->raw = result;
    // The event's arguments are a span over the local array, valid only until this method returns;
    // a watcher that keeps them must copy them.
    if (watcher)
        watcher({script_event::call, s.line, s.callee->name,
                 std::span<const std::int32_t>(values, s.operands.size()), result, s.target});
    return true;
}

// Every record a name points to is checked before it is read: an export may
// hand back a null one.
std::string script::program::print_item(operand& o, int line) {
    // Taken from the script's own text, so printing a literal makes no engine string.
    if (o.source == operand::literal) return o.text;
    std::int32_t raw = 0;
    if (!value_of(o, line, &raw)) return "";
    if (o.source == operand::number) return format_var(raw);
    // Tests the raw bits, so a null pointer gives "no" and even the smallest nonzero var gives
    // "yes".
    if (o.how == operand::yes_no_of) return raw != 0 ? "yes" : "no";
    const value_kind kind = o.slot->kind;
    if (kind == value_kind::number || kind == value_kind::unknown) return format_var(raw);
    const std::string item = o.how == operand::text_of ? "text(" + o.text + ")" : o.text;
    const char* chars = nullptr;
    if (kind == value_kind::text) {
        chars = pointer_of<const char>(raw);
    } else if (kind == value_kind::string) {
        const engine_string* s = pointer_of<const engine_string>(raw);
        chars = s == nullptr ? nullptr : s->chars;
    } else if (const engine_entity* e = pointer_of<const engine_entity>(raw)) {
        return "entity(" + format_var(e->character_id) + " " + format_var(e->level) + ")";
    }
    // A null entity also falls through to here, with chars still null, and gets the error below.
    if (chars != nullptr) return chars;
    fail(line, "expected " + item + " to point to " +
                   (kind == value_kind::entity ? "an entity" : "characters") + ", found a null " +
                   noun_of(kind));
    return "";
}

// Runs one instruction and returns the index of the next. code.size() means that this list is
// finished, whether by its end, a stop or an error.
std::size_t script::program::run(std::vector<instruction>& code, std::size_t at) {
    instruction& s = code[at];
    running_line = s.line;
    const std::size_t after = at + 1;
    std::int32_t values[2] = {0, 0};
    if (s.what == op::make_string || s.what == op::make_entity)
        for (std::size_t i = 0; i < s.operands.size(); ++i)
            if (!value_of(s.operands[i], s.line, &values[i])) return code.size();
    switch (s.what) {
        case op::make_string:
            // The name shares the literal's engine string, so running the line again gives the
            // same pointer; make_entity makes a new entity each time.
            s.target_slot->raw = values[0];
            break;
        case op::make_entity:
            s.target_slot->raw = arg(host->make_entity(values[0], values[1]));
            if (watcher)
                watcher({script_event::entity, s.line, "", values, s.target_slot->raw, s.target});
            break;
        case op::call:
            if (!call(s)) return code.size();
            break;
        case op::assign:
            // Worked out in values first, so the target may also be an operand, as in x = x + 1.
            if (!evaluate(s, &values[0])) return code.size();
            s.target_slot->raw = values[0];
            break;
        case op::jump_unless:
            if (!evaluate(s, &values[0])) return code.size();
            if (values[0] == 0) return s.jump_to;
            // Counted over all loops of the frame, nested and called ones included; only frame()
            // sets it back to 0. The test of an if is not counted.
            if (s.loop && ++loop_rounds > most.loop_rounds_per_frame) {
                fail(s.line, "expected while loops to run at most " +
                                 std::to_string(most.loop_rounds_per_frame) +
                                 " rounds in one frame, found more (a wait in the loop spreads "
                                 "it over frames)");
                return code.size();
            }
            return after;
        case op::jump:
            return s.jump_to;
        case op::every_frame:
            // Only noted here: frame() runs it after the main sequence's turn, in this same frame
            // if the script has not ended. A later one replaces it.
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
            // A failed item sets ended, so a line is printed whole or not at all.
            for (std::size_t i = 0; i < s.operands.size() && !ended; ++i)
                line += (i == 0 ? "" : " ") + print_item(s.operands[i], s.line);
            if (!ended) out.print(line);
            break;
        }
        case op::stop:
            ended = true;
            break;
    }
    // Reached only when the instruction gave its value; the failures above return first and leave
    // the name without one.
    if (s.target_slot != nullptr) s.target_slot->has_value = true;
    // Compares with the count already seen, so a fault ends the script at the first instruction
    // that finishes after it. In nested runs that is the inner one, whose line is the one
    // reported.
    if (host->faults().size() > faults_seen) {
        faults_seen = host->faults().size();
        fail(s.line, "expected a call the engine accepts, found a fault: " + host->faults().back());
    }
    // ended is read again because a call may have run a script function that stopped or failed.
    return ended ? code.size() : after;
}

}  // namespace standin
