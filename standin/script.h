// The stand-in engine's start-up script: read whole, checked whole against
// the declarations of the plug-in's exports, then run frame by frame on an
// engine. The language (its statements, numbers and errors) is described in
// standin/README.md, and only there; script.cpp follows that table.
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

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "standin/engine.h"

namespace standin {

// A number of the script as the var the plug-in receives: value * 1024,
// truncated toward zero. False for anything but a decimal with at most ten
// digits after the point inside the var's range.
bool parse_var(const std::string& text, var* raw);
// A var as an exact decimal: "149", "-0.5", "0.0009765625".
std::string format_var(var raw);

// Text as an error shows it: every character outside printable ASCII as its
// code point ("U+201C"), a byte that is no UTF-8 as "\x93".
std::string shown(const std::string& text);

// --- The declarations of a plug-in's exports --------------------------------
// One file beside the plug-in library, named after it (brannock.exports for
// brannock.dll and libbrannock.so): one export a line, "NAME KIND:ROLE ...
// -> KIND", the format plugin/brannock.exports describes in its header.

enum class value_kind { number, string, entity, text, vars };

struct export_argument {
    value_kind kind;
    std::string role;  // "defender"
};

struct export_declaration {
    std::string name;
    std::vector<export_argument> arguments;
    bool has_result = false;
    value_kind result = value_kind::number;
    int line = 0;
};

struct export_declarations {
    std::string plugin;  // "brannock"
    std::vector<export_declaration> exports;

    const export_declaration* find(const std::string& name) const;
};

// The declarations file for a plug-in library's path.
std::string declarations_path(const std::string& plugin_path);
// Reads declarations; false, with every error in *errors, for a malformed file.
bool parse_declarations(const std::string& file, const std::string& text, export_declarations* out,
                        std::vector<std::string>* errors);

// The closest of the candidates to a misspelt word, or "" when none is close.
std::string closest(const std::string& word, const std::vector<std::string>& candidates);

class script {
  public:
    struct output {
        std::function<void(const std::string& line)> print;    // the print statement
        std::function<void(const std::string& error)> report;  // "file:line: ..."
    };

    explicit script(output out);
    ~script();
    script(const script&) = delete;
    script& operator=(const script&) = delete;

    // Reads the declarations beside the engine's plug-in, checks the whole
    // script against them and against the plug-in's exports, and defines its
    // script functions in the engine. False, with every error reported, for a
    // script with any.
    bool load(const std::string& file, const std::string& text, engine& e);
    // The same, with declarations the caller already holds.
    bool load(const std::string& file, const std::string& text, engine& e,
              const export_declarations& declarations);
    // One frame: the main sequence goes on until a wait, a stop or its end,
    // then the every-frame function runs. False once the script has ended.
    bool frame();

    struct program;

  private:
    output out_;
    std::unique_ptr<program> program_;
};

}  // namespace standin
