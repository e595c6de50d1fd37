// The stand-in engine's start-up script: read whole, checked whole against
// the declarations of the plug-in's exports, then run frame by frame on an
// engine. The language (its statements, numbers and errors) is described in
// standin/README.md, and only there; its parts follow that description:
//
//   lexer          the lines as tokens
//   checker        tokens into instructions, every name, kind and block
//                  checked, going on after a bad line (checker_values: the
//                  values, calls and prints of a line)
//   errors         the errors gathered, the first ones kept to be shown
//   declarations   the kinds of values, and the exports' declarations
//   instructions   the instruction format, and the program they make up
//   loader         script::load: the declarations, the checker, the errors
//                  shown, the script functions defined in the engine
//   interpreter    the instructions run against the engine
//   suggestions    the closest candidate to a misspelt word
//   number_text    the script's numbers
//   message_text   text of the script as the errors show it
//
//   standin::script s(output);
//   if (s.load("tarnvale.wdl", text, engine))   // engine: its plug-in loaded
//       while (s.frame()) {}
//
// Every error has one form, "file:line: expected ..., found ...", and goes
// through output.report. load reports every error of the script at once (the
// first 20, then how many more) and refuses a script with any, before any
// statement has run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "standin/declarations.h"
#include "standin/engine.h"
#include "standin/file_text.h"
#include "standin/number_text.h"
#include "standin/suggestions.h"

namespace standin {

// The error for a script of this many bytes, "" for one small enough: load
// refuses a script of more than largest_script bytes (file_text.h) with its
// size and that limit, before any of it is checked.
std::string script_size_error(const std::string& file, std::size_t size);

// What the plug-in was given and handed back while the script ran, for a
// recorder of the script's registrations (standin/registrations.h): each
// call of an export, and each entity made (the character id and level the
// plug-in reads from it), with the line that ran.
struct script_event {
    enum kind_t { call, entity } kind;
    int line;
    std::string_view callee;               // a call's export; "" for an entity
    std::span<const std::int32_t> values;  // a call's arguments; an entity's id and level
    std::int32_t result;                   // a call's result; the entity's record as 32 bits
    std::string_view target;               // the name given the result, "" for none
};

// What a script may do before it is stopped with an error.
struct script_limits {
    long loop_rounds_per_frame = 1000000;  // rounds of all while loops in one frame
};

class script {
  public:
    struct output {
        std::function<void(const std::string& line)> print;    // the print statement
        std::function<void(const std::string& error)> report;  // "file:line: ..."
    };

    explicit script(output out, script_limits most = {});
    ~script();
    script(const script&) = delete;
    script& operator=(const script&) = delete;

    // Reads the declarations beside the engine's plug-in, checks the whole
    // script against them and against the plug-in's exports, and defines its
    // script functions in the engine. False, with every error reported, for a
    // script with any. The plug-in's error boxes are shown as errors of the
    // line that was running, and the script goes on.
    bool load(const std::string& file, const std::string& text, engine& e);
    // The same, with declarations the caller already holds.
    bool load(const std::string& file, const std::string& text, engine& e,
              const export_declarations& declarations);
    // One frame: the main sequence goes on until a wait, a stop or its end,
    // then the every-frame function runs. False once the script has ended.
    bool frame();

    // From the next load on, every call of the plug-in and every entity the
    // script makes goes to watcher once it is done.
    void watch(std::function<void(const script_event&)> watcher);

    // Whether the loaded script was stopped by an error while it ran.
    bool failed() const;
    // How many error boxes the plug-in showed while the script ran.
    int error_boxes() const;

    struct program;

  private:
    output out_;
    script_limits limits_;
    std::function<void(const script_event&)> watcher_;
    std::shared_ptr<program> program_;
};

}  // namespace standin
