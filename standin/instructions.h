// The instruction format: what the checker makes of a script and the
// interpreter runs. Blocks (if, else, while) become jumps in one flat list
// per function, so a wait inside a loop of the main sequence simply keeps its
// place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "standin/declarations.h"
#include "standin/engine.h"
#include "standin/script.h"

namespace standin {

enum class op {
    make_string,  // target = operands[0], a literal
    make_entity,  // target = entity(operands[0], operands[1])
    call,         // [target =] callee(operands...)
    assign,       // target = operands[0] [operation operands[1]]
    jump_unless,  // unless operands[0] [operation operands[1]], go to jump_to
    jump,         // go to jump_to
    every_frame,
    time_step,
    wait,
    print,
    stop
};

// The one operator a line may hold.
enum class operation {
    none,
    add,
    subtract,
    multiply,
    divide,
    less,
    at_most,
    greater,
    at_least,
    equal,
    not_equal
};

// The operator a symbol stands for; false for a symbol that is none.
bool operation_of(std::string_view symbol, operation* what);
// "+", "<=" ...
const char* spelling_of(operation what);
// "+ - * / < <= > >= == !="
std::string every_operator();

struct name_slot {
    value_kind kind;
    int line;            // where it is first given a value
    bool fixed = false;  // a string or entity: given its value once
    bool has_value = false;
    std::int32_t raw = 0;  // a var, or a pointer as 32 bits
};

struct operand {
    enum source_t { number, literal, name } source;
    var raw = 0;                    // a number
    std::string text{};             // a literal's text or a name
    engine_string* made = nullptr;  // a literal's engine string, made when first passed
    enum shown_as { plain, text_of, yes_no_of } how = plain;  // in a print
    name_slot* slot = nullptr;                                // a name's, once bound
};

struct instruction {
    op what;
    int line;
    std::string target{};  // the name given a value, or the every-frame function
    const export_declaration* callee = nullptr;
    std::vector<operand> operands{};
    operation oper = operation::none;
    var raw = 0;  // the time step, or the frames to wait
    std::size_t jump_to = 0;
    bool loop = false;                 // a while's test
    name_slot* target_slot = nullptr;  // once bound
};

struct script_function {
    int line;
    std::vector<instruction> code;
};

// A loaded script: its instructions, its names and where it stands. The
// engine's script functions reach it only through a weak_ptr, so a handle the
// plug-in keeps after the script is gone runs nothing.
struct script::program {
    std::string file;
    export_declarations declarations;  // the calls point into them
    std::vector<instruction> main;
    std::map<std::string, script_function> functions;
    std::map<std::string, name_slot> names;

    // While running.
    output out;
    script_limits most;
    std::function<void(const script_event&)> watcher;
    engine* host = nullptr;
    std::size_t next = 0;  // in main
    int frames_to_wait = 0;
    bool ended = false;
    bool failed = false;  // ended by an error
    int error_boxes = 0;
    std::string every_frame;
    std::size_t faults_seen = 0;
    std::vector<std::string> chain;  // the script functions running, outermost first
    int running_line = 0;
    long loop_rounds = 0;  // in this frame

    void run_main();
    void run_function(const std::string& name, std::vector<instruction>& code);
    void show_error_box(const std::string& text);
    std::vector<std::string> function_names() const;

  private:
    std::size_t run(std::vector<instruction>& code, std::size_t at);
    bool call(instruction& s);
    bool value_of(operand& o, int line, std::int32_t* raw);
    bool evaluate(instruction& s, std::int32_t* raw);
    bool names_a_function(const operand& o, std::int32_t raw, int line);
    std::string print_item(operand& o, int line);
    void fail(int line, const std::string& what);
};

// The error for a string that names none of the script's functions.
std::string no_such_function(const std::string& name);

}  // namespace standin
